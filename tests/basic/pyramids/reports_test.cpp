/*
 * Checks what the pyramid steps and the integral report when they refuse or fail: the status, the
 * function named, the text and the order of reports from the innermost function outwards. Most
 * tests open a Reports object, make one call and compare what was gathered, then check that the
 * destination is untouched. Others make memory or local sizes unavailable, or measure the blocks
 * asked for, to pin down where temporaries live. GPU parts run where OpenCL does, and the tuned
 * GPU steps are compared with the portable ones.
 */
#include <fastrpc/fastrpc_stand_in.h>

#include <functional>

#include "basic/pyramids/integral.h"
#include "basic/pyramids/pyramid_steps.h"
#include "basic/pyramids/step_back_ends.h"
#include "basic/runtime/opencl/tuning.h"
#include "support/allocation_seam.h"
#include "support/back_ends.h"
#include "support/faults.h"
#include "support/report_cases.h"
#include "support/tuning_search.h"

namespace zolvic {
namespace {

using PyramidReportsTest = EngineTest;

constexpr ZolvicBorderType kReflect = ZOLVIC_BORDER_REFLECT_101;

// One refused call on a source of 7 x 5. A null `info` means that the call must fail without any
// report.
struct Case {
  const char* what;
  std::function<int(ZolvicMat*, ZolvicMat*)> call;
  int src_type;
  cv::Size dst_size;
  int dst_type;
  int status;
  const char* func;
  const char* info;
  bool on_gpu = false;
};

// The border is a plain int so that rows can pass values such as 0 and 2, which the step has to
// refuse.
auto Down(int impl, int ksize = 5, int border = kReflect) {
  return [=](ZolvicMat* src, ZolvicMat* dst) {
    return ZolvicPyramidDownImpl(src, dst, ZolvicBorderType(border), ksize, impl, nullptr, {});
  };
}

auto Up(int impl, int ksize = 5, int border = kReflect) {
  return [=](ZolvicMat* src, ZolvicMat* dst) {
    return ZolvicPyramidUpImpl(src, dst, ZolvicBorderType(border), ksize, impl, nullptr, {});
  };
}

auto Integral(int impl, int mode = ZOLVIC_INTEGRAL_SUM) {
  return [=](ZolvicMat* src, ZolvicMat* dst) { return ZolvicIntegralImpl(src, dst, mode, impl); };
}

// Each refusal of a source of 7 x 5, under the name of the back end that makes it.
TEST_F(PyramidReportsTest, RefusesWithTheTextsOfItsTable) {
  constexpr int kNone = ZOLVIC_IMPL_NONE, kNeon = ZOLVIC_IMPL_NEON, kCl = ZOLVIC_IMPL_OPENCL,
                kDsp = ZOLVIC_IMPL_CDSP;
  const char* const kTwice = "dst size(height & width) should satisfy: dst_size = src_size * 2 \n";
  const char* const kSingle = "only support single channel!\n";
  const char* const kBorder = "Border Type not supported\n";
  const char* const kKsize = "kernal size can only be 3 or 5!\n";
  // Each row should be wrong in one way, or in two where the order of checks is the point. A right
  // size is 4 x 3 down, 14 x 10 up and 7 x 5 for an integral. The same mistake can differ by back
  // end: a kernel of 7 up gets the size text on NEON but "get func fail" from the portable step,
  // and an integral with a row too many is -1 on NEON and -5 on the DSP.
  const Case cases[] = {
      // The border comes before the kernel size.
      {"a step up with border 1 and size 4",
       Up(kNeon, 4, 1),
       CV_8U,
       {14, 10},
       CV_8U,
       -1,
       "ZolvicPyramidUpNeon",
       kBorder},
      {"a step up of size 4 on NEON",
       Up(kNeon, 4),
       CV_8U,
       {14, 10},
       CV_8U,
       -1,
       "ZolvicPyramidUpNeon",
       kKsize},
      {"a step of impl 5",
       Down(5),
       CV_8U,
       {4, 3},
       CV_8U,
       -5,
       "ZolvicPyramidDownImpl",
       "impl type error"},
      {"a step up of impl -1",
       Up(-1),
       CV_8U,
       {14, 10},
       CV_8U,
       -5,
       "ZolvicPyramidUpImpl",
       "impl type error"},
      {"a step down of 3 x 3",
       Down(kNone),
       CV_8U,
       {3, 3},
       CV_8U,
       -1,
       "ZolvicPyramidDownNone",
       nullptr},
      {"a step down of 3 x 3",
       Down(kNeon),
       CV_8U,
       {3, 3},
       CV_8U,
       -1,
       "ZolvicPyramidDownNeon",
       nullptr},
      {"a step down of 3 x 3",
       Down(kDsp),
       CV_8U,
       {3, 3},
       CV_8U,
       -1,
       "ZolvicPyramidDownCdsp",
       nullptr},
      {"a step down of 3 x 3",
       Down(kCl),
       CV_8U,
       {3, 3},
       CV_8U,
       -1,
       "ZolvicPyramidDownOpencl",
       nullptr,
       true},
      {"a step up of 14 x 9", Up(kNone), CV_8U, {14, 9}, CV_8U, -1, "ZolvicPyramidUpNone", kTwice},
      {"a step up of 14 x 9", Up(kNeon), CV_8U, {14, 9}, CV_8U, -1, "ZolvicPyramidUpNeon", kTwice},
      {"a step up of 14 x 9", Up(kDsp), CV_8U, {14, 9}, CV_8U, -1, "ZolvicPyramidUpCdsp", kTwice},
      {"a step up of 14 x 9",
       Up(kCl),
       CV_8U,
       {14, 9},
       CV_8U,
       -1,
       "ZolvicPyramidUpOpencl",
       kTwice,
       true},
      {"two channels", Down(kNone), CV_8UC2, {4, 3}, CV_8UC2, -1, "ZolvicPyramidDownNone", kSingle},
      {"two channels", Up(kNeon), CV_8UC2, {14, 10}, CV_8UC2, -1, "ZolvicPyramidUpNeon", kSingle},
      {"types that differ",
       Down(kNeon),
       CV_8U,
       {4, 3},
       CV_16U,
       -5,
       "ZolvicPyramidDownNeon",
       "bad mat param"},
      {"border 0", Down(kNone, 5, 0), CV_8U, {4, 3}, CV_8U, -1, "ZolvicPyramidDownNone", kBorder},
      {"border 2 up", Up(kNeon, 5, 2), CV_8U, {14, 10}, CV_8U, -1, "ZolvicPyramidUpNeon", kBorder},
      {"a kernel of 4", Down(kNeon, 4), CV_8U, {4, 3}, CV_8U, -1, "ZolvicPyramidDownNeon", kKsize},
      {"a kernel of 7 up", Up(kNeon, 7), CV_8U, {14, 10}, CV_8U, -1, "ZolvicPyramidUpNeon", kKsize},
      {"a kernel of 7 up",
       Up(kNone, 7),
       CV_8U,
       {14, 10},
       CV_8U,
       -1,
       "ZolvicPyramidUpNone",
       "get func fail"},
      {"a constant border",
       Down(kDsp, 5, ZOLVIC_BORDER_CONSTANT),
       CV_8U,
       {4, 3},
       CV_8U,
       -5,
       "ZolvicPyramidDownCdsp",
       "border type only support replicate and reflect 101"},
      {"a kernel of 3 up",
       Up(kDsp, 3),
       CV_16U,
       {14, 10},
       CV_16U,
       -5,
       "ZolvicPyramidUpCdsp",
       "kernal size only support 5"},
      {"an integral of impl 3",
       Integral(3),
       CV_8U,
       {7, 5},
       CV_32S,
       -5,
       "ZolvicIntegralImpl",
       "impl type error"},
      {"a U16 source",
       Integral(kNone),
       CV_16U,
       {7, 5},
       CV_32S,
       -5,
       "ZolvicIntegralNone",
       "bad mat param"},
      {"mode 0",
       Integral(kNeon, 0),
       CV_8U,
       {7, 5},
       CV_32S,
       -1,
       "ZolvicIntegralNeon",
       "get func fail"},
      {"one column more",
       Integral(kNone),
       CV_8U,
       {8, 5},
       CV_32S,
       -1,
       "ZolvicIntegralNone",
       "Integral sum u8 C impl"},
      {"one row more",
       Integral(kNeon),
       CV_8U,
       {7, 6},
       CV_32S,
       -1,
       "ZolvicIntegralNeon",
       "Integral sum u8 C impl"},
      {"three channels",
       Integral(kDsp),
       CV_8UC3,
       {7, 5},
       CV_32SC3,
       -5,
       "IntegralCdsp",
       "channel should be 1"},
      {"mode 0", Integral(kDsp, 0), CV_8U, {7, 5}, CV_32S, -1, "IntegralCdsp", "get func fail"},
      {"one row more", Integral(kDsp), CV_8U, {7, 6}, CV_32S, -5, "IntegralCdsp", "bad mat param"},
      {"one column fewer",
       Integral(kDsp),
       CV_8U,
       {6, 5},
       CV_32S,
       -5,
       "IntegralCdsp",
       "bad mat param"},
  };
  for (const Case& c : cases) {
    // The other rows still run where there is no OpenCL.
    if (c.on_gpu && !OpenClRuns()) continue;
    const int src_type = c.src_type, dst_type = c.dst_type;
    TestMat src(RandomMat({7, 5}, src_type), 0, Memory::kIon),
        dst(c.dst_size, dst_type, 0, Memory::kIon);
    // The destination of an integral holds unsigned sums.
    if (CV_MAT_DEPTH(dst_type) == CV_32S) dst.get()->elem_type = ZOLVIC_MAT_U32;
    const stand_in::LogCapture quiet;  // The integral kernels log their refusals.
    // A fresh collector for each row keeps one row's reports out of the next comparison.
    Reports reports;
    EXPECT_EQ(c.call(src.get(), dst.get()), c.status) << c.what;
    // The down step's size is refused without a text.
    ExpectReported(
        reports, c.info ? ExpectedReports{{c.status, c.func, c.info}} : ExpectedReports{}, c.what);
    EXPECT_TRUE(dst.untouched()) << c.what;
  }
  Reports reports;
  // With null matrices the dispatcher refuses by itself, so the report carries its name and not
  // that of the portable back end.
  EXPECT_EQ(ZolvicPyramidDownImpl(nullptr, nullptr, kReflect, 5, ZOLVIC_IMPL_NONE, nullptr, {}),
            ZOLVIC_ERR_NULL_PTR);
  ExpectReported(reports, {{-4, "ZolvicPyramidDownImpl", "null ptr"}});
}

// The accelerated steps on their own: null operands, and a second channel that their one-channel
// kernels would read as pixels of the row. The GPU steps down also refuse a destination within
// the source, which their kernel would overwrite while it still reads it.
TEST_F(PyramidReportsTest, AcceleratedStepsRefuseWhatTheirKernelsCannotRead) {
  const cv::Mat pixels = RandomMat({7, 5}, CV_8U);
  TestMat src(pixels, 0, Memory::kIon), half({4, 3}, CV_8U, 0, Memory::kIon);
  TestMat doubled({14, 10}, CV_8U, 0, Memory::kIon);
  TestMat two(RandomMat({7, 5}, CV_8UC2), 0, Memory::kIon),
      two_half({4, 3}, CV_8UC2, 0, Memory::kIon);
  // The crop has the 4 x 3 size and the type that a step down wants, which leaves the shared
  // memory as the one reason to refuse it. It is declared after `src`, so it is released first.
  const MatPtr inside(ZolvicCropMat(src.get(), 0, {0, 0}, {4, 3}));
  ASSERT_TRUE(inside);
  const ReportCase cases[] = {
      {"a GPU step down without a source",
       [&] { return ZolvicPyramidDownOpencl(nullptr, half.get(), kReflect, 5, 0, nullptr); }, -4,
       "ZolvicPyramidDownOpencl", "null ptr"},
      {"a GPU step up without a destination",
       [&] { return ZolvicPyramidUpOpencl(src.get(), nullptr, kReflect, 5, 0, nullptr); }, -4,
       "ZolvicPyramidUpOpencl", "null ptr"},
      {"a DSP step down without a destination",
       [&] { return ZolvicPyramidDownCdsp(src.get(), nullptr, kReflect, 5, {}); }, -4,
       "ZolvicPyramidDownCdsp", "null ptr"},
      {"a DSP step up without a source",
       [&] { return ZolvicPyramidUpCdsp(nullptr, doubled.get(), kReflect, 5, {}); }, -4,
       "ZolvicPyramidUpCdsp", "null ptr"},
      {"two channels down on the GPU",
       [&] { return ZolvicPyramidDownOpencl(two.get(), two_half.get(), kReflect, 5, 0, nullptr); },
       -1, "ZolvicPyramidDownOpencl", "only support single channel!\n"},
      {"two channels down on the DSP",
       [&] { return ZolvicPyramidDownCdsp(two.get(), two_half.get(), kReflect, 5, {}); }, -1,
       "ZolvicPyramidDownCdsp", "only support single channel!\n"},
      {"a GPU step down into its own source",
       [&] { return ZolvicPyramidDownOpencl(src.get(), inside.get(), kReflect, 5, 0, nullptr); },
       -5, "ZolvicPyramidDownOpencl", "bad mat param"},
  };
  ExpectReports(cases);
  // `inside` has no untouched check of its own; a write through it would show up here as a change
  // in the source.
  EXPECT_TRUE(MatsNear(src.cv(), pixels));
  EXPECT_TRUE(half.untouched());
  EXPECT_TRUE(two_half.untouched());
  // No refusal may leave a buffer registered with the DSP.
  EXPECT_EQ(stand_in::RegisteredDspBuffers(), 0);
}

// A GPU step reports its run's steps under the run's name; a DSP step registers before it looks
// its function up.
TEST_F(PyramidReportsTest, AcceleratedStepsReportTheirRunsInOrder) {
  // The sizes and the single channel are right, so the step gets as far as looking up a function
  // for CV_16S, and that is what fails.
  TestMat s16(RandomMat({7, 5}, CV_16S), 0, Memory::kIon), half({4, 3}, CV_16S, 0, Memory::kIon);
  {
    Reports reports;
    EXPECT_EQ(
        ZolvicPyramidDownImpl(s16.get(), half.get(), kReflect, 5, ZOLVIC_IMPL_CDSP, nullptr, {}),
        -1);
    ExpectReported(reports, {{-1, "ZolvicPyramidDownCdsp", "get func fail"}});
    // The buffers were registered before the lookup failed, so a count of zero shows that the
    // failing path released them again.
    EXPECT_EQ(stand_in::RegisteredDspBuffers(), 0);
  }
  // A plain return, not GTEST_SKIP, because the DSP half above has already been checked and should
  // count as a pass.
  if (!OpenClRuns()) return;
  // Only the source lies on the heap, so it is the operand that cannot become a GPU buffer.
  TestMat heap(RandomMat({7, 5}, CV_8U)), down({4, 3}, CV_8U, 0, Memory::kIon);
  TestMat up({14, 10}, CV_8U, 0, Memory::kIon);
  Reports reports;
  EXPECT_EQ(
      ZolvicPyramidDownImpl(heap.get(), down.get(), kReflect, 5, ZOLVIC_IMPL_OPENCL, nullptr, {}),
      -1);
  // One failure is reported at each level as it travels up: the buffer, the kernel run, the
  // function for this type and size, then the step.
  ExpectReported(reports, {{-1, "ZolvicInitClBuffer", "only support ion mem"},
                           {-1, "PyramidDown5x5U8C1ClKernelRun", "ZolvicInitClBuf fail"},
                           {-1, "PyramidDown5x5OpenclU8C1", "kernels run error"},
                           {-1, "ZolvicPyramidDownOpencl", "pyramid down the mat"}});
  // A local size that cannot be had: the size function, then the run, name the failure.
  TestMat ion(RandomMat({7, 5}, CV_8U), 0, Memory::kIon);
  // An all-zero parameter holds no usable local size. The source is now ION memory, so the run
  // gets past its buffers and stops at the size.
  const ZolvicClLwsParam no_size = {};
  for (const auto& [step, dst, lws, run] :
       {std::tuple{&ZolvicPyramidDownImpl, down.get(), "PyramidDown5x5GetLws",
                   "PyramidDown5x5U8C1ClKernelRun"},
        {&ZolvicPyramidUpImpl, up.get(), "PyramidUp5x5GetLws", "PyramidUp5x5U8C1ClKernelRun"}}) {
    Reports sizes;
    EXPECT_EQ(step(ion.get(), dst, kReflect, 5, ZOLVIC_IMPL_OPENCL,
                   const_cast<ZolvicClLwsParam*>(&no_size), {}),
              -1);
    // Reports made below the size function are not pinned down here. The last four are kept: the
    // size function, the run, the function that started it and the step, of which the first three
    // are checked.
    std::vector<Report> got = sizes.All();
    // This has to be an assertion that ends the test, since `end() - 4` below is invalid on a
    // shorter list.
    ASSERT_GE(got.size(), 4u) << sizes.Describe();
    got.erase(got.begin(), got.end() - 4);
    EXPECT_EQ(got[0].func, lws);
    EXPECT_EQ(got[0].info, "ZolvicGetLwsWithParam fail");
    EXPECT_EQ(got[1].func, run);
    EXPECT_EQ(got[1].info, "SetKernelLocalWorkSize 8x1 fail");
    EXPECT_EQ(got[2].info, "kernels run error");
  }
  // Checked once after the loop, which covers both the heap source and the missing local size.
  EXPECT_TRUE(down.untouched());
  EXPECT_TRUE(up.untouched());
  Reports more;
  EXPECT_EQ(ZolvicPyramidUpImpl(heap.get(), up.get(), kReflect, 5, ZOLVIC_IMPL_OPENCL, nullptr, {}),
            -1);
  ExpectReported(more, {{-1, "ZolvicInitClBuffer", "only support ion mem"},
                        {-1, "PyramidUp5x5U8C1ClKernelRun", "ZolvicInitClBuf fail"},
                        {-1, "PyramidUp5x5OpenclU8C1", "kernels run error"},
                        {-1, "ZolvicPyramidUpOpencl", "pyramid up the mat"}});
}

// The stand-alone work sizes: a quarter of the smaller level's rows, and null arguments refused.
TEST_F(PyramidReportsTest, GpuWorkSizesCoverTheSmallerLevel) {
  if (!OpenClRuns()) GTEST_SKIP();
  // The width of 19 is no multiple of four, so it shows the rounding: 19 / 4 gives 5 work items
  // across, where rounding down would give 4 and cover just 16 columns. Each of the 12 rows has
  // its own item.
  TestMat level({19, 12}, CV_8U, 0, Memory::kIon);
  ZolvicClEngine* const engine = ZolvicGetClEngine();
  // An empty kernel is enough, as the global size is expected to follow from the level alone.
  const ZolvicClKernel kernel{};
  for (const auto& [global, name] : {std::pair{&PyramidDown5x5GetGws, "PyramidDown5x5GetGws"},
                                     {&PyramidUp5x5GetGws, "PyramidUp5x5GetGws"}}) {
    ZolvicClWorkSize size{};
    ASSERT_EQ(global(engine, &kernel, level.get(), &size), ZOLVIC_OK) << name;
    EXPECT_EQ(size.dim, 2u);
    EXPECT_EQ(size.size[0], 5u);
    EXPECT_EQ(size.size[1], 12u);
    Reports reports;
    // The size argument stays valid, so the missing level is what gets refused.
    EXPECT_EQ(global(engine, &kernel, nullptr, &size), -4) << name;
    ExpectReported(reports, {{-4, name, "null ptr"}});
  }
}

// Tuned, a GPU step runs under each candidate local size and still gives the portable values.
TEST_F(PyramidReportsTest, TunedGpuStepsGiveThePortableValues) {
  if (!OpenClRuns()) GTEST_SKIP();
  // 37 x 23 halves with rounding up to 19 x 12 and doubles to 74 x 46.
  TestMat src(RandomMat({37, 23}, CV_8U), 0, Memory::kIon);
  TestMat down({19, 12}, CV_8U, 0, Memory::kIon), up({74, 46}, CV_8U, 0, Memory::kIon);
  TestMat down_ref({19, 12}, CV_8U), up_ref({74, 46}, CV_8U);
  ASSERT_EQ(
      ZolvicPyramidDownImpl(src.get(), down_ref.get(), kReflect, 5, ZOLVIC_IMPL_NONE, nullptr, {}),
      ZOLVIC_OK);
  ASSERT_EQ(
      ZolvicPyramidUpImpl(src.get(), up_ref.get(), kReflect, 5, ZOLVIC_IMPL_NONE, nullptr, {}),
      ZOLVIC_OK);
  for (const auto& [step, dst] :
       {std::pair{&ZolvicPyramidDownOpencl, down.get()}, {&ZolvicPyramidUpOpencl, up.get()}}) {
    int runs = 0;
    // `step` and `dst` are structured bindings, which a lambda cannot capture by default before
    // C++20, so they are copied into captures of their own. The search calls this once for each
    // run it wants, passing the tuning parameter through to the step.
    TuningSearch search([&, step = step, dst = dst](ZolvicClTuneParam* param) {
      ++runs;
      return step(src.get(), dst, kReflect, 5, 1, param);
    });
    Reports reports;
    ASSERT_EQ(ZolvicClTuneKernel(&search.tune), ZOLVIC_OK) << reports.Describe();
    // More than two runs show that the search really tried several sizes, and a best size above
    // zero that it settled on one.
    EXPECT_GT(runs, 2);
    EXPECT_GT(search.tune.best_local_size.size[0], 0u);
  }
  // Compared after the search, when each destination holds what its last run wrote.
  EXPECT_TRUE(MatsNear(down.cv(), down_ref.cv()));
  EXPECT_TRUE(MatsNear(up.cv(), up_ref.cv()));
}

// A source without rows or columns passes the steps' own checks, and the border maker refuses it
// before anything is read or written.
TEST_F(PyramidReportsTest, CpuStepsLeaveAnEmptySourceToTheBorder) {
  const struct {
    const char* func;
    int impl;
    bool up;
  } steps[] = {{"ZolvicPyramidDownNone", ZOLVIC_IMPL_NONE, false},
               {"ZolvicPyramidDownNeon", ZOLVIC_IMPL_NEON, false},
               {"ZolvicPyramidUpNone", ZOLVIC_IMPL_NONE, true},
               {"ZolvicPyramidUpNeon", ZOLVIC_IMPL_NEON, true}};
  for (const auto& step : steps) {
    for (const bool no_columns : {true, false}) {
      TestMat src(RandomMat({7, 5}, CV_8U)), dst({14, 10}, CV_8U);
      // Copies of the headers, so that the sizes can be changed while `src` and `dst` keep their
      // true shapes. The copies still point at the same pixels, which lets `dst.untouched()` check
      // the whole 14 x 10 block.
      ZolvicMat in = *src.get(), out = *dst.get();
      (no_columns ? in.shape.img.w : in.shape.img.h) = 0;
      // The destination must match the emptied source or the size check would refuse it first.
      // Without columns it is 0 x 10 up and 0 x 3 down; without rows it is 14 x 0 up and 4 x 0
      // down.
      out.shape.img.w = no_columns ? 0 : step.up ? 14 : 4;
      out.shape.img.h = no_columns ? (step.up ? 10 : 3) : 0;
      Reports reports;
      const int status =
          step.up ? ZolvicPyramidUpImpl(&in, &out, kReflect, 5, step.impl, nullptr, {})
                  : ZolvicPyramidDownImpl(&in, &out, kReflect, 5, step.impl, nullptr, {});
      EXPECT_EQ(status, ZOLVIC_ERR_UNKNOWN) << step.func;
      // Looks for this one report among all of them, so reports from the border maker itself are
      // allowed beside it.
      EXPECT_TRUE(reports.Has(-1, step.func, "ZolvicMatMakeBorder fail...\n"))
          << reports.Describe();
      EXPECT_TRUE(dst.untouched()) << step.func;
    }
  }
}

// A step up writes each source row into two destination rows while later source rows are still to
// be read: a source that shares the destination's memory would be read after it was overwritten.
TEST_F(PyramidReportsTest, StepsUpRefuseASourceInTheirDestination) {
  for (const auto& [type, ksize] : {std::pair{CV_8U, 5}, {CV_16U, 3}, {CV_16U, 5}}) {
    TestMat dst({14, 10}, type);
    // The copied header keeps the destination's data pointer, and the 7 x 5 set below is exactly
    // half of 14 x 10. Sizes and types therefore fit, and the overlap is the one thing left to
    // refuse.
    ZolvicMat src = *dst.get();
    src.shape.img.w = 7;
    src.shape.img.h = 5;
    for (const auto& [impl, func] : {std::pair{ZOLVIC_IMPL_NONE, "ZolvicPyramidUpNone"},
                                     {ZOLVIC_IMPL_NEON, "ZolvicPyramidUpNeon"}}) {
      if (impl == ZOLVIC_IMPL_NEON && type == CV_16U && ksize == 5) continue;  // No such kernel.
      Reports reports;
      EXPECT_EQ(ZolvicPyramidUpImpl(&src, dst.get(), kReflect, ksize, impl, nullptr, {}),
                ZOLVIC_ERR_BAD_ARG)
          << func;
      ExpectReported(reports, {{-5, func, "bad mat param"}}, func);
      EXPECT_TRUE(dst.untouched()) << func;
    }
  }
}

// The CPU steps take their matrices by pointer and refuse a missing one first.
TEST_F(PyramidReportsTest, CpuStepsRefuseMissingMatrices) {
  TestMat mat({7, 5}, CV_8U);
  for (const auto& [step, name] : {std::pair{ZolvicPyramidDownNone, "ZolvicPyramidDownNone"},
                                   {ZolvicPyramidDownNeon, "ZolvicPyramidDownNeon"},
                                   {ZolvicPyramidUpNone, "ZolvicPyramidUpNone"},
                                   {ZolvicPyramidUpNeon, "ZolvicPyramidUpNeon"}}) {
    for (const bool source : {true, false}) {
      Reports reports;
      // Exactly one matrix is missing each time. The other is 7 x 5 on either side, and the status
      // must be the one for a null pointer.
      EXPECT_EQ(step(source ? nullptr : mat.get(), source ? mat.get() : nullptr, kReflect, 5, {}),
                ZOLVIC_ERR_NULL_PTR)
          << name;
      ExpectReported(reports, {{-4, name, "null ptr"}}, name);
    }
  }
}

// Behind its dispatcher the sizes always fit; alone, the kernel refuses them before it writes.
TEST_F(PyramidReportsTest, SixteenBitStepUpChecksItsSizesAgain) {
  // 13 columns are one short of twice 7, while the rows fit.
  TestMat src(RandomMat({7, 5}, CV_16U)), narrow({13, 10}, CV_16U), fitting({14, 10}, CV_16U);
  Reports reports;
  EXPECT_EQ(PyramidUpKernal5NoneU16C1(src.get(), narrow.get()), ZOLVIC_ERR_BAD_ARG);
  ExpectReported(reports, {{-5, "PyramidUpKernal5NoneU16C1",
                            "pryUp5x5 only support Dst H W equal twice of Src H W"}});
  EXPECT_TRUE(narrow.untouched());
  // The same source with a fitting destination must succeed and write, which shows that the
  // refusal above came from the size.
  EXPECT_EQ(PyramidUpKernal5NoneU16C1(src.get(), fitting.get()), ZOLVIC_OK);
  EXPECT_FALSE(fitting.untouched());
}

// The bordered copy of every step down and of the 8-bit steps up of five taps lies in the source's
// memory, and the NEON kernels' row buffers in the memory manager's default kind, ION: with the
// first ION block refused, a copy of an ION source fails, and a heap source takes its copy from the
// heap and then fails on NEON at the row buffer.
TEST_F(PyramidReportsTest, TemporariesLieInTheMemoryTheirStepsName) {
  TestMat ion(RandomMat({7, 5}, CV_8U), 0, Memory::kIon);
  // Placed on the heap explicitly, since the source's memory decides where the bordered copy goes.
  // Its pixel values do not matter, as this test compares statuses and reports.
  const MatPtr heap_mat =
      CreateMat({7, 5}, 1, ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST | ZOLVIC_MAT_MEM_HEAP);
  ASSERT_NE(heap_mat, nullptr);
  ZolvicMat* const heap = heap_mat.get();
  ZolvicMat* const ion_src = ion.get();
  TestMat down({4, 3}, CV_8U, 0, Memory::kIon), up({14, 10}, CV_8U, 0, Memory::kIon);
  TestMat ion16(RandomMat({7, 5}, CV_16U), 0, Memory::kIon);
  TestMat up16({14, 10}, CV_16U, 0, Memory::kIon);
  ZolvicMat* const ion16_src = ion16.get();
  // The two reports that every refused ION block starts with. `then` puts them in front of what
  // the callers add.
  const ExpectedReports no_block = {{-3, "UtilsAllocIonMemBlock", "ion_alloc_fd fail"},
                                    {-3, "ZolvicAllocInternal", "no mem"}};
  const auto then = [&](ExpectedReports more) {
    ExpectedReports all = no_block;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // What creating a matrix adds when its data cannot be had, before the step reports that its copy
  // failed.
  const ExpectedReports no_copy = {{-3, "MatInitData", "no mem"},
                                   {-1, "ZolvicCreateMat", "init mat data fail"}};
  using Call = std::function<int(ZolvicMat*, ZolvicMat*)>;
  // The status tells which temporary was refused: -3 when the bordered copy fails in the step
  // itself, -1 when the row buffer fails inside the NEON kernel and the step passes on a general
  // failure. Status 0 with no reports means that the call never asked for ION memory: the portable
  // steps on a heap source, and the portable 16-bit step up, which makes no copy.
  for (const auto& [what, call, src, dst, status, expected] :
       {std::tuple<const char*, Call, ZolvicMat*, TestMat*, int, ExpectedReports>{
            "portable down, ION source", Down(ZOLVIC_IMPL_NONE), ion_src, &down, -3,
            then({no_copy[0],
                  no_copy[1],
                  {-3, "ZolvicPyramidDownNone", "ZolvicCreateMat fail...\n"}})},
        {"NEON down, ION source", Down(ZOLVIC_IMPL_NEON), ion_src, &down, -3,
         then(
             {no_copy[0], no_copy[1], {-3, "ZolvicPyramidDownNeon", "ZolvicCreateMat fail...\n"}})},
        {"portable down, heap source", Down(ZOLVIC_IMPL_NONE), heap, &down, 0, {}},
        {"NEON down, heap source", Down(ZOLVIC_IMPL_NEON), heap, &down, -1,
         then({{-3, "PyramidDownKernal5NeonU8C1", "ZolvicAllocate fail...\n"},
               {-1, "ZolvicPyramidDownNeon", "pyramid down the mat"}})},
        {"portable up, ION source", Up(ZOLVIC_IMPL_NONE), ion_src, &up, -3,
         then({no_copy[0], no_copy[1], {-3, "ZolvicPyramidUpNone", "ZolvicCreateMat fail...\n"}})},
        {"NEON up, ION source", Up(ZOLVIC_IMPL_NEON), ion_src, &up, -3,
         then({no_copy[0], no_copy[1], {-3, "ZolvicPyramidUpNeon", "ZolvicCreateMat fail...\n"}})},
        {"portable up, heap source", Up(ZOLVIC_IMPL_NONE), heap, &up, 0, {}},
        // NEON copies a 16-bit source too, before it finds no kernel; the portable kernel reads it.
        {"NEON up, 16-bit ION source", Up(ZOLVIC_IMPL_NEON), ion16_src, &up16, -3,
         then({no_copy[0], no_copy[1], {-3, "ZolvicPyramidUpNeon", "ZolvicCreateMat fail...\n"}})},
        {"portable up, 16-bit ION source", Up(ZOLVIC_IMPL_NONE), ion16_src, &up16, 0, {}},
        {"NEON up, heap source", Up(ZOLVIC_IMPL_NEON), heap, &up, -1,
         then({{-3, "PyramidUpKernal5NeonU8C1", "ZolvicAllocate fail...\n"},
               {-1, "ZolvicPyramidUpNeon", "pyramid up the mat"}})}}) {
    FaultGuard faults;
    // Set after all matrices exist; otherwise the refused block would be one of theirs and not the
    // step's. The guard is made anew for each row, so each call meets the fault at its own first
    // ION request.
    faults.FailIonAllocation(1);
    Reports reports;
    EXPECT_EQ(call(src, dst->get()), status) << what;
    ExpectReported(reports, expected, what);
  }
}

// On odd widths that fill the last vector step, where a buffer as wide as the bordered copy leaves
// no lane after it: the last block the NEON steps ask for is their row buffer, one bordered row of
// sums down and two up.
TEST_F(PyramidReportsTest, NeonRowBuffersAreAsWideAsTheBorderedCopy) {
  // `bytes` is the size of a sum times the bordered width, times the rows held. Down on 8 bits: 15
  // + 2 * 2 = 19 sums of 2 bytes, 38. Down on 16 bits with three taps: 7 + 2 * 1 = 9 sums of 4
  // bytes, 36. Up on 8 bits: 15 + 2 * 1 = 17 sums of 2 bytes in two rows, 68.
  const struct {
    const char* what;
    std::function<int(ZolvicMat*, ZolvicMat*)> call;
    int type;
    cv::Size src_size, dst_size;
    uint64_t bytes;
  } cases[] = {
      {"down, 8 bits", Down(ZOLVIC_IMPL_NEON), CV_8U, {15, 4}, {8, 2}, 2 * 19},
      {"down, 16 bits", Down(ZOLVIC_IMPL_NEON, 3), CV_16U, {7, 3}, {4, 2}, 4 * 9},
      {"up, 8 bits", Up(ZOLVIC_IMPL_NEON), CV_8U, {15, 4}, {30, 8}, 2 * 2 * 17},
  };
  for (const auto& c : cases) {
    TestMat src(RandomMat(c.src_size, c.type)), dst(c.dst_size, c.type);
    // The matrices are made before this, so the list holds just what the step asks for.
    const std::vector<uint64_t> sizes = SizesAskedFor([&] {
      EXPECT_EQ(c.call(src.get(), dst.get()), ZOLVIC_OK) << c.what;
      return 0;
    });
    // Ends the test on an empty list, as `back()` needs at least one element. The bordered copy is
    // asked for before the row buffer, which is why the last size is the one compared.
    ASSERT_FALSE(sizes.empty()) << c.what;
    EXPECT_EQ(sizes.back(), c.bytes) << c.what;
  }
}

}  // namespace
}  // namespace zolvic
