#include "basic/runtime/opencl/cl_run.h"

#include <adreno/adreno_stand_in.h>
#include <cstring>
#include <utility>

#include "basic/runtime/opencl/svm.h"
#include "support/back_ends.h"
#include "support/faults.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

using testing::ElementsAre;
using Sizes = std::array<size_t, 3>;

// The global size is rounded up to whole groups, so items can lie outside the matrix. The test
// against width and height keeps those from writing. ADDEND comes from the defines that the
// variant puts in front.
constexpr char kSource[] = R"(
kernel void Add(global const uchar* src, global uchar* dst, int src_pitch, int dst_pitch,
                int width, int height) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x < width && y < height) dst[y * dst_pitch + x] = src[y * src_pitch + x] + ADDEND;
})";
const ZolvicClKernelDesc kAdd = {"add", ClVariant("#define ADDEND 1\n", kSource), "Add"};

int AddOne(const ZolvicMat& src, const ZolvicMat& dst, ZolvicSize local = {8, 8}, int tune = 0,
           void* tune_param = nullptr) {
  // The run stands for a back end's, and reports as the test's own.
  ClRun run(tune, tune_param, {__LINE__, "TestBody", __FILE__});
  // The arguments after the local size follow the kernel's parameter list in order. The launch
  // gives no status here; a failure in it comes out of the finish.
  run.Launch(kAdd, dst.size(), local, run.Read(src), run.Write(dst), src.pitch, dst.pitch,
             dst.width(), dst.height());
  return run.Finish();
}

// Reads the settings first and changes one, so the rest of the simulated GPU stays as it was.
void LimitWorkGroups(size_t items) {
  stand_in::Gpu gpu = stand_in::GetGpu();
  gpu.work_group_size = items;
  stand_in::SetGpu(gpu);
}

using ClRunTest = GpuEngineTest;

// The rows hold their names in arrays, in the order that the back ends' tables fill; a name that
// does not fit does not compile. A variant's text is its defines and then the program's.
TEST(ClRowsTest, HoldNamesInArraysInTheirOrder) {
  using Desc = ZolvicClKernelDesc;
  using Sobel = ZolvicClKernelDescSobel;
  using Opt = ZolvicClKernelDescOpt;
  // Rows are filled by position, so a changed array size or member order would alter what an
  // existing row means. The checks on offsets below pin the order for the same reason.
  EXPECT_EQ(std::tuple(sizeof(Desc::program), sizeof(Desc::kernel), sizeof(Sobel::program),
                       sizeof(Sobel::kernel), sizeof(Opt::program), sizeof(Opt::options),
                       sizeof(Opt::kernel)),
            std::tuple(32U, 32U, 64U, 64U, 32U, 1024U, 32U));
  EXPECT_LT(offsetof(Desc, program), offsetof(Desc, source));
  EXPECT_LT(offsetof(Desc, source), offsetof(Desc, kernel));
  EXPECT_LT(offsetof(Desc, kernel), offsetof(Desc, build_mode));
  EXPECT_LT(offsetof(Desc, build_mode), offsetof(Desc, profiling));
  EXPECT_LT(offsetof(Sobel, kernel_size), offsetof(Sobel, program));
  EXPECT_LT(offsetof(Sobel, source), offsetof(Sobel, kernel));
  EXPECT_LT(offsetof(Opt, source), offsetof(Opt, options));
  EXPECT_LT(offsetof(Opt, options), offsetof(Opt, kernel));
  EXPECT_LT(offsetof(Opt, profiling), offsetof(Opt, get_gws));

  // Its 31 characters and the terminator fill the 32 bytes exactly. Members left out of the row
  // take their defaults, a cached build and profiling on.
  constexpr Desc kLongest = {"a_name_of_thirty_one_characters", "", "Kernel"};
  EXPECT_STREQ(kLongest.program, "a_name_of_thirty_one_characters");
  EXPECT_EQ(std::tuple(kLongest.build_mode, kLongest.profiling),
            std::tuple(uint32_t{ZOLVIC_CL_BUILD_CACHED}, 1U));
  EXPECT_STREQ(kAdd.source, (std::string("#define ADDEND 1\n") + kSource).c_str());
}

