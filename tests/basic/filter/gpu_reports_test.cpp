// What the OpenCL filters report and log: the failures of the large Gaussians, and the times of
// the kernels that are timed.
#include <adreno/adreno_stand_in.h>
#include <android/log_stand_in.h>

#include "basic/filter/back_ends.h"
#include "basic/filter/opencl/gaussian_large.h"
#include "basic/filter/opencl/work_sizes.h"
#include "basic/runtime/opencl/tuning.h"
#include "basic/utils/bands.h"
#include "basic/utils/log.h"
#include "basic/utils/worker_pool.h"
#include "filter_cases.h"
#include "support/allocation_seam.h"
#include "support/faults.h"
#include "support/pool_seam.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using GpuReportsTest = EngineTest;

// The frame functions take their border values as a plain array, which they only read.
float nine_border_value[4] = {9, 0, 0, 0};

// The runtime's own report of a launch that the stand-in refuses.
const std::tuple<int, const char*, const char*> kEnqueueFails = {-1, "ZolvicRunClKernel",
                                                                 "clEnqueueNDRangeKernel fail"};

// One call, the result it must return and the reports it must leave, innermost function first.
struct Case {
  const char* what;
  std::function<int(ZolvicMat* src, ZolvicMat* dst)> call;
  // Whether the case runs while the worker pool is up. It decides the path: alone, the blur names
  // the part that failed, while on the pool it reports only a failed task.
  bool pool;
  // What the call returns, which can differ from the code of its last report: on the pool the blur
  // reports -4 and returns -1.
  int status;
  std::vector<std::tuple<int, const char*, const char*>> reports;
  // Whether the last report begins a failure (1) or passes on a callee's (0).
  int last_reset = 1;
};

TEST_F(GpuReportsTest, LargeGaussiansReportWithTheTextsOfTheirTable) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  using G9 = decltype(&Gaussian9x9OpenclU8C1);
  // Builds a call of one large blur with tuning off. The closure copies its arguments because it
  // outlives this call.
  const auto blur = [](G9 size, ZolvicBorderType border, float sigma_y = 0) {
    return [=](ZolvicMat* src, ZolvicMat* dst) {
      return size(src, dst, border, 0, nullptr, 0, sigma_y, nine_border_value);
    };
  };
  // Wraps a call so that the first use of the named OpenCL function within it fails. The guard
  // lives only as long as the call, so the next case starts without faults.
  const auto failing = [](const char* call, auto run) {
    return [=](ZolvicMat* src, ZolvicMat* dst) {
      FaultGuard faults;
      faults.FailClCall(1, call);
      return run(src, dst);
    };
  };
  const auto rep9 = blur(Gaussian9x9OpenclU8C1, ZOLVIC_BORDER_REPLICATE);
  const auto rep11 = blur(Gaussian11x11OpenclU8C1, ZOLVIC_BORDER_REPLICATE);
  // The texts are compared word for word, so a changed message in the library has to be changed
  // here too.
  const Case cases[] = {
      {"Filter2D without taps",
       [](ZolvicMat* src, ZolvicMat* dst) {
         // Filter2D answers a null pointer with -5, whereas the box, the Laplacian and the
         // Gaussians answer with -4.
         return ZolvicFilter2DOpencl(src, dst, 3, nullptr, ZOLVIC_BORDER_REPLICATE, no_border_value,
                                     0, nullptr);
       },
       true,
       -5,
       {{-5, "ZolvicFilter2DOpencl", "null ptr"}}},
      {"Filter2D without a source",
       [](ZolvicMat*, ZolvicMat* dst) {
         // Valid taps leave the missing source as the only reason to refuse.
         const float taps[9] = {};
         return ZolvicFilter2DOpencl(nullptr, dst, 3, taps, ZOLVIC_BORDER_REPLICATE,
                                     no_border_value, 0, nullptr);
       },
       true,
       -5,
       {{-5, "ZolvicFilter2DOpencl", "null ptr"}}},
      {"box without a source",
       [](ZolvicMat*, ZolvicMat* dst) {
         return ZolvicBoxFilterOpencl(nullptr, dst, 3, ZOLVIC_BORDER_REPLICATE, no_border_value, 0,
                                      nullptr);
       },
       true,
       -4,
       {{-4, "ZolvicBoxFilterOpencl", "null ptr"}}},
      {"box without a destination",
       [](ZolvicMat* src, ZolvicMat*) {
         return ZolvicBoxFilterOpencl(src, nullptr, 7, ZOLVIC_BORDER_REPLICATE, no_border_value, 0,
                                      nullptr);
       },
       true,
       -4,
       {{-4, "ZolvicBoxFilterOpencl", "null ptr"}}},
      {"Laplacian without a destination",
       [](ZolvicMat* src, ZolvicMat*) {
         return ZolvicLaplacianOpencl(src, nullptr, 3, 0, ZOLVIC_BORDER_REPLICATE, no_border_value,
                                      0, nullptr);
       },
       true,
       -4,
       {{-4, "ZolvicLaplacianOpencl", "null ptr"}}},
      {"null",
       [](ZolvicMat* src, ZolvicMat*) {
         return Gaussian9x9OpenclU8C1(src, nullptr, ZOLVIC_BORDER_REPLICATE, 0, nullptr, 0, 0,
                                      nine_border_value);
       },
       true,
       -4,
       {{-4, "Gaussian9x9OpenclU8C1", "null ptr"}}},
      {"numeric",
       [&](ZolvicMat* src, ZolvicMat* dst) {
         // The flag is set for the length of the call and then cleared, so that the matrix is its
         // usual self again when it is released.
         dst->flag |= ZOLVIC_MAT_KIND_NUMERIC;
         const int status = rep11(src, dst);
         dst->flag &= ~ZOLVIC_MAT_KIND_NUMERIC;
         return status;
       },
       true,
       -5,
       {{-5, "Gaussian11x11OpenclU8C1", "not img mat"}}},
      {"sigmas",
       blur(Gaussian9x9OpenclU8C1, ZOLVIC_BORDER_REPLICATE, 1e-4F),
       true,
       -5,
       {{-5, "Gaussian9x9OpenclU8C1", "not support sigma"}}},
      {"9x9 no border, alone",
       blur(Gaussian9x9OpenclU8C1, {}),
       false,
       -1,
       {{-1, "Gaussian9x9OpenclU8C1", "invalid border type"}}},
      {"9x9 no border, on the pool",
       blur(Gaussian9x9OpenclU8C1, {}),
       true,
       -1,
       {{-1, "GaussianBlurDealBorTaskCallBack", "invalid border type"},
        {-4, "Gaussian9x9OpenclU8C1", "task: error\n"}},
       0},
      {"9x9 kernel, alone",
       failing("clEnqueueNDRangeKernel", rep9),
       false,
       -1,
       {kEnqueueFails,
        {-1, "Gaussian9x9KernelRun", "ZolvicRunClKernel fail"},
        {-1, "Gaussian9x9U8C1ClKernelRun", "Gaussian9x9Kernel8x1Run fail"},
        {-1, "Gaussian9x9OpenclU8C1", "kernels run error"}},
       0},
      {"9x9 remainder, alone",
       [&](ZolvicMat* src, ZolvicMat* dst) {
         FaultGuard faults;
         // The first kernel of the pair is the main one, so the second creation is the
         // remainder's. Its chain has no line from `Gaussian9x9U8C1ClKernelRun`, unlike that of a
         // failed main kernel.
         faults.FailClCall(2, "clCreateKernel");
         return rep9(src, dst);
       },
       false,
       -1,
       {{-1, "ZolvicInitClKernel", "clCreateKernel fail"},
        {-1, "Gaussian9x9KernelRun", "ZolvicInitClKernel fail"},
        {-1, "Gaussian9x9OpenclU8C1", "kernels run error"}},
       0},
      {"9x9 frame, alone",
       [&](ZolvicMat* src, ZolvicMat* dst) {
         FaultGuard faults;
         // The matrices already have their memory by now, so the first allocation inside the call
         // is the frame's scratch. The kernels come through, and the blur reports the border step
         // instead.
         faults.FailIonAllocation(1);
         return rep9(src, dst);
       },
       false,
       -1,
       {{-3, "UtilsAllocIonMemBlock", "ion_alloc_fd fail"},
        {-3, "ZolvicAllocInternal", "no mem"},
        {-4, "Gaussian9x9NeonU8C1DealBorRep", "ZolvicAllocate fail...\n"},
        {-1, "Gaussian9x9OpenclU8C1", "rep bor deal run error"}},
       0},
      {"9x9 kernel, on the pool",
       failing("clEnqueueNDRangeKernel", rep9),
       true,
       -1,
       {kEnqueueFails,
        {-1, "Gaussian9x9KernelRun", "ZolvicRunClKernel fail"},
        {-1, "Gaussian9x9U8C1ClKernelRun", "Gaussian9x9Kernel8x1Run fail"},
        {-4, "Gaussian9x9OpenclU8C1", "task: error\n"}},
       0},
      {"11x11 kernel, alone",
       failing("clEnqueueNDRangeKernel", rep11),
       false,
       -1,
       {kEnqueueFails,
        {-1, "Gaussian11x11KernelRun", "ZolvicRunClKernel fail"},
        {-1, "Gaussian11x11U8C1ClKernelRun", "Gaussian11x11Kernel8x1Run fail"},
        {-1, "Gaussian11x11OpenclU8C1", "kernel fail"}},
       0},
      {"11x11 buffer, on the pool",
       failing("clCreateBuffer", rep11),
       true,
       -1,
       {{-1, "InitClBufferWithIonMem", "clCreateBuffer fail"},
        {-1, "Gaussian11x11U8C1ClKernelRun", "ZolvicInitClBuf fail"},
        {-4, "Gaussian11x11OpenclU8C1", "task: error\n"}},
       0},
      {"11x11 frame",
       [](ZolvicMat* src, ZolvicMat*) {
         // The frame function is called directly, and checks its pointers itself.
         return Gaussian11x11ReflectBorder(src, nullptr, 0, nine_border_value);
       },
       true,
       -4,
       {{-4, "Gaussian11x11ReflectBorder", "null ptr"}}},
      {"unused work size",
       [](ZolvicMat* src, ZolvicMat*) {
         // The kernel pointer is the null one here; the engine, the matrix and the output are all
         // given.
         ZolvicClWorkSize size{};
         return GaussianRemGetGws9x9(ZolvicGetClEngine(), nullptr, src, &size, 0);
       },
       true,
       -4,
       {{-4, "GaussianRemGetGws9x9", "null ptr"}}},
  };
  // The cases with the pool first, then those without, so that no worker starts during a case.
  for (const bool pool : {true, false}) {
    // Reached after all the cases with the pool are done, so the second round runs without
    // workers.
    if (!pool) UtilsUnitWorkerPool();
    for (const Case& c : cases) {
      if (c.pool != pool) continue;
      SCOPED_TRACE(c.what);
      // Made before the call installs its faults, so that the allocations of the matrices are
      // neither counted nor refused.
      TestMat src(RandomMat({27, 13}, CV_8U), 0, Memory::kIon),
          dst({27, 13}, CV_8U, 0, Memory::kIon);
      // Starts after the matrices are made, so that it holds only what the call itself reports.
      const Reports reports;
      EXPECT_EQ(c.call(src.get(), dst.get()), c.status);
      ExpectReported(reports, c.reports);
      // Guards `back()`: when nothing was reported, the comparison above has already failed the
      // case.
      if (!reports.All().empty()) {
        EXPECT_EQ(reports.All().back().reset, c.last_reset);
      }
    }
  }
  // Brings the pool back for the tests that follow.
  ASSERT_EQ(UtilsInitWorkerPool(3, 0), ZOLVIC_OK);
}

