/*
 * Runs the OpenCL resize against several references: the portable kernel, OpenCV in double
 * precision and an integer nearest-pixel rule. The remaining tests drive refusals and injected
 * OpenCL failures, and compare the chain of reports from the innermost function out to the front.
 * They also follow who holds shared memory between the host and the GPU, since an NV12 frame takes
 * two kernel runs over the same matrices. Local work sizes are checked last, both given by the
 * caller and found by tuning.
 */
#include <adreno/adreno_stand_in.h>

#include "basic/resize/opencl/resize_run.h"
#include "basic/resize/oracle.h"
#include "basic/runtime/opencl/tuning.h"
#include "support/faults.h"
#include "support/report_cases.h"
#include "support/tuning_search.h"

namespace zolvic {
namespace {

using ResizeOpenclTest = GpuEngineTest;

const Impls kGpu = {ZOLVIC_IMPL_OPENCL};

TEST_F(ResizeOpenclTest, BilinearIsWithinOneOfThePortableResult) {
  for (const int type : {CV_8UC1, CV_8UC3}) {
    for (const auto [from, to] : kOddScalings) {
      const cv::Mat input = RandomMat(from, type);
      // The last argument allows each value to differ by one from the portable kernel, which
      // rounds its weights to integers for these types.
      ExpectResize(kGpu, ZOLVIC_RESIZE_BILINEAR, input,
                   PortableResize(input, to, ZOLVIC_RESIZE_BILINEAR), 1);
    }
  }
}

// The reference rounds halves to even: a two by two block summing to 10 has the mean 2.5 and gives
// 2, while a sum of 14 has 3.5 and gives 4. With these factors the weights are fractions over
// powers of two, so the double-precision result is exact before rounding and no tolerance is
// needed.
TEST_F(ResizeOpenclTest, FixedFactorsAreExactAndRoundTiesToEven) {
  for (const int factor : {2, 4, -2, -4}) {
    for (const auto [from, to] : ScalingsBy(factor)) {
      const cv::Mat input = RandomMat(from, CV_8U);
      ExpectResize(kGpu, ZOLVIC_RESIZE_BILINEAR, input, Bilinear(input, to));
    }
  }
}

TEST_F(ResizeOpenclTest, Bilinear32BitHasSinglePrecision) {
  for (const auto [from, to] : kOddScalings) {
    const cv::Mat input = RandomMat(from, CV_32S);
    const cv::Mat expected = Bilinear(input, to);
    // The 32-bit range is about 4.29e9 wide, and 1e-5 of that is about 42900.
    const double tolerance = 4e4;  // 1e-5 of the range, as for the coordinates.
    ExpectResize(kGpu, ZOLVIC_RESIZE_BILINEAR, input, expected, tolerance);
    // The same pair serves the unsigned type: flipping the top bit adds 2^31 to input and
    // expectation alike, and weights that sum to one carry that shift through unchanged. For
    // example, -5 becomes 2147483643.
    ExpectBilinearU32(kGpu, input, expected, tolerance);
  }
}

TEST_F(ResizeOpenclTest, NearestTakesThePixelUnderTheCorner) {
  // The 4 is the divisor of the normalising resize, matched by the 0.25 in the expectation: a
  // pixel of 200 comes out as 50.0.
  const auto normalise = [](ZolvicMat* src, ZolvicMat* dst, int impl) {
    return ZolvicResizeNormImpl(src, dst, ZOLVIC_RESIZE_NEAREST, 4, impl, nullptr);
  };
  for (const auto [from, to] : kOddScalings) {
    const cv::Mat gray = RandomMat(from, CV_8U), colour = RandomMat(from, CV_8UC3);
    ExpectResize(kGpu, ZOLVIC_RESIZE_NEAREST, gray, Nearest(gray, to));
    ExpectResize(kGpu, ZOLVIC_RESIZE_NEAREST, colour, Nearest(colour, to));
    ExpectBackEnds(kGpu, colour, Converted(Nearest(colour, to), CV_32F, 0.25), normalise);
  }
}

TEST_F(ResizeOpenclTest, ResizesBothPlanesOfNv12) {
  // A fixed local size of two dimensions, 3 by 5, passed to every run below; the first field holds
  // the size of the struct itself.
  ZolvicClLwsParam odd_groups{sizeof odd_groups, 2, 3, 5, 0};
  for (const auto& m : kFrameMethods) {
    const auto resize = [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
      return ZolvicResizeYUVImpl(src, dst, m.method, ZOLVIC_IMG_NV12, impl, &odd_groups);
    };
    // The first source has a single chroma pair in each of its two chroma rows. The last scaling
    // keeps the size, where both methods must copy exactly, so its tolerance drops to 0.
    for (const auto [from, to] :
         {Scaling{{2, 4}, {18, 6}}, {{70, 20}, {26, 30}}, {{20, 12}, {20, 12}}}) {
      const cv::Mat frame = RandomFrame(from);
      ExpectBackEnds(kGpu, frame, ResizedFrame(frame, {{}, from}, to, m.oracle), resize,
                     from == to ? 0 : m.tolerance);
    }
  }
  // Looks at the last launch only, and leaves the unused third dimension open.
  EXPECT_THAT(stand_in::LastClLaunch().local, testing::ElementsAre(3, 5, testing::_));
}

TEST_F(ResizeOpenclTest, RefusesWhatItCannotRunAndRecovers) {
  const cv::Mat frame = RandomFrame({16, 8});
  // These matrices outlive the refusals and are used again after the injected failures, which is
  // how recovery is shown. Destinations of 8 by 6 hold 4 rows of luma and 2 of chroma.
  TestMat src(frame, 0, Memory::kSvm), dst({8, 6}, CV_8U, 0, Memory::kSvm), heap({8, 6}, CV_8U);
  // A luma height of 6 is even, but with its 3 chroma rows the matrix has 9, and it is the matrix
  // height that gets checked.
  TestMat odd_rows(RandomFrame({16, 6}), 0, Memory::kIon);
  const auto resize = [](TestMat& from, TestMat& to, int method, int format = ZOLVIC_IMG_NV12) {
    return ZolvicResizeYUVImpl(from.get(), to.get(), method, format, ZOLVIC_IMPL_OPENCL, nullptr);
  };
  constexpr int kNn = ZOLVIC_RESIZE_NEAREST;
  const ReportCase cases[] = {
      {"heap destination",
       [&] { return resize(src, heap, kNn); },
       -1,
       "ZolvicInitClBuffer",
       "only support ion mem",
       -1,
       {{-1, "ResizeYUVNnOpencl", "ZolvicInitClBuf fail"},
        {-1, "ZolvicResizeYUVOpencl", "ResizeYUVNnOpencl"}}},
      PassedOnRefusal(
          "odd matrix height", [&] { return resize(odd_rows, dst, kNn); }, "ResizeYUVNnOpencl",
          "img mat's w & h must align 2", "ZolvicResizeYUVOpencl", "ResizeYUVNnOpencl"),
      {"area", [&] { return resize(src, dst, ZOLVIC_RESIZE_AREA); }, -1, "ZolvicResizeYUVOpencl",
       "get func fail"},
      {"NV21", [&] { return resize(src, dst, kNn, ZOLVIC_IMG_NV21); }, -1, "ZolvicResizeYUVOpencl",
       "get func fail"},
  };
  ExpectReports(cases);
  // Has to come before the successful run below, which writes to dst.
  EXPECT_TRUE(dst.untouched() && heap.untouched());

  // The second run, of the chroma, fails; its runner names the step.
  FaultGuard faults;
  // The first launch is the luma's and succeeds, so the destination may be partly written here and
  // is not checked for being untouched.
  faults.FailClCall(2, "clEnqueueNDRangeKernel");
  {
    Reports reports;
    EXPECT_EQ(resize(src, dst, kNn), ZOLVIC_ERR_UNKNOWN);
    ExpectReported(reports, {{-1, "ZolvicRunClKernel", "clEnqueueNDRangeKernel fail"},
                             {-1, "ResizeYUV420UVNnClKernelRun", "ZolvicRunClKernel fail"},
                             {-1, "ResizeYUVNnOpencl", "resize yuv bn fail"},
                             {-1, "ZolvicResizeYUVOpencl", "ResizeYUVNnOpencl"}});
  }
  // The luma's runner gives the frames back to the host, and the chroma's run takes them again.
  faults.FailClCall(3, "clEnqueueSVMUnmap");
  {
    Reports reports;
    EXPECT_EQ(resize(src, dst, kNn), ZOLVIC_ERR_UNKNOWN);
    ExpectReported(reports, {{-1, "ZolvicClUnmapSvmMem", "clEnqueueSVMUnmap fail"},
                             {-1, "ResizeYUVNnOpencl", "ZolvicUnmapClMat fail"},
                             {-1, "ZolvicResizeYUVOpencl", "ResizeYUVNnOpencl"}});
  }
  // Succeeds on the same matrices with the guard still in place: an injected failure strikes once,
  // and both earlier ones left the matrices usable.
  EXPECT_EQ(resize(src, dst, kNn), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(dst.cv(), ResizedFrame(frame, {0, 0, 16, 8}, {8, 4}, Nearest)));
  // The front does not look for overlap: a frame resized onto itself is copied.
  EXPECT_EQ(resize(src, src, kNn), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(src.cv(), frame));

  // A frame that does not come back after the luma stays the GPU's; the chroma does not run.
  TestMat kept(frame, 0, Memory::kSvm), kept_dst({8, 6}, CV_8U, 0, Memory::kSvm);
  faults.FailClCall(1, "clEnqueueSVMMap");
  Reports reports;
  EXPECT_EQ(resize(kept, kept_dst, kNn), ZOLVIC_ERR_UNKNOWN);
  ExpectReported(reports, {{-1, "ZolvicClMapSvmMem", "clEnqueueSVMMap fail"},
                           {-1, "ResizeYUV420YNnClKernelRun", "ZolvicUnmaplMat fail"},
                           {-1, "ResizeYUVNnOpencl", "resize yuv bn fail"},
                           {-1, "ZolvicResizeYUVOpencl", "ResizeYUVNnOpencl"}});
}

// The rows of both planes are taken by the frames' heights: a frame of 8 rows holds 5 of luma,
// and one of 4 holds 2, so two source rows stand for each destination row.
TEST_F(ResizeOpenclTest, ScalesNv12ByTheFramesHeights) {
  // Each row holds ten times its index, so an output value tells which source rows were mixed, and
  // the horizontal scaling has no effect.
  cv::Mat frame(8, 4, CV_8U);
  for (int y = 0; y < frame.rows; ++y) frame.row(y).setTo(10 * y);
  TestMat src(frame, 0, Memory::kIon), dst({4, 4}, CV_8U, 0, Memory::kIon);
  ASSERT_EQ(ZolvicResizeYUVImpl(src.get(), dst.get(), ZOLVIC_RESIZE_BILINEAR, ZOLVIC_IMG_NV12,
                                ZOLVIC_IMPL_OPENCL, nullptr),
            ZOLVIC_OK);
  // Luma rows 0 and 1 halve rows 0 to 3; the chroma row halves the source's two, truncated.
  const cv::Mat expected = (cv::Mat_<uint8_t>(3, 1) << 5, 25, 55);
  // Luma row 0 is the mean of 0 and 10, row 1 that of 20 and 30. The source's chroma starts at row
  // 5, so the chroma row is the mean of 50 and 60. Taking the scale from the luma rows, 5 to 2,
  // would give other values.
  EXPECT_TRUE(MatsNear(dst.cv()(cv::Rect(0, 0, 1, 3)), expected));
}

// Each front refuses null matrices under its name.
TEST_F(ResizeOpenclTest, FrontsRefuseNullMatrices) {
  TestMat mat(RandomMat({4, 6}, CV_8U), 0, Memory::kIon);
  constexpr int kBn = ZOLVIC_RESIZE_BILINEAR;
  // The fronts are called directly, each with one real matrix, so the refusal has to come from the
  // null one.
  const ReportCase cases[] = {
      {"resize, null source",
       [&] { return ZolvicResizeOpencl(nullptr, mat.get(), kBn, 0, nullptr); }, -4,
       "ZolvicResizeOpencl", "null ptr"},
      {"resize, null destination",
       [&] { return ZolvicResizeOpencl(mat.get(), nullptr, kBn, 0, nullptr); }, -4,
       "ZolvicResizeOpencl", "null ptr"},
      {"normalising, null destination",
       [&] { return ZolvicResizeNormOpencl(mat.get(), nullptr, 1, 0, nullptr, 1); }, -4,
       "ZolvicResizeNormOpencl", "null ptr"},
      {"NV12, null source",
       [&] { return ZolvicResizeYUVOpencl(nullptr, mat.get(), kBn, ZOLVIC_IMG_NV12, 0, nullptr); },
       -4, "ZolvicResizeYUVOpencl", "null ptr"},
  };
  ExpectReports(cases);
}

// Each gives the caller's size when there is one, and refuses null pointers under its name.
TEST_F(ResizeOpenclTest, LocalSizeFunctionsTakeTheCallersSize) {
  const struct {
    ResizeClLws* lws;
    const char* name;
  } cases[] = {{ResizeBnGetLws, "ResizeBnGetLws"},         {ResizeBnUp2GetLws, "ResizeBnUp2GetLws"},
               {ResizeBnUp4GetLws, "ResizeBnUp4GetLws"},   {ResizeBnDn2GetLws, "ResizeBnDn2GetLws"},
               {ResizeBnDn4GetLws, "ResizeBnDn4GetLws"},   {ResizeNnGetLws, "ResizeNnGetLws"},
               {ResizeNormNnGetLws, "ResizeNormNnGetLws"}, {ResizeBnYGetLws, "ResizeBnYGetLws"},
               {ResizeBnUVGetLws, "ResizeBnUVGetLws"},     {ResizeNnYGetLws, "ResizeNnYGetLws"},
               {ResizeNnUVGetLws, "ResizeNnUVGetLws"}};
  // Two dimensions, 3 by 5; the third entry of the result stays at the zero it was initialised
  // with.
  const ZolvicClLwsParam fixed{sizeof fixed, 2, 3, 5, 0};
  // An empty kernel is enough, because the caller's size is expected to be taken without asking a
  // built one.
  const ZolvicClKernel kernel{};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZolvicClWorkSize out{};
    EXPECT_EQ(c.lws(ZolvicGetClEngine(), &kernel, &out, 0, &fixed), ZOLVIC_OK);
    EXPECT_THAT(out.size, testing::ElementsAre(3, 5, 0));
    const Reports reports;
    // Only the engine is null here, so the refusal cannot come from another argument.
    EXPECT_EQ(c.lws(nullptr, &kernel, &out, 0, &fixed), ZOLVIC_ERR_NULL_PTR);
    ExpectReported(reports, {{-4, c.name, "null ptr"}});
  }
}

// A tuning run takes the block's candidate and records its time; without profiling the runner
// refuses it.
TEST_F(ResizeOpenclTest, TunesTheLocalSizeOfARow) {
  const cv::Mat input = RandomMat({37, 21}, CV_8U);
  TestMat src(input, 0, Memory::kIon), dst({50, 30}, CV_8U, 0, Memory::kIon);
  const cv::Mat expected = PortableResize(input, {50, 30}, ZOLVIC_RESIZE_BILINEAR);
  // The search calls this for its candidates; the 1 turns tuning on and param carries the
  // candidate in and the time out.
  TuningSearch search([&](ZolvicClTuneParam* param) {
    return ZolvicResizeOpencl(src.get(), dst.get(), ZOLVIC_RESIZE_BILINEAR, 1, param);
  });
  ZolvicClTuneParam& tune = search.tune;
  ASSERT_EQ(ZolvicClTuneKernel(&tune), ZOLVIC_OK);
  EXPECT_GT(tune.best_local_size.size[0] * tune.best_local_size.size[1], 0U);
  // Tuning runs do the real work too, so the image left by the last one must still be right.
  EXPECT_TRUE(MatsNear(dst.cv(), expected, 1));

  // The times count only once the matrices are back with the host.
  TestMat shared(input, 0, Memory::kSvm), shared_dst({50, 30}, CV_8U, 0, Memory::kSvm);
  // Filled in by hand for one run outside a search, with a local size of 1 by 1.
  ZolvicClTuneParam fresh{};
  fresh.size = sizeof fresh;
  fresh.min_local_size = fresh.tune_local_size = {2, {1, 1}};
  // No measured time is negative, so -1 shows below whether the failed run stored one.
  fresh.last_time = -1;
  {
    FaultGuard faults;
    // The first map comes after the kernel has run, when the matrices should return to the host;
    // the failure there must keep the time from being recorded.
    faults.FailClCall(1, "clEnqueueSVMMap");
    const Reports reports;
    EXPECT_EQ(ZolvicResizeOpencl(shared.get(), shared_dst.get(), ZOLVIC_RESIZE_BILINEAR, 1, &fresh),
              ZOLVIC_ERR_UNKNOWN);
    ExpectReported(reports, {{-1, "ZolvicClMapSvmMem", "clEnqueueSVMMap fail"},
                             {-1, "ResizeBnClKernelRun", "ZolvicUnmaplMat fail"},
                             {-1, "ResizeBnOpencl", "resize bn fail"},
                             {-1, "ZolvicResizeOpencl", "ResizeBnOpencl"}});
    EXPECT_EQ(fresh.last_time, -1);
  }

  // Switched off only at the end, since the tuning runs above depend on it.
  ZolvicGetClEngine()->profiling = 0;
  // A new destination, as dst already holds the results of the search.
  TestMat untouched({50, 30}, CV_8U, 0, Memory::kIon);
  const Reports reports;
  EXPECT_EQ(ZolvicResizeOpencl(src.get(), untouched.get(), ZOLVIC_RESIZE_BILINEAR, 1, &tune),
            ZOLVIC_ERR_UNKNOWN);
  EXPECT_TRUE(untouched.untouched());
  ExpectReported(reports, {{-6, "ResizeBnClKernelRun", "tune mode must enable profiling"},
                           {-1, "ResizeBnOpencl", "resize bn fail"},
                           {-1, "ZolvicResizeOpencl", "ResizeBnOpencl"}});
}

}  // namespace
}  // namespace zolvic