// The default rows of a local size are the work-group limit's share of `width` items: under a
// limit below the width that is none, which the run refuses before the driver sees it.
TEST_F(ClRunTest, DefaultRowsAreTheLimitsShareOfTheWidth) {
  ZolvicClEngine* const engine = ZolvicGetClEngine();
  const ZolvicClProgramDesc program = {kAdd.program, kAdd.source};
  ZolvicClKernel kernel{};
  std::strcpy(kernel.name, kAdd.kernel);
  ASSERT_EQ(ZolvicInitClKernel(engine, &program, &kernel), ZOLVIC_OK);
  ZolvicClWorkSize local{};
  // 256 / 32 gives 8 rows, and 16 / 32 gives 0. The failing limit has to come last, because the
  // run below uses the local size that this loop leaves behind.
  for (const auto& [limit, rows] : {std::pair<size_t, size_t>{256, 8}, {16, 0}}) {
    LimitWorkGroups(limit);
    ASSERT_EQ(RowsOfLocalSize(engine, &kernel, &local, 0, nullptr, 32), ZOLVIC_OK);
    EXPECT_THAT(local.size, ElementsAre(32, rows, 0)) << limit;
  }
  // No arguments are set, as the run has to stop at the check of the local size.
  const ClKernelArgs args;
  ZolvicClWorkSize global{2, {64, 1, 0}};
  ZolvicClEvent event{};
  const Reports reports;
  EXPECT_EQ(ZolvicRunClKernel(engine, &kernel, &args, &global, &local, nullptr, &event),
            ZOLVIC_ERR_UNKNOWN);
  ExpectReported(reports, {{ZOLVIC_ERR_BAD_ARG, "CheckKernelLocalSize", "local work size is 0"},
                           {ZOLVIC_ERR_UNKNOWN, "ZolvicRunClKernel", "CheckKernelLocalSize fail"}});
  // A refused run leaves no valid event for the caller to wait on.
  EXPECT_EQ(event.valid, 0u);
  ZolvicUnitClKernel(engine, &kernel);
}