// The 9x9 frame keeps the middle rows' sums apart: when they cannot be had, the top and bottom
// rows are written and the middle ones are not.
TEST_F(GpuReportsTest, The9x9FrameWritesItsTopAndBottomBeforeTheMiddleRowsScratch) {
  // 17 rows with a radius of 4 split into rows 0 to 3 at the top, 4 to 12 in the middle and 13 to
  // 16 at the bottom.
  const cv::Mat noise = RandomMat({24, 17}, CV_8U);
  TestMat src(noise), whole({24, 17}, CV_8U), dst({24, 17}, CV_8U);
  // The undisturbed result, against which the rows that do get written are compared.
  ASSERT_EQ(Gaussian9x9NeonU8C1DealBorRep(src.get(), whole.get(), 0), ZOLVIC_OK);
  // The first allocation is for the rows of sums, without which nothing can be written. The second
  // is for the middle rows, asked for once the top and bottom are done.
  for (const int nth : {1, 2}) {
    SCOPED_TRACE(nth);
    TestMat out({24, 17}, CV_8U);
    // A destination that is new in each round, and a copy of what it held, to tell untouched rows
    // from written ones.
    const cv::Mat before = out.cv().clone();
    const Reports reports;
    {
      FaultGuard faults;
      faults.FailIonAllocation(nth);
      // The function returns its general error, while its own report carries the code -4.
      EXPECT_EQ(Gaussian9x9NeonU8C1DealBorRep(src.get(), out.get(), 0), ZOLVIC_ERR_UNKNOWN);
    }
    ExpectReported(reports, {{-3, "UtilsAllocIonMemBlock", "ion_alloc_fd fail"},
                             {-3, "ZolvicAllocInternal", "no mem"},
                             {-4, "Gaussian9x9NeonU8C1DealBorRep", "ZolvicAllocate fail...\n"}});
    // With the first allocation refused the ends must be unchanged too; with the second they must
    // equal the full result.
    const cv::Mat ends = nth == 1 ? before : whole.cv();
    EXPECT_TRUE(MatsNear(out.cv().rowRange(0, 4), ends.rowRange(0, 4)));
    EXPECT_TRUE(MatsNear(out.cv().rowRange(13, 17), ends.rowRange(13, 17)));
    EXPECT_TRUE(MatsNear(out.cv().rowRange(4, 13), before.rowRange(4, 13)));
  }
}

// Each frame asks for its rows of sums, its constant row and the 9x9 members' middle-row sums, in
// that order: one sum per column, and a leading one for the 9x9 constant member's outside columns.
TEST_F(GpuReportsTest, LargeFramesAskForOneSumPerColumn) {
  // With 23 columns the 9x9 constant frame asks for 4 * 24 = 96 bytes of sums and the other frames
  // for 4 * 23 = 92.
  const cv::Size size(23, 13);
  TestMat src(RandomMat(size, CV_8U)), dst(size, CV_8U);
  // The constant row is as long as the source's pitch for 9x9 but only as its width for 11x11, so
  // the two are kept apart here.
  const uint64_t w = size.width, pitch = src.get()->pitch;
  const struct {
    std::function<int()> frame;
    std::vector<uint64_t> sizes;
  } cases[] = {
      {[&] { return Gaussian9x9NeonU8C1DealBorConst(src.get(), dst.get(), 0, nine_border_value); },
       {4 * (w + 1), pitch, 4 * 9}},
      {[&] { return Gaussian9x9NeonU8C1DealBorRep(src.get(), dst.get(), 0); }, {4 * w, 4 * 8}},
      {[&] { return Gaussian9x9NeonU8C1DealBorRef(src.get(), dst.get(), 0); }, {4 * w, 4 * 8}},
      {[&] { return Gaussian11x11ConstantBorder(src.get(), dst.get(), 0, nine_border_value); },
       {4 * w, w}},
      {[&] { return Gaussian11x11ReplicateBorder(src.get(), dst.get(), 0, nine_border_value); },
       {4 * w}},
      {[&] { return Gaussian11x11ReflectBorder(src.get(), dst.get(), 0, nine_border_value); },
       {4 * w}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // The whole list is compared, so an extra allocation, a missing one or a changed order fails
    // as well as a wrong size.
    EXPECT_EQ(SizesAskedFor(cases[i].frame), cases[i].sizes);
  }
}

// On the pool, a task that the pool refuses is reported and fails the blur, and the other one
// still writes its region; a record that cannot be had fails it once the task submitted before it
// has ended.
TEST_F(GpuReportsTest, LargeGaussiansOnThePoolGoOnWithoutWhatTheyCannotHave) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  const cv::Size size(29, 15);
  const cv::Mat noise = RandomMat(size, CV_8U);
  for (const int ksize : {9, 11}) {
    const int r = ksize / 2;
    // Both blurs have the same signature, so one pointer serves for either size.
    const auto blur = ksize == 9 ? Gaussian9x9OpenclU8C1 : Gaussian11x11OpenclU8C1;
    const char* const name = ksize == 9 ? "Gaussian9x9OpenclU8C1" : "Gaussian11x11OpenclU8C1";
    TestMat src(noise, 0, Memory::kIon), whole(size, CV_8U, 0, Memory::kIon);
    // Made with nothing refused; the parts expected below are cut from this image.
    ASSERT_EQ(blur(src.get(), whole.get(), ZOLVIC_BORDER_REFLECT_101, 0, nullptr, 0, 0,
                   nine_border_value),
              ZOLVIC_OK);
    cv::Mat interior(size, CV_8U, cv::Scalar(0));
    // For size 9 the interior is 21 by 7 from (4, 4), and for size 11 it is 19 by 5 from (5, 5).
    interior(cv::Rect(r, r, size.width - 2 * r, size.height - 2 * r)).setTo(1);
    // The 9x9 blur submits its frame first, the 11x11 one its interior.
    for (const int refused : {1, 2}) {
      SCOPED_TRACE(testing::Message() << ksize << ", refused " << refused);
      TestMat dst(size, CV_8U, 0, Memory::kIon);
      cv::Mat expected = dst.cv().clone();
      // Follows from the order of submission: the frame is lost when the first task of the 9x9
      // blur or the second of the 11x11 blur is refused.
      const bool frame_refused = (refused == 1) == (ksize == 9);
      // The part whose task was accepted is copied from the full result. Comparing the mask with 0
      // inverts it, which selects the frame.
      whole.cv().copyTo(expected, frame_refused ? interior : interior == 0);
      const Reports reports;
      {
        // The seam ends with this block, after its count has been read, so that later work reaches
        // the pool normally.
        const PoolSeam seam({refused});
        EXPECT_EQ(blur(src.get(), dst.get(), ZOLVIC_BORDER_REFLECT_101, 0, nullptr, 0, 0,
                       nine_border_value),
                  ZOLVIC_ERR_UNKNOWN);
        // Both tasks are offered even when the first is refused: the blur does not stop at the
        // refusal.
        EXPECT_EQ(seam.submissions(), 2);
      }
      ExpectReportedOnPool(reports, {{kAnyCode, "ZolvicWorkerPoolAddTask", "task list full"},
                                     {-1, name, "ZolvicWorkerPoolAddTask failed"}});
      EXPECT_TRUE(MatsNear(dst.cv(), expected, 0));
    }
    // The token, then the first record, then the second. The 9x9 frame task, submitted first,
    // takes scratch of its own, maybe before the second record; the 11x11 interior takes none.
    for (const int refused : {1, 2, 3}) {
      // For the 9x9 blur the third allocation could belong to the running frame task instead of
      // the second record, so the outcome would depend on timing.
      if (ksize == 9 && refused == 3) continue;
      SCOPED_TRACE(testing::Message() << ksize << ", allocation " << refused);
      TestMat dst(size, CV_8U, 0, Memory::kIon);
      cv::Mat expected = dst.cv().clone();
      // Only here has a task been submitted before the failure: the interior of the 11x11 blur,
      // which runs to its end. When the token or the first record is refused, the destination
      // stays as it was.
      if (refused == 3) whole.cv().copyTo(expected, interior);
      const Reports reports;
      // The number is that of the heap allocation to refuse, counted from the start of the call.
      EXPECT_EQ(WhileCounting(
                    [&] {
                      return blur(src.get(), dst.get(), ZOLVIC_BORDER_REFLECT_101, 0, nullptr, 0, 0,
                                  nine_border_value);
                    },
                    refused),
                ZOLVIC_ERR_UNKNOWN);
      ASSERT_FALSE(reports.All().empty());
      // The last report carries the null pointer code although the call returns the general error.
      EXPECT_EQ(reports.All().back().code, ZOLVIC_ERR_NULL_PTR);
      EXPECT_EQ(reports.All().back().func, name);
      EXPECT_EQ(reports.All().back().info,
                refused == 1 ? "ZolvicInitTaskToken fail" : "ZolvicAllocateHeap fail");
      EXPECT_TRUE(MatsNear(dst.cv(), expected, 0));
    }
  }
}