// A given local size reaches the driver as it stands: one beyond the kernel's work-group limit
// fails the run, reported, and nothing is launched. A filled dimension takes what the other leaves.
TEST_F(ClRunTest, HandsLocalSizesOnAndRoundsGlobalOnes) {
  const MatPtr src = CreateMat({1000, 30}, 1, ZOLVIC_MAT_U8);
  const MatPtr dst = CreateMat({1000, 30}, 1, ZOLVIC_MAT_U8);
  LimitWorkGroups(256);
  const struct {
    ZolvicSize wanted;
    Sizes local, global;
  } cases[] = {
      {{16, 4}, {16, 4}, {1008, 32}},          {{32, kFillGroup}, {32, 8}, {1024, 32}},
      {{kFillGroup, 2}, {128, 2}, {1024, 30}}, {{16, 16}, {16, 16}, {1008, 32}},
      {{256, 1}, {256, 1}, {1024, 30}},        {{kFillGroup, kFillGroup}, {1, 256}, {1000, 256}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(AddOne(*src, *dst, c.wanted), ZOLVIC_OK);
    EXPECT_EQ(stand_in::LastClLaunch().local, c.local);
    EXPECT_EQ(stand_in::LastClLaunch().global, c.global);
  }
  // Both the product and a single side can break the limit: 32 * 32 is 1024, and 257 * 1 is just
  // one too many. A side of 512 leaves no share for the filled one.
  for (const ZolvicSize beyond : std::initializer_list<ZolvicSize>{
           {32, 32}, {257, 1}, {1024, 1}, {512, kFillGroup}, {kFillGroup, 512}}) {
    const int launches = stand_in::ClCallCount("clEnqueueNDRangeKernel");
    const Reports reports;
    EXPECT_EQ(AddOne(*src, *dst, beyond), ZOLVIC_ERR_UNKNOWN) << beyond.w << "x" << beyond.h;
    EXPECT_TRUE(reports.Has(ZOLVIC_ERR_BAD_ARG, "CheckKernelLocalSize",
                            "local work size is bigger than max"))
        << reports.Describe();
    EXPECT_EQ(stand_in::ClCallCount("clEnqueueNDRangeKernel"), launches);
  }

  // Each row has one thing wrong: a group above the limit of 256, a zero or negative side, a
  // second number other than 2, or a first number of 24 where the others have 20.
  ZolvicClLwsParam refused[] = {{20, 2, 257, 1, 0}, {20, 2, 0, 4, 0}, {20, 2, -1, -1, 0},
                                {20, 3, 2, 2, 2},   {20, 1, 2, 2, 0}, {24, 2, 2, 2, 0}};
  for (ZolvicClLwsParam& param : refused) {
    EXPECT_EQ(AddOne(*src, *dst, {}, 0, &param), ZOLVIC_ERR_UNKNOWN) << &param - refused;
  }

  // PoCL refuses the uneven groups that this model would run.
  ZolvicGetClEngine()->device.gpu_type = ZOLVIC_CL_GPU_ADRENO_650;
  // The status is left unchecked because the driver may refuse uneven groups. The recorded launch
  // is what counts: on this model 1000 x 30 stays as it is instead of becoming 1008 x 32.
  AddOne(*src, *dst, {16, 4});
  EXPECT_EQ(stand_in::LastClLaunch().global, (Sizes{1000, 30}));
}

TEST_F(ClRunTest, TakesCropsOfOneBlock) {
  for (const uint32_t memory : {ZOLVIC_MAT_MEM_DEFAULT, ZOLVIC_MAT_MEM_CL}) {
    const MatPtr whole = CreateMat({100, 10}, 1, ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST | memory);
    // Source and target lie in the same allocation at different offsets, so a launch that ignored
    // an offset would read or write the wrong pixels.
    const ZolvicMat top = MatWindow(*whole, {3, 1}, {10, 4});
    const ZolvicMat corner = MatWindow(*whole, {90, 6}, {10, 4});
    AsCv(top) = 7;
    ASSERT_EQ(AddOne(top, corner), ZOLVIC_OK);
    // 10 * 4 = 40 pixels, each 7 + 1 = 8.
    EXPECT_EQ(cv::sum(AsCv(corner))[0], 8 * 40);

    ZolvicClMem mem{};
    const uint32_t flags = CL_MEM_READ_ONLY;
    ASSERT_EQ(ZolvicInitClBuffer(ZolvicGetClEngine(), &corner, &mem, &flags), ZOLVIC_OK);
    // The corner starts at 6 * 100 + 90 = 690. Three pitches and a last row of 10 pixels, 310
    // bytes, end at 1000, while four full pitches would end at 1090.
    EXPECT_LE(690 + mem.buffer_bytes, whole->mem_info.size);
    ZolvicUnitClBuffer(ZolvicGetClEngine(), &mem);
  }
}

TEST_F(ClRunTest, GivesSvmBackWhicheverCallFails) {
  // Values stay at or below 200, so adding one cannot wrap around in a byte.
  const cv::Mat input = RandomMat({9, 5}, CV_8U, 0, 200);
  TestMat src(input, 1, Memory::kSvm), dst(input.size(), CV_8U, 2, Memory::kSvm);
  ASSERT_EQ(AddOne(*src.get(), *dst.get()), ZOLVIC_OK);
  // Counted after a first good run, so objects that a run keeps for reuse belong to the baseline
  // and only real leaks change the number.
  const int live = stand_in::LiveClObjects();

  for (const char* function :
       {"clCreateBuffer", "clEnqueueSVMUnmap", "clCreateKernel", "clSetKernelArg",
        "clGetKernelWorkGroupInfo", "clEnqueueNDRangeKernel", "clWaitForEvents"}) {
    int failures = 0;
    // A run may call a function fewer than three times, and then the fault is never reached and
    // the run succeeds. So one failure per function is enough, but the clean-up is checked after
    // each attempt.
    for (int nth = 1; nth <= 3; ++nth) {
      FaultGuard faults;
      faults.FailClCall(nth, function);
      failures += AddOne(*src.get(), *dst.get()) == ZOLVIC_ERR_UNKNOWN;
      // Comes before the checks, so that they cannot meet the fault themselves.
      faults.Disarm();
      EXPECT_EQ(stand_in::LiveClObjects(), live) << function;
      // Between runs the memory has to be mapped for the host, also after a failure, or the test
      // could not touch its pixels.
      EXPECT_EQ(UtilsGetClMemStatus(src->data), ZOLVIC_CL_MEM_MAP) << function;
      EXPECT_EQ(UtilsGetClMemStatus(dst->data), ZOLVIC_CL_MEM_MAP) << function;
    }
    EXPECT_GT(failures, 0) << function;
  }
  // Clears the earlier result, so that the comparison can only pass on pixels written by the run
  // that follows.
  dst.cv() = 0;
  ASSERT_EQ(AddOne(*src.get(), *dst.get()), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(dst.cv(), input + 1));
  // The run has already mapped the memory again, so mapping it a second time is refused.
  EXPECT_EQ(ZolvicClMapSvmMem(ZolvicGetClEngine(), src->data, 1, ZOLVIC_CL_TRACK_ON, nullptr),
            ZOLVIC_ERR_BAD_OP);
}

TEST_F(ClRunTest, FailsForHeapMemoryAndWithoutAnEngine) {
  const MatPtr heap = CreateScratchMat({4, 4}, 1, ZOLVIC_MAT_U8);
  const MatPtr ion = CreateMat({4, 4}, 1, ZOLVIC_MAT_U8);
  EXPECT_EQ(AddOne(*heap, *ion), ZOLVIC_ERR_UNKNOWN);
  // The engine goes only after the heap case, which would otherwise fail for want of an engine and
  // prove nothing about heap memory.
  ZolvicUnitBasicClEngine();
  EXPECT_EQ(AddOne(*ion, *ion), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(CheckTuneMode(kAdd, 1), ZOLVIC_ERR_BAD_OP);
}

// The driver refuses to enqueue no items, so a launch with nothing to do enqueues nothing and
// succeeds: a matting without unknown pixels, say, must not fail.
TEST_F(ClRunTest, LaunchesNothingForAnEmptyGlobalSize) {
  const MatPtr mat = CreateMat({8, 4}, 1, ZOLVIC_MAT_U8);
  const int enqueued = stand_in::ClCallCount("clEnqueueNDRangeKernel");
  // Either side being 0 makes the launch empty, so both are tried.
  for (const ZolvicSize global : {ZolvicSize{0, 4}, ZolvicSize{8, 0}}) {
    const Reports reports;
    ClRun run;
    run.Launch(kAdd, global, {8, 8}, run.Read(*mat), run.Write(*mat), mat->pitch, mat->pitch,
               mat->width(), mat->height());
    EXPECT_EQ(run.Finish(), ZOLVIC_OK);
    ExpectReported(reports, {});
  }
  EXPECT_EQ(stand_in::ClCallCount("clEnqueueNDRangeKernel"), enqueued);

  ZolvicClEngine* engine = ZolvicGetClEngine();
  ZolvicClKernel kernel{};
  // The kernel is looked up by this name, so it has to be filled in before the kernel is set up.
  std::snprintf(kernel.name, sizeof kernel.name, "%s", kAdd.kernel);
  const ZolvicClProgramDesc program{kAdd.program, kAdd.source, nullptr, kAdd.build_mode};
  ASSERT_EQ(ZolvicInitClKernel(engine, &program, &kernel), ZOLVIC_OK);
  const ClKernelArgs args;
  ZolvicClWorkSize global{2, {0, 4, 0}};
  ZolvicClEvent event{};
  const Reports reports;
  // The function below the run object does not skip empty sizes: it passes them to the driver and
  // reports the refusal. The skipping is thus the run object's work.
  EXPECT_EQ(ZolvicRunClKernel(engine, &kernel, &args, &global, nullptr, nullptr, &event),
            ZOLVIC_ERR_UNKNOWN);
  ExpectReported(reports, {{-1, "ZolvicRunClKernel", "clEnqueueNDRangeKernel fail"}});
  EXPECT_EQ(event.valid, 0U);
  ZolvicUnitClKernel(engine, &kernel);
}

// Runs the kernel, but gives each run a time of the test's choosing.
struct Search {
  Search() {
    tune.size = sizeof tune;
    tune.runs = 3;
    tune.warmup_runs = 1;
    // The callback captures nothing and finds its object through this pointer, so a Search must
    // stay where it was built; a copy would still call the first one.
    tune.user = this;
    tune.min_local_size = tune.tune_local_size = {2, {1, 2}};
    tune.run = [](ZolvicClTuneParam* param) { return static_cast<Search*>(param->user)->Run(); };
  }

  int Run() {
    ZOLVIC_TRY(AddOne(*mat, *mat, {}, 1, &tune));
    const Sizes local = stand_in::LastClLaunch().local;
    // Relies on three runs for each candidate with the first as warm-up, as set in the
    // constructor; runs 0, 3, 6 and so on are the warm-ups. Each candidate is thus noted once.
    const bool warm_up = runs++ % 3 == 0;
    if (warm_up) tried.push_back(local);
    // Set after the launch, to replace any time measured there. Groups of 8 items get the best
    // time, 1, and the others 2. A warm-up gets 100, which would spoil a result that counted it.
    tune.last_time = warm_up ? 100 : local[0] * local[1] == 8 ? 1 : 2;
    return ZOLVIC_OK;
  }

  MatPtr mat = CreateMat({12, 8}, 1, ZOLVIC_MAT_U8);
  ZolvicClTuneParam tune{};
  std::vector<Sizes> tried;
  int runs = 0;
};

TEST_F(ClRunTest, TuningKeepsTheFirstOfTheFastestSizes) {
  LimitWorkGroups(16);
  Search search;
  ASSERT_EQ(ZolvicClTuneKernel(&search.tune), ZOLVIC_OK);
  // The second side doubles from 2 until it no longer fits, then starts again at 2 while the first
  // side doubles. After 4 x 4 comes no 4 x 8, since 32 items exceed the limit of 16.
  EXPECT_THAT(search.tried, ElementsAre(Sizes{1, 2}, Sizes{1, 4}, Sizes{1, 8}, Sizes{2, 2},
                                        Sizes{2, 4}, Sizes{2, 8}, Sizes{4, 2}, Sizes{4, 4}));
  // 1 x 8, 2 x 4 and 4 x 2 all take time 1, and the one tried first is kept.
  EXPECT_THAT(search.tune.best_local_size.size, ElementsAre(1, 8, 0));
  EXPECT_EQ(search.tune.best_time, 1);

  // A round whose runs never look for a candidate ends the search at once, whatever the record
  // held as the next one, rather than trying that.
  Search stalled;
  stalled.tune.run = [](ZolvicClTuneParam* param) -> int {
    ++static_cast<Search*>(param->user)->runs;
    return ZOLVIC_OK;
  };
  stalled.tune.state = 1;
  stalled.tune.next_local_size = {2, {7, 7}};
  {
    Reports reports;
    EXPECT_EQ(ZolvicClTuneKernel(&stalled.tune), ZOLVIC_ERR_UNKNOWN);
    ExpectReported(reports, {{-1, "ZolvicClTuneKernel", "invalid tune size"}});
  }
  // One round of three runs, and the search is over.
  EXPECT_EQ(stalled.runs, 3);
  EXPECT_THAT(stalled.tune.tune_local_size.size, ElementsAre(1, 2, 0));

  Search zero_restart, all_warm_up, untimed;
  // A restart value of 0 would lead to an empty group.
  zero_restart.tune.min_local_size.size[1] = 0;
  // With three warm-ups in three runs, no run is left to be timed.
  all_warm_up.tune.warmup_runs = 3;
  EXPECT_EQ(ZolvicClTuneKernel(&zero_restart.tune), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(ZolvicClTuneKernel(&all_warm_up.tune), ZOLVIC_ERR_UNKNOWN);
  // Without profiling the search is refused, even though these runs supply their own times. The
  // setting belongs to the shared engine, so it is changed after the other two searches.
  ZolvicGetClEngine()->profiling = 0;
  EXPECT_EQ(ZolvicClTuneKernel(&untimed.tune), ZOLVIC_ERR_UNKNOWN);
}

}  // namespace
}  // namespace zolvic