// The work sizes that the runners compute themselves, and that their Parts keep as functions.
TEST_F(GpuReportsTest, WorkSizeFunctionsGiveTheRunnersSizes) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  ZolvicClEngine* const engine = ZolvicGetClEngine();
  // An empty kernel will do, because the sizes expected below follow from the matrices and the
  // start column.
  const ZolvicClKernel kernel{};
  // The source is the destination with one more pixel on each side, as for a bordered copy of a
  // 3x3 filter.
  TestMat src({102, 21}, CV_8U, 0, Memory::kIon), dst({100, 19}, CV_8U, 0, Memory::kIon);
  using Main = decltype(&BoxFilter3x3Cols8Rows4GetGws);
  using Remainder = decltype(&BoxFilter3x3RemGetGws);
  using OfDst = decltype(&SobelFilter3x3GetGws);
  // Each row gives the expected global size as columns and then rows. A main kernel takes 8
  // columns an item, and 11 items cover 88 of the 100 columns.
  const std::tuple<const char*, std::function<int(ZolvicClWorkSize*)>, size_t, size_t> cases[] = {
      {"box 3x3",
       [&](ZolvicClWorkSize* out) {
         // Four rows an item: 19 rows need 5 items, the last of them partly filled.
         return Main(BoxFilter3x3Cols8Rows4GetGws)(engine, &kernel, src.get(), dst.get(), out);
       },
       11, 5},
      {"box 5x5",
       [&](ZolvicClWorkSize* out) {
         // Two rows an item, so 19 rows round up to 10.
         return Main(BoxFilter5x5Cols8Rows2GetGws)(engine, &kernel, src.get(), dst.get(), out);
       },
       11, 10},
      {"box 7x7",
       [&](ZolvicClWorkSize* out) {
         return Main(BoxFilter7x7Cols8Rows2GetGws)(engine, &kernel, src.get(), dst.get(), out);
       },
       11, 10},
      {"box 3x3 remainder",
       [&](ZolvicClWorkSize* out) {
         // Started at column 88, where the main kernel's 11 items end, the remainder has 100 - 88
         // = 12 columns left at one an item. Together the two kernels cover the width without a
         // gap.
         return Remainder(BoxFilter3x3RemGetGws)(engine, &kernel, dst.get(), out, 88);
       },
       12, 19},
      {"box 5x5 remainder",
       [&](ZolvicClWorkSize* out) {
         return Remainder(BoxFilter5x5RemGetGws)(engine, &kernel, dst.get(), out, 88);
       },
       12, 19},
      {"box 7x7 remainder",
       [&](ZolvicClWorkSize* out) {
         // The 7x7 remainder differs from the other two: it takes two rows an item, hence 10 and
         // not 19.
         return Remainder(BoxFilter7x7RemGetGws)(engine, &kernel, dst.get(), out, 88);
       },
       12, 10},
      {"Laplacian 3x3",
       [&](ZolvicClWorkSize* out) {
         return Main(Laplacian3x3Cols8Rows2GetGws)(engine, &kernel, src.get(), dst.get(), out);
       },
       11, 5},
      {"Laplacian 5x5",
       [&](ZolvicClWorkSize* out) {
         return Main(Laplacian5X5Cols8Rows2GetGws)(engine, &kernel, src.get(), dst.get(), out);
       },
       11, 10},
      {"Laplacian 7x7",
       [&](ZolvicClWorkSize* out) {
         // The 7x7 Laplacian takes one row an item, so its 19 rows stay 19.
         return Main(Laplacian7x7Cols8Rows2GetGws)(engine, &kernel, src.get(), dst.get(), out);
       },
       11, 19},
      {"Sobel 1x1 x",
       [&](ZolvicClWorkSize* out) {
         // 100 columns at 4 an item make 25, whereas the y kernel next to it gets 13, which is 100
         // / 8 rounded up.
         return OfDst(SobelFilter1x1GetGwsGx)(engine, &kernel, dst.get(), out);
       },
       25, 19},
      {"Sobel 1x1 y",
       [&](ZolvicClWorkSize* out) {
         return OfDst(SobelFilter1x1GetGwsGy)(engine, &kernel, dst.get(), out);
       },
       13, 19},
      {"Sobel 3x3",
       [&](ZolvicClWorkSize* out) {
         return OfDst(SobelFilter3x3GetGws)(engine, &kernel, dst.get(), out);
       },
       26, 19},
      {"Filter2D",
       [&](ZolvicClWorkSize* out) { return FilterClGetGws(engine, &kernel, dst.get(), out); }, 100,
       19},
  };
  for (const auto& [what, size, x, y] : cases) {
    // Cleared for each function, so that a size left over from the one before cannot pass.
    ZolvicClWorkSize out{};
    EXPECT_EQ(size(&out), ZOLVIC_OK) << what;
    EXPECT_EQ(out.dim, 2u) << what;
    EXPECT_EQ(out.size[0], x) << what;
    EXPECT_EQ(out.size[1], y) << what;
  }
  // Started only now, so that the list holds the refusal below and nothing from the loop.
  const Reports reports;
  ZolvicClWorkSize out{};
  EXPECT_EQ(BoxFilter3x3RemGetGws(engine, &kernel, nullptr, &out, 0), ZOLVIC_ERR_NULL_PTR);
  ExpectReported(reports, {{-4, "BoxFilter3x3RemGetGws", "null ptr"}});
}

// The runners of the pairs report which kernel failed; the entries add the row's name.
TEST_F(GpuReportsTest, PairRunnersReportTheKernelThatFailed) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  const struct {
    const char* what;
    // The main kernel is launched first and the remainder second, so 1 and 2 choose which of them
    // fails.
    int nth_launch;
    std::function<int(ZolvicMat* src, ZolvicMat* dst)> call;
    int dst_type;
    ExpectedReports reports;
  } cases[] = {
      {"box remainder",
       2,
       [](ZolvicMat* src, ZolvicMat* dst) {
         return ZolvicBoxFilterImpl(src, dst, 3, ZOLVIC_BORDER_REPLICATE, no_border_value, kGpu,
                                    nullptr);
       },
       CV_8U,
       {kEnqueueFails,
        {-1, "Boxfilter3x3KernelRun", "ZolvicRunClKernel fail"},
        {-1, "BoxFilter3x3U8C1ClKernelRun", "Boxfilter3x3KernelRemRun fail"},
        {-1, "BoxFilter3x3OpenclU8C1", "kernels run error"},
        {-1, "ZolvicBoxFilterOpencl", "BoxFilter3x3penclU8C1"}}},
      {"Gaussian main",
       1,
       [](ZolvicMat* src, ZolvicMat* dst) {
         return ZolvicGaussianBlurImpl(src, dst, 5, 0, 0, ZOLVIC_BORDER_REPLICATE, no_border_value,
                                       kGpu, nullptr);
       },
       CV_8U,
       {kEnqueueFails,
        {-1, "Gaussian5x5KernelRun", "ZolvicRunClKernel fail"},
        {-1, "Gaussian5x5U8C1ClKernelRun", "Gaussian5x5Kernel8x1Run fail"},
        {-1, "Gaussian5x5OpenclU8C1", "kernels run error"},
        {-1, "ZolvicGaussianBlurOpencl", "Gaussian5x5 u8c1 opencl impl"}}},
      {"Laplacian remainder",
       2,
       [](ZolvicMat* src, ZolvicMat* dst) {
         // The remainder's chain names `KernelRemRun` where the main kernel's names the block
         // size, which is how the log tells the two apart.
         return ZolvicLaplacianImpl(src, dst, 7, 0, ZOLVIC_BORDER_REPLICATE, no_border_value, kGpu,
                                    nullptr);
       },
       CV_32S,
       {kEnqueueFails,
        {-1, "Laplacian7x7KernelRun", "ZolvicRunClKernel fail"},
        {-1, "Laplacian7x7U8C1ClKernelRun", "Laplacian7x7KernelRemRun fail"},
        {-1, "Laplacian7x7OpenclU8C1", "kernels run error"},
        {-1, "ZolvicLaplacianOpencl", "Laplacian7x7 opencl impl"}}},
      {"Laplacian main",
       1,
       [](ZolvicMat* src, ZolvicMat* dst) {
         // Size 1 runs on the 3x3 kernels, so the inner reports name 3x3 and only the outer ones
         // name 1x1.
         return ZolvicLaplacianImpl(src, dst, 1, 0, ZOLVIC_BORDER_REPLICATE, no_border_value, kGpu,
                                    nullptr);
       },
       CV_16S,
       {kEnqueueFails,
        {-1, "Laplacian3x3KernelRun", "ZolvicRunClKernel fail"},
        {-1, "Laplacian3x3U8C1ClKernelRun", "Laplacian3x3Kernel8x4Run fail"},
        {-1, "Laplacian1x1OpenclU8C1", "kernels run error"},
        {-1, "ZolvicLaplacianOpencl", "Laplacian1x1 opencl impl"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has matrices of its own, in the output type that its filter writes.
    TestMat src(RandomMat({29, 13}, CV_8U), 0, Memory::kIon),
        dst({29, 13}, c.dst_type, 0, Memory::kIon);
    const Reports reports;
    {
      // The block ends the fault before the call is repeated below.
      FaultGuard faults;
      faults.FailClCall(c.nth_launch, "clEnqueueNDRangeKernel");
      EXPECT_EQ(c.call(src.get(), dst.get()), ZOLVIC_ERR_UNKNOWN);
    }
    ExpectReported(reports, c.reports);
    // The same call on the same matrices now succeeds, so a failed launch leaves nothing behind
    // that blocks the next run.
    EXPECT_EQ(c.call(src.get(), dst.get()), ZOLVIC_OK);
  }
}

// The single-kernel runners report each step under its own function, up to the entry.
TEST_F(GpuReportsTest, SingleKernelRunnersReportEachLevel) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  // One source and one destination for each output type are shared by the cases. `s16` is used by
  // the first case alone, which lets its contents be checked at the end.
  TestMat src(RandomMat({24, 12}, CV_8U), 0, Memory::kIon), f32({24, 12}, CV_32F, 0, Memory::kIon),
      s16({24, 12}, CV_16S, 0, Memory::kIon), dst({24, 12}, CV_8U, 0, Memory::kIon);
  const std::vector<float> taps(9, 1.0F / 9);
  // Puts the fault inside the call, so that it is set when the case runs and not when the table is
  // built.
  const auto launch_fails = [](auto call) {
    return [=] {
      FaultGuard faults;
      faults.FailClCall(1, "clEnqueueNDRangeKernel");
      return call();
    };
  };
  // The innermost report stands on its own in each row, followed by those of its callers from the
  // inside out.
  const ReportCase cases[] = {
      {"Sobel from F32 into S16",
       [&] {
         // No function exists for this pair of types, so the call ends at the lookup with no
         // kernel made.
         return ZolvicSobelFilterOpencl(f32.get(), s16.get(), 1, 0, 3, ZOLVIC_BORDER_REPLICATE, 1,
                                        no_border_value, 0, nullptr);
       },
       -1,
       "SobelFilter3x3OpenclF32C1Gx",
       "get func fail",
       -4,
       {{-1, "ZolvicSobelFilterOpencl", "SobelFilter3x3penclF32C1 opencl impl"}}},
      {"Sobel launch",
       launch_fails([&] {
         return ZolvicSobelFilterOpencl(src.get(), f32.get(), 0, 1, 1, ZOLVIC_BORDER_CONSTANT, 1,
                                        no_border_value, 0, nullptr);
       }),
       -1,
       "ZolvicRunClKernel",
       "clEnqueueNDRangeKernel fail",
       0,
       {{-1, "SobelfilterKernelRun", "ZolvicRunClKernel fail"},
        {-1, "SobelFilterClKernelRun", "Sobelfilter3x3Kernel8x1Run fail"},
        {-1, "SobelFilter1x1OpenclU8C1Gy", "kernels run error"},
        {-1, "ZolvicSobelFilterOpencl", "SobelFilter1x1penclU8C1 opencl impl"}}},
      {"Sobel local size of size 1, read from the device",
       [&] {
         FaultGuard faults;
         // Size 1 asks the device for the local size. A failure there is passed on under the same
         // text as a failed launch, so the line above it, from `SobelFilter1x1GetLws`, is the one
         // that tells them apart.
         faults.FailClCall(1, "clGetKernelWorkGroupInfo");
         return ZolvicSobelFilterOpencl(src.get(), f32.get(), 1, 0, 1, ZOLVIC_BORDER_REFLECT_101, 1,
                                        no_border_value, 0, nullptr);
       },
       -1,
       "ZolvicClGetKernelWorkGroupSize",
       "clGetKernelWorkGroupInfo fail",
       0,
       {{-1, "SobelFilter1x1GetLws", "ZolvicClGetKernelWorkGroupSize fail"},
        {-1, "SobelfilterKernelRun", "ZolvicRunClKernel fail"},
        {-1, "SobelFilterClKernelRun", "Sobelfilter3x3Kernel8x1Run fail"},
        {-1, "SobelFilter1x1OpenclU8C1Gx", "kernels run error"},
        {-1, "ZolvicSobelFilterOpencl", "SobelFilter1x1penclU8C1 opencl impl"}}},
      {"Filter2D launch",
       launch_fails([&] {
         return ZolvicFilter2DOpencl(src.get(), dst.get(), 3, taps.data(), ZOLVIC_BORDER_REPLICATE,
                                     no_border_value, 0, nullptr);
       }),
       -1,
       "ZolvicRunClKernel",
       "clEnqueueNDRangeKernel fail",
       0,
       {{-1, "Filter2D_3x3_U8C1KernelRun", "ZolvicRunClKernel fail"},
        {-1, "Filter2D3x3OpenclU8C1", "filter2du8c1_3x3_cl"},
        {-1, "ZolvicFilter2DOpencl", "get func fail"}}},
      {"Filter2D local size, from its row's function",
       [&] {
         FaultGuard faults;
         faults.FailClCall(1, "clGetKernelWorkGroupInfo");
         // Size 7 needs 49 taps of its own; the shared vector has 9.
         const std::vector<float> taps7(49, 1.0F / 49);
         // Unlike the Sobel above, the 7x7 runner has its own text for a work size that could not
         // be set.
         return ZolvicFilter2DOpencl(src.get(), dst.get(), 7, taps7.data(), ZOLVIC_BORDER_REPLICATE,
                                     no_border_value, 0, nullptr);
       },
       -1,
       "ZolvicClGetKernelWorkGroupSize",
       "clGetKernelWorkGroupInfo fail",
       0,
       {{-1, "Filter2d_7x7_ClGetLws", "ZolvicClGetKernelWorkGroupSize fail"},
        {-1, "Filter2D_7x7_U8C1KernelRun", "SetKernelWorkSize fail"},
        {-1, "Filter2D7x7OpenclU8C1", "filter2du8c1_7x7_cl"},
        {-1, "ZolvicFilter2DOpencl", "get func fail"}}},
      {"Gaussian without a border",
       [&] {
         // A border type of zero passes the entry's own checks and is refused by the 3x3 function.
         return ZolvicGaussianBlurOpencl(src.get(), dst.get(), 3, 0, 0, {}, no_border_value, 0,
                                         nullptr);
       },
       -1,
       "Gaussian3x3OpenclU8C1",
       "null ptr",
       -4,
       {{-1, "ZolvicGaussianBlurOpencl", "Gaussian3x3 u8c1 opencl impl"}}},
      {"Filter2D of three channels",
       [&] {
         // The types match each other, so the refusal comes from the lookup inside the size's
         // function and not from a comparison of the two matrices.
         TestMat three(RandomMat({24, 12}, CV_8UC3), 0, Memory::kIon),
             out({24, 12}, CV_8UC3, 0, Memory::kIon);
         return ZolvicFilter2DOpencl(three.get(), out.get(), 5, taps.data(),
                                     ZOLVIC_BORDER_REPLICATE, no_border_value, 0, nullptr);
       },
       -1,
       "Filter2D5x5OpenclU8C1",
       "get func fail",
       0,
       {{-1, "ZolvicFilter2DOpencl", "get func fail"}}},
  };
  ExpectReports(cases);
  // Follows from the first case: a call without a function for its types must not write.
  EXPECT_TRUE(s16.untouched());
}

// Filter2D and the Laplacian compare the channels and sizes of their matrices, not their layouts:
// a destination of one plane is written as one of one channel.
TEST_F(GpuReportsTest, Filter2DAndLaplacianWriteADestinationOfEitherLayout) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  const cv::Mat noise = RandomMat({21, 6}, CV_8U);
  // The mean of the four direct neighbours, with nothing at the centre or the corners.
  const std::vector<float> taps = {0, 0.25F, 0, 0.25F, 0, 0.25F, 0, 0.25F, 0};
  const std::function<int(ZolvicMat*, ZolvicMat*)> filters[] = {
      [&](ZolvicMat* src, ZolvicMat* dst) {
        return ZolvicFilter2DOpencl(src, dst, 3, taps.data(), ZOLVIC_BORDER_REPLICATE,
                                    no_border_value, 0, nullptr);
      },
      [](ZolvicMat* src, ZolvicMat* dst) {
        return ZolvicLaplacianOpencl(src, dst, 3, 1, ZOLVIC_BORDER_REFLECT_101, no_border_value, 0,
                                     nullptr);
      },
  };
  for (const auto& filter : filters) {
    TestMat src(noise, 0, Memory::kIon), interleaved({21, 6}, CV_8U, 0, Memory::kIon),
        planar({21, 6}, CV_8U, 0, Memory::kIon);
    // The two low bits of the flag hold the layout. Clearing them makes the matrix one plane,
    // while its size and its bytes stay the same.
    planar.get()->flag &= ~uint32_t{3};
    for (TestMat* dst : {&interleaved, &planar}) {
      // Both destinations get the same source and the same filter, so only their layout differs.
      ASSERT_EQ(filter(src.get(), dst->get()), ZOLVIC_OK);
    }
    EXPECT_TRUE(MatsNear(planar.cv(), interleaved.cv(), 0));
  }
}

// The box refuses in the order of its checks, before it writes anything, and reports its
// bordered copy's failures with the status of a copy that cannot be made.
TEST_F(GpuReportsTest, BoxRefusesInTheOrderOfItsChecks) {
  // A row is wrong in several ways at once, and the report shows which check came first. The
  // numeric row also has another type, a size of 9 and no border; each of the next rows mends what
  // the one before was refused for.
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  const struct {
    const char* what;
    cv::Size dst_size;
    int dst_type;
    int ksize;
    int border;
    bool numeric;
    bool no_memory;
    int status;
    int reported;
    const char* info;
  } cases[] = {
      {"numeric", {20, 4}, CV_16U, 9, 0, true, false, -5, -5, "not img mat"},
      {"two types", {19, 4}, CV_16U, 9, 0, false, false, -5, -5, "bad mat param"},
      {"no border", {19, 4}, CV_8U, 9, 0, false, false, -5, -5, "the boeder type is invalid"},
      {"size 9", {19, 4}, CV_8U, 9, 1, false, false, -5, -5, "not support the kernel size"},
      {"two shapes", {19, 4}, CV_8U, 3, 1, false, false, -5, -5, "mat shape no match"},
      {"too narrow", {13, 4}, CV_8U, 3, 1, false, false, -5, -5, "bad mat param"},
      {"no copy", {20, 4}, CV_8U, 5, 1, false, true, -3, -3, "ZolvicCreateMat fail..."},
      {"no border of type 7",
       {20, 4},
       CV_8U,
       7,
       7,
       false,
       false,
       -1,
       -3,
       "ZolvicMakeBorder fail..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A destination 19 wide gets a source 20 wide, which is how the shapes are made to differ. The
    // other rows have equal sizes.
    const cv::Size src_size = c.dst_size == cv::Size(19, 4) ? cv::Size(20, 4) : c.dst_size;
    TestMat src(RandomMat(src_size, CV_8U), 0, Memory::kIon),
        dst(c.dst_size, c.dst_type, 0, Memory::kIon);
    if (c.numeric) dst.get()->flag |= ZOLVIC_MAT_KIND_NUMERIC;
    const Reports reports;
    // Installed after the matrices exist, so that the first allocation it can refuse is the
    // bordered copy's.
    FaultGuard faults;
    if (c.no_memory) faults.FailIonAllocation(1);
    EXPECT_EQ(
        ZolvicBoxFilterOpencl(src.get(), dst.get(), c.ksize,
                              static_cast<ZolvicBorderType>(c.border), no_border_value, 0, nullptr),
        c.status);
    ASSERT_FALSE(reports.All().empty());
    // Only the last report is compared, since a failed copy leaves lines from the functions below
    // as well. For border type 7 its code is -3 although the call returns -1.
    EXPECT_EQ(reports.All().back().code, c.reported);
    EXPECT_EQ(reports.All().back().func, "ZolvicBoxFilterOpencl");
    EXPECT_EQ(reports.All().back().info, c.info);
    // Restored before the destination is examined and released.
    if (c.numeric) dst.get()->flag &= ~ZOLVIC_MAT_KIND_NUMERIC;
    EXPECT_TRUE(dst.untouched());
  }
}

// The Gaussian refuses in the order of its checks, before it writes anything. The sizes up to 7
// border a copy of one channel, which a source of three does not fit; 9 and 11 read the source
// itself, and must not read three channels as one.
TEST_F(GpuReportsTest, GaussianRefusesInTheOrderOfItsChecks) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  // What is done to a row's matrices or memory before the call; a plain row has nothing done to
  // it.
  enum Setup { kPlain, kNumeric, kNoMemory };
  // One text stands for both a bad size and a bad border, so the rows for size 1 and size 4 end in
  // the same report.
  const char* const size_or_border = "not support the kernel size or the boeder type is invalid";
  const char* const row_7x7 = "Gaussian7x7 u8c1 opencl impl";  // A failed row, as the entry says.
  // As in the box's table, the early rows break several rules and show which one is looked at
  // first. Size 13 and the F32 images get through the checks and fail only where a function is
  // looked up.
  const struct {
    const char* what;
    int src_type, dst_type;
    cv::Size dst_size;
    int ksize, border;
    float sigma_y;
    Setup setup;
    int status, reported;
    const char* info;
  } cases[] = {
      {"numeric", CV_8U, CV_16U, {20, 11}, 1, 0, 0, kNumeric, -5, -5, "not img mat"},
      {"two types", CV_8U, CV_16U, {19, 11}, 1, 0, 0, kPlain, -5, -5, "bad mat param"},
      {"size 1", CV_8U, CV_8U, {19, 11}, 1, 1, 0, kPlain, -5, -5, size_or_border},
      {"size 4", CV_8U, CV_8U, {19, 11}, 4, 2, 0, kPlain, -5, -5, size_or_border},
      {"two shapes", CV_8U, CV_8U, {19, 11}, 3, 1, 0, kPlain, -5, -5, "mat shape no match"},
      {"too narrow", CV_8U, CV_8U, {11, 11}, 5, 1, 0, kPlain, -5, -5, "bad mat param"},
      {"too low for 11", CV_8U, CV_8U, {20, 10}, 11, 1, 0, kPlain, -5, -5, "bad mat param"},
      {"no copy", CV_8U, CV_8U, {20, 11}, 7, 2, 0, kNoMemory, -3, -3, "ZolvicCreateMat fail"},
      {"border 7", CV_8U, CV_8U, {20, 11}, 3, 7, 0, kPlain, -1, -1, "ZolvicMakeBorder fail"},
      {"C3, size 5", CV_8UC3, CV_8UC3, {20, 11}, 5, 2, 0, kPlain, -1, -1, "ZolvicMakeBorder fail"},
      {"C3, size 9", CV_8UC3, CV_8UC3, {20, 11}, 9, 2, 0, kPlain, -5, -5, "not support channel"},
      {"size 13", CV_8U, CV_8U, {20, 13}, 13, 2, 0, kPlain, -1, -1, "get func fail"},
      {"F32", CV_32F, CV_32F, {20, 11}, 3, 2, 0, kPlain, -1, -1, "get func fail"},
      {"sigma", CV_8U, CV_8U, {20, 11}, 7, 3, 2e-5F, kPlain, -1, -1, row_7x7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the rows with a destination 19 wide are given a source of another width.
    const cv::Size src_size = c.dst_size == cv::Size(19, 11) ? cv::Size(20, 11) : c.dst_size;
    TestMat src(RandomMat(src_size, c.src_type), 0, Memory::kIon),
        dst(c.dst_size, c.dst_type, 0, Memory::kIon);
    if (c.setup == kNumeric) dst.get()->flag |= ZOLVIC_MAT_KIND_NUMERIC;
    const Reports reports;
    FaultGuard faults;
    if (c.setup == kNoMemory) faults.FailIonAllocation(1);
    // Sigma x is 0 throughout, so the last row is refused for its sigma y of 2e-5 alone.
    EXPECT_EQ(ZolvicGaussianBlurOpencl(src.get(), dst.get(), c.ksize, 0, c.sigma_y,
                                       static_cast<ZolvicBorderType>(c.border), no_border_value, 0,
                                       nullptr),
              c.status);
    ASSERT_FALSE(reports.All().empty());
    EXPECT_EQ(reports.All().back().code, c.reported);
    EXPECT_EQ(reports.All().back().func, "ZolvicGaussianBlurOpencl");
    EXPECT_EQ(reports.All().back().info, c.info);
    if (c.setup == kNumeric) dst.get()->flag &= ~ZOLVIC_MAT_KIND_NUMERIC;
    // This holds for the rows that fail late too: neither a missing function nor a refused sigma
    // may leave pixels behind.
    EXPECT_TRUE(dst.untouched());
  }
  // Either pointer can be missing, and the answer is the same for both.
  for (const bool no_src : {true, false}) {
    TestMat image(RandomMat({20, 11}, CV_8U), 0, Memory::kIon);
    const Reports reports;
    EXPECT_EQ(
        ZolvicGaussianBlurOpencl(no_src ? nullptr : image.get(), no_src ? image.get() : nullptr, 3,
                                 0, 0, ZOLVIC_BORDER_REPLICATE, no_border_value, 0, nullptr),
        ZOLVIC_ERR_NULL_PTR);
    ExpectReported(reports, {{-4, "ZolvicGaussianBlurOpencl", "null ptr"}});
  }
}

// A kernel that cannot be made begins a new failure record under its one-kernel run, whichever
// kernel of a pair it is, and so does the single kernel of Filter2D and of the Sobel; the entry
// passes it on with its row's name (Filter2D's with its own text).
TEST_F(GpuReportsTest, KernelThatCannotBeMadeBeginsAFailure) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  const auto gaussian = [](int ksize) {
    return [=](ZolvicMat* src, ZolvicMat* dst) {
      return ZolvicGaussianBlurImpl(src, dst, ksize, 0, 0, ZOLVIC_BORDER_REFLECT_101,
                                    no_border_value, kGpu, nullptr);
    };
  };
  const struct {
    // Which kernel creation fails: 1 is the main or only kernel, 2 the remainder of a pair.
    int nth;
    std::function<int(ZolvicMat* src, ZolvicMat* dst)> call;
    int dst_type;
    const char* kernel_run;
    const char* row;
    // The Sobel words this differently, so its row overrides the default.
    const char* made = "ZolvicInitClKernel fail";
  } cases[] = {
      {1, gaussian(3), CV_8U, "Gaussian3x3KernelRun", "Gaussian3x3 u8c1 opencl impl"},
      {2, gaussian(7), CV_8U, "Gaussian7x7KernelRun", "Gaussian7x7 u8c1 opencl impl"},
      {1, gaussian(9), CV_8U, "Gaussian9x9KernelRun", "Gaussian9x9 u8c1 opencl impl"},
      {2, gaussian(11), CV_8U, "Gaussian11x11KernelRun", "Gaussian11x11 u8c1 opencl impl"},
      {1,
       [](ZolvicMat* src, ZolvicMat* dst) {
         return ZolvicLaplacianImpl(src, dst, 5, 0, ZOLVIC_BORDER_REPLICATE, no_border_value, kGpu,
                                    nullptr);
       },
       CV_16S, "Laplacian5x5KernelRun", "Laplacian5x5 opencl impl"},
      {1,
       [](ZolvicMat* src, ZolvicMat* dst) {
         // The taps live only for this call, which has ended by the time they are freed.
         const std::vector<float> taps(25, 1.0F / 25);
         return ZolvicFilter2DOpencl(src, dst, 5, taps.data(), ZOLVIC_BORDER_REPLICATE,
                                     no_border_value, 0, nullptr);
       },
       CV_8U, "Filter2D_5x5_U8C1KernelRun", "get func fail"},
      {1,
       [](ZolvicMat* src, ZolvicMat* dst) {
         return ZolvicSobelFilterOpencl(src, dst, 0, 1, 3, ZOLVIC_BORDER_CONSTANT, 1,
                                        no_border_value, 0, nullptr);
       },
       CV_32F, "SobelfilterKernelRun", "SobelFilter3x3penclU8C1 opencl impl",
       "ZolvicInitClKernel 8x1 fail"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kernel_run);
    TestMat src(RandomMat({29, 13}, CV_8U), 0, Memory::kIon),
        dst({29, 13}, c.dst_type, 0, Memory::kIon);
    const Reports reports;
    {
      FaultGuard faults;
      faults.FailClCall(c.nth, "clCreateKernel");
      EXPECT_EQ(c.call(src.get(), dst.get()), ZOLVIC_ERR_UNKNOWN);
    }
    // A copy of the list, so that the iterators below belong to one vector.
    const std::vector<Report> all = reports.All();
    // Finds the first line of the one-kernel run. The runtime's own line about `clCreateKernel`
    // may stand before it, so a fixed position would not do.
    const auto made = std::find_if(
        all.begin(), all.end(), [&](const Report& report) { return report.func == c.kernel_run; });
    // Stops here when the line is missing, as the iterator could not be read then.
    ASSERT_NE(made, all.end());
    EXPECT_EQ(made->info, c.made);
    // The run starts a new record although a deeper function has already reported, so the reset is
    // 1 here and 0 on the entry's line.
    EXPECT_EQ(made->reset, 1);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().info, c.row);
    EXPECT_EQ(all.back().reset, 0);
  }
}

// The box and Filter2D wrap all their matrices before they hand any to the GPU: when the
// destination cannot be wrapped, nothing has been handed over; otherwise each goes over and comes
// back once.
TEST_F(GpuReportsTest, BoxAndFilter2DWrapAllMatricesBeforeHandingThemOver) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  const std::vector<float> taps(25, 1.0F / 25);
  const struct {
    const char* runner;
    std::function<int(ZolvicMat* src, ZolvicMat* dst)> call;
    // Filter2D hands over its taps too, which makes three with the source and the destination.
    int handed_over;  // On a run: the box's bordered copy and destination, Filter2D's three.
  } cases[] = {
      {"BoxFilter5x5U8C1ClKernelRun",
       [](ZolvicMat* src, ZolvicMat* dst) {
         return ZolvicBoxFilterImpl(src, dst, 5, ZOLVIC_BORDER_REPLICATE, no_border_value, kGpu,
                                    nullptr);
       },
       2},
      {"Filter2D_5x5_U8C1KernelRun",
       [&](ZolvicMat* src, ZolvicMat* dst) {
         return ZolvicFilter2DOpencl(src, dst, 5, taps.data(), ZOLVIC_BORDER_REPLICATE,
                                     no_border_value, 0, nullptr);
       },
       3},
  };
  for (const auto& c : cases) {
    for (const bool fails : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << c.runner << (fails ? ": destination not wrapped" : ": run"));
      // Shared virtual memory, because handing it over and back shows as unmap and map calls that
      // can be counted.
      TestMat src(RandomMat({24, 6}, CV_8U), 0, Memory::kSvm), dst({24, 6}, CV_8U, 0, Memory::kSvm);
      // The counts run on from earlier work, so only the difference across the call is meaningful.
      const int unmaps = stand_in::ClCallCount("clEnqueueSVMUnmap");
      const int maps = stand_in::ClCallCount("clEnqueueSVMMap");
      const Reports reports;
      FaultGuard faults;
      // The second buffer made is the destination's; the first has been wrapped by then.
      if (fails) faults.FailClCall(2, "clCreateBuffer");
      EXPECT_EQ(c.call(src.get(), dst.get()), fails ? ZOLVIC_ERR_UNKNOWN : ZOLVIC_OK);
      // The box's bordered copy and Filter2D's taps are mapped for the host as they are made,
      // and unmapped as they are freed.
      EXPECT_EQ(stand_in::ClCallCount("clEnqueueSVMUnmap") - unmaps,
                1 + (fails ? 0 : c.handed_over));
      // A full run makes 1 + 2 = 3 calls for the box and 1 + 3 = 4 for Filter2D. After a failure
      // only the single call for the block made inside remains, so maps and unmaps still balance.
      EXPECT_EQ(stand_in::ClCallCount("clEnqueueSVMMap") - maps, 1 + (fails ? 0 : c.handed_over));
      if (fails) {
        // Needed before the second report is read. The first is the runtime's own line about the
        // buffer.
        ASSERT_GE(reports.All().size(), 2U);
        EXPECT_EQ(reports.All()[1].func, c.runner);
        EXPECT_EQ(reports.All()[1].info, "ZolvicInitClBuf fail");
        EXPECT_TRUE(dst.untouched());
      }
    }
  }
}

// A box kernel that cannot be made begins a new failure under its one-kernel run; the failed main
// kernel adds no text of its own.
TEST_F(GpuReportsTest, BoxKernelThatCannotBeMadeBeginsAFailure) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  TestMat src(RandomMat({30, 7}, CV_8U), 0, Memory::kIon), dst({30, 7}, CV_8U, 0, Memory::kIon);
  const Reports reports;
  FaultGuard faults;
  // The first kernel made is the main one.
  faults.FailClCall(1, "clCreateKernel");
  EXPECT_EQ(ZolvicBoxFilterImpl(src.get(), dst.get(), 7, ZOLVIC_BORDER_REFLECT_101, no_border_value,
                                kGpu, nullptr),
            ZOLVIC_ERR_UNKNOWN);
  const std::vector<Report> all = reports.All();
  ASSERT_GE(all.size(), 3U);
  // Counted from the end, because the number of lines from the runtime before it is not fixed
  // here. The last three are the kernel run, the 7x7 function and the entry.
  const Report& made = all[all.size() - 3];
  EXPECT_EQ(made.func, "Boxfilter7x7KernelRun");
  EXPECT_EQ(made.info, "ZolvicInitClKernel fail");
  EXPECT_EQ(made.code, ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(made.reset, 1);
  // This line follows the kernel run directly: the level between them, which names a failed
  // remainder, stays silent for the main kernel.
  EXPECT_EQ(all[all.size() - 2].func, "BoxFilter7x7OpenclU8C1");
  EXPECT_EQ(all[all.size() - 2].info, "kernels run error");
  EXPECT_EQ(all.back().info, "BoxFilter7x7penclU8C1");
  EXPECT_TRUE(dst.untouched());
}

// A box run tunes from its timed remainder kernel, a small Gaussian's from its timed main kernel,
// and only while the engine times its kernels; untimed, each runs both kernels with the record's
// local size and leaves the record as it was.
TEST_F(GpuReportsTest, BoxAndGaussianTuneOnlyWhileTheEngineTimes) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  using Filter = std::function<int(ZolvicMat*, ZolvicMat*, int impl, void* tune)>;
  // Each filter can run in two ways: the OpenCL entry with tuning on, or the general entry without
  // it, which supplies the reference image.
  const Filter filters[] = {
      [](ZolvicMat* src, ZolvicMat* dst, int impl, void* tune) {
        return impl == kGpu ? ZolvicBoxFilterOpencl(src, dst, 3, ZOLVIC_BORDER_REPLICATE,
                                                    no_border_value, 1, tune)
                            : ZolvicBoxFilterImpl(src, dst, 3, ZOLVIC_BORDER_REPLICATE,
                                                  no_border_value, impl, nullptr);
      },
      [](ZolvicMat* src, ZolvicMat* dst, int impl, void* tune) {
        return impl == kGpu ? ZolvicGaussianBlurOpencl(src, dst, 5, 1, 1, ZOLVIC_BORDER_REPLICATE,
                                                       no_border_value, 1, tune)
                            : ZolvicGaussianBlurImpl(src, dst, 5, 1, 1, ZOLVIC_BORDER_REPLICATE,
                                                     no_border_value, impl, nullptr);
      },
  };
  ZolvicClEngine* engine = ZolvicGetClEngine();
  // The engine is shared by all the tests, so its setting is kept in order to be put back.
  const uint32_t timing = engine->profiling;
  for (const Filter& filter : filters) {
    for (const uint32_t profiling : {0U, 1U}) {
      SCOPED_TRACE(profiling);
      ZolvicClTuneParam tune{};
      tune.size = sizeof tune;
      // The record proposes a local size of 2 by 2 in two dimensions, with 1 by 1 as the least.
      tune.tune_local_size = {2, {2, 2, 0}};
      tune.min_local_size = {2, {1, 1, 0}};
      // A time below zero stands for none measured yet, and the check below relies on it.
      tune.last_time = -1;
      const cv::Mat noise = RandomMat({31, 9}, CV_8U);
      TestMat src(noise, 0, Memory::kIon), dst({31, 9}, CV_8U, 0, Memory::kIon),
          expected({31, 9}, CV_8U, 0, Memory::kIon);
      ASSERT_EQ(filter(src.get(), expected.get(), ZOLVIC_IMPL_NONE, nullptr), ZOLVIC_OK);
      engine->profiling = profiling;
      const int status = filter(src.get(), dst.get(), kGpu, &tune);
      // Put back before the first assertion, which would otherwise leave the test with the engine
      // changed.
      engine->profiling = timing;
      ASSERT_EQ(status, ZOLVIC_OK);
      // Pixels must be exact in both modes: tuning may change the local size but not the result.
      EXPECT_TRUE(MatsNear(dst.cv(), expected.cv(), 0));
      // Time and state must move together, and only when the kernels were timed.
      EXPECT_EQ(tune.last_time >= 0, profiling == 1);
      EXPECT_EQ(tune.state != 0, profiling == 1);
    }
  }
}

// The Laplacian's bordered copy is made in the source's memory, and fails there.
TEST_F(GpuReportsTest, LaplacianReportsItsBorderedCopy) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  TestMat src(RandomMat({24, 12}, CV_8U), 0, Memory::kIon), dst({24, 12}, CV_16S, 0, Memory::kIon);
  const Reports reports;
  FaultGuard faults;
  // The source is in ION memory, so refusing the first ION allocation reaches the copy. The
  // destination plays no part, as it was allocated before.
  faults.FailIonAllocation(1);
  EXPECT_EQ(ZolvicLaplacianOpencl(src.get(), dst.get(), 3, 0, ZOLVIC_BORDER_REPLICATE,
                                  no_border_value, 0, nullptr),
            ZOLVIC_ERR_NO_MEM);
  ASSERT_FALSE(reports.All().empty());
  // The entry reports the same code as it returns, unlike the box for a border that it cannot
  // make.
  EXPECT_EQ(reports.All().back().code, ZOLVIC_ERR_NO_MEM);
  EXPECT_EQ(reports.All().back().func, "ZolvicLaplacianOpencl");
  EXPECT_EQ(reports.All().back().info, "ZolvicCreateMat fail");
  EXPECT_TRUE(dst.untouched());
}

TEST_F(GpuReportsTest, LargeGaussiansTakeAnyOtherBorderAs11x11ReplicateOnly) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  const cv::Mat noise = RandomMat({31, 17}, CV_8U);
  for (const int ksize : {9, 11}) {
    // One type of zero and one beyond the known ones, to cover both ends.
    for (const auto border : {ZolvicBorderType{}, static_cast<ZolvicBorderType>(7)}) {
      TestMat src(noise, 0, Memory::kIon), odd({31, 17}, CV_8U, 0, Memory::kIon),
          replicated({31, 17}, CV_8U, 0, Memory::kIon);
      const auto size = ksize == 9 ? Gaussian9x9OpenclU8C1 : Gaussian11x11OpenclU8C1;
      ASSERT_EQ(size(src.get(), replicated.get(), ZOLVIC_BORDER_REPLICATE, 0, nullptr, 0, 0,
                     nine_border_value),
                ZOLVIC_OK);
      // The 9x9 blur has no case for such a border and fails; the 11x11 one treats it as replicate
      // and succeeds.
      EXPECT_EQ(size(src.get(), odd.get(), border, 0, nullptr, 0, 0, nine_border_value),
                ksize == 9 ? ZOLVIC_ERR_UNKNOWN : ZOLVIC_OK);
      // The 9x9 result is left out, since a failed blur promises nothing about its pixels.
      if (ksize == 11) {
        EXPECT_TRUE(MatsNear(odd.cv(), replicated.cv()));
      }
    }
  }
}

// On a worker of a pool of one thread, the two parts run one after the other on that worker:
// tasks submitted to its own pool would wait for it for ever.
TEST_F(GpuReportsTest, LargeGaussiansCalledOnAPoolWorkerRunThereAlone) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  // The usual pool is stopped first so that one with a single thread can take its place.
  UtilsUnitWorkerPool();
  ASSERT_EQ(UtilsInitWorkerPool(1, 0), ZOLVIC_OK);
  TestMat src(RandomMat({33, 17}, CV_8U), 0, Memory::kIon),
      on_worker({33, 17}, CV_8U, 0, Memory::kIon), alone({33, 17}, CV_8U, 0, Memory::kIon);
  const auto blur = [&](TestMat& dst) {
    return ZolvicGaussianBlurImpl(src.get(), dst.get(), 11, 0, 0, ZOLVIC_BORDER_REFLECT_101,
                                  no_border_value, kGpu, nullptr);
  };
  // An expectation and not an assertion, so that a failure still reaches the lines that restore
  // the pool.
  EXPECT_EQ(RunOnWorker([&] { return blur(on_worker); }), ZOLVIC_OK);
  // Called from the test's own thread, where the blur may use the pool, to give the image to
  // compare with.
  EXPECT_EQ(blur(alone), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(on_worker.cv(), alone.cv()));
  UtilsUnitWorkerPool();
  ASSERT_EQ(UtilsInitWorkerPool(3, 0), ZOLVIC_OK);
}

// Of a pair, only the kernel that its row times logs its times, and only at debug level.
TEST_F(GpuReportsTest, TimedKernelsLogTheirTimesAtDebugLevel) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  TestMat src(RandomMat({40, 12}, CV_8U), 0, Memory::kIon), dst({40, 12}, CV_8U, 0, Memory::kIon);
  const auto blur = [&] {
    return ZolvicGaussianBlurImpl(src.get(), dst.get(), 5, 0, 0, ZOLVIC_BORDER_REPLICATE,
                                  no_border_value, kGpu, nullptr);
  };
  const auto box = [&] {
    return ZolvicBoxFilterImpl(src.get(), dst.get(), 3, ZOLVIC_BORDER_REPLICATE, no_border_value,
                               kGpu, nullptr);
  };
  {
    // Captures what is logged before the level is raised. The block ends this capture before the
    // second one begins.
    const stand_in::LogCapture log;
    ASSERT_EQ(blur(), ZOLVIC_OK);
    EXPECT_THAT(log.Text(), testing::Not(testing::HasSubstr("profiling")));
  }
  ZolvicSetLogLevel(ZOLVIC_LOG_DEBUG);
  const stand_in::LogCapture log;
  ASSERT_EQ(blur(), ZOLVIC_OK);
  ASSERT_EQ(box(), ZOLVIC_OK);
  // Lowered again before the checks, whose failure would otherwise leave later tests logging.
  ZolvicSetLogLevel(ZOLVIC_LOG_ERROR);
  const std::string text = log.Text();
  // The Gaussian times its main kernel and the box its remainder, so the names expected and the
  // names ruled out are opposite halves of the two pairs.
  EXPECT_THAT(text, testing::HasSubstr("kernel(Gaussian5x5SigmaXU8C1Align8) profiling\n"));
  EXPECT_THAT(text, testing::HasSubstr("start->end"));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("kernel(Gaussian5x5SigmaXU8C1Rem)")));
  EXPECT_THAT(text, testing::HasSubstr("kernel(BoxFilter3x3U8C1Rem) profiling\n"));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("kernel(BoxFilter3x3U8C1Cols8Rows4)")));
}

// Tuning needs times: with the engine's profiling off, the runner refuses before any GPU work.
TEST_F(GpuReportsTest, Filter2DRefusesToTuneWithoutTimes) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  TestMat src(RandomMat({24, 12}, CV_8U), 0, Memory::kIon), dst({24, 12}, CV_8U, 0, Memory::kIon);
  const std::vector<float> taps(9, 1.0F / 9);
  ZolvicClEngine* const engine = ZolvicGetClEngine();
  const uint32_t profiling = engine->profiling;
  // The matrices are already made, so the setting affects only the call below.
  engine->profiling = 0;
  const Reports reports;
  // The 1 asks for tuning. No record is passed, and the call is refused for the missing times.
  const int status = ZolvicFilter2DOpencl(src.get(), dst.get(), 3, taps.data(),
                                          ZOLVIC_BORDER_REPLICATE, no_border_value, 1, nullptr);
  // Put back at once, before any check can fail.
  engine->profiling = profiling;
  EXPECT_EQ(status, ZOLVIC_ERR_UNKNOWN);
  EXPECT_TRUE(dst.untouched());
  // The cause has the code -6, but the callers pass on -1 and the entry returns the general error.
  const ExpectedReports expected = {
      {-6, "Filter2D_3x3_U8C1KernelRun", "tune mode must enable profiling"},
      {-1, "Filter2D3x3OpenclU8C1", "filter2du8c1_3x3_cl"},
      {-1, "ZolvicFilter2DOpencl", "get func fail"}};
  ExpectReported(reports, expected);
}

// The kernel is made before the buffers, so a buffer that cannot be made comes after it.
TEST_F(GpuReportsTest, Filter2DMakesItsKernelBeforeItsBuffers) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  TestMat src(RandomMat({24, 12}, CV_8U), 0, Memory::kIon), dst({24, 12}, CV_8U, 0, Memory::kIon);
  const std::vector<float> taps(9, 1.0F / 9);
  FaultGuard faults;
  faults.FailClCall(1, "clCreateBuffer");
  // Taken just before the call, because the count includes the kernels of earlier tests.
  const int kernels = stand_in::ClCallCount("clCreateKernel");
  const Reports reports;
  EXPECT_EQ(ZolvicFilter2DOpencl(src.get(), dst.get(), 3, taps.data(), ZOLVIC_BORDER_REPLICATE,
                                 no_border_value, 0, nullptr),
            ZOLVIC_ERR_UNKNOWN);
  // One more kernel than before shows that its creation was reached ahead of the failing buffer.
  // With the order reversed the count would not have moved.
  EXPECT_EQ(stand_in::ClCallCount("clCreateKernel"), kernels + 1);
  EXPECT_TRUE(dst.untouched());
  const ExpectedReports expected = {{-1, "InitClBufferWithIonMem", "clCreateBuffer fail"},
                                    {-1, "Filter2D_3x3_U8C1KernelRun", "ZolvicInitClBuf fail"},
                                    {-1, "Filter2D3x3OpenclU8C1", "filter2du8c1_3x3_cl"},
                                    {-1, "ZolvicFilter2DOpencl", "get func fail"}};
  ExpectReported(reports, expected);
}

// The times are read and the tuning updated only once the frames are back with the host.
TEST_F(GpuReportsTest, Filter2DTunesAfterGivingItsMatricesBack) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  TestMat src(RandomMat({24, 12}, CV_8U), 0, Memory::kSvm), dst({24, 12}, CV_8U, 0, Memory::kSvm);
  const std::vector<float> taps(9, 1.0F / 9);
  // The same record serves both runs below: the first must leave it alone, so the second starts
  // from the same values.
  ZolvicClTuneParam tune{};
  tune.size = sizeof tune;
  tune.tune_local_size = {2, {2, 2, 0}};
  tune.min_local_size = {2, {1, 1, 0}};
  tune.last_time = -1;
  const auto filter = [&](TestMat& from, TestMat& to) {
    return ZolvicFilter2DOpencl(from.get(), to.get(), 3, taps.data(), ZOLVIC_BORDER_REPLICATE,
                                no_border_value, 1, &tune);
  };
  {
    FaultGuard faults;
    // The second map is therefore the first that gives a matrix back, after the kernel has been
    // launched.
    faults.FailClCall(2, "clEnqueueSVMMap");  // The first gives the taps' block to the host.
    const Reports reports;
    EXPECT_EQ(filter(src, dst), ZOLVIC_ERR_UNKNOWN);
    // The runner adds no line of its own here, so the size's function follows the runtime's report
    // directly.
    ExpectReported(reports, {{-1, "ZolvicClMapSvmMem", "clEnqueueSVMMap fail"},
                             {-1, "Filter2D3x3OpenclU8C1", "filter2du8c1_3x3_cl"},
                             {-1, "ZolvicFilter2DOpencl", "get func fail"}});
    // Reading the times before the matrices were back would have set these already, so the
    // unchanged record shows the order.
    EXPECT_EQ(tune.last_time, -1);
    EXPECT_EQ(tune.state, 0U);
  }
  // New matrices, since the one whose map failed was not given back to the host.
  TestMat again(RandomMat({24, 12}, CV_8U), 0, Memory::kSvm), out({24, 12}, CV_8U, 0, Memory::kSvm);
  EXPECT_EQ(filter(again, out), ZOLVIC_OK);
  // With nothing failing, the same record now holds a time and a new state.
  EXPECT_GE(tune.last_time, 0);
  EXPECT_NE(tune.state, 0U);
}

}  // namespace
}  // namespace zolvic
