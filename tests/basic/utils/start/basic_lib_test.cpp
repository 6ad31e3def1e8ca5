/*
 * Starts and stops the whole library and checks which services are up afterwards, using BigPool()
 * as the sign that they are. Starts are counted for the process, failed ones included, so a test
 * has to balance its starts with stops or the next test would begin with a library already counted
 * as started. The fixture supplies the parameters, and tests that need a GPU or DSP switch them on
 * in copies. Failures are provoked underneath the library and judged by status and reports.
 */
#include <adreno/adreno_stand_in.h>
#include <ion/ion_stand_in.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "basic/utils/bands.h"
#include "basic/utils/file.h"
#include "basic/utils/log.h"
#include "basic/utils/memory.h"
#include "basic/utils/version.h"
#include "support/engine.h"
#include "support/faults.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

class BasicLibTest : public testing::Test {
 protected:
  BasicLibTest() {
    // The parameter holds a bare pointer into the directory's text, and copies of param_ share it,
    // so dir_ has to outlive them.
    param_.cache_dir = dir_.path().c_str();
    param_.worker_pool_on = 1;
    param_.worker_threads = 2;
  }

  const stand_in::LogCapture log_;
  const TempDir dir_;
  ZolvicBasicLibParam param_{};
};

TEST_F(BasicLibTest, OnlyTheLastStopStops) {
  ASSERT_EQ(ZolvicBasicLibInit(&param_), ZOLVIC_OK);
  // A repeated start is only counted and does not need its parameter; the same null on a first
  // start gives -4.
  ASSERT_EQ(ZolvicBasicLibInit(nullptr), ZOLVIC_OK);
  EXPECT_THAT(ZolvicGetBasicLibVersion(),
              testing::MatchesRegex("zolvic_basic_android_arm64_release_qcom_sm8250_sm8350_"
                                    "1\\.0\\.0\\.[0-9a-f]{7}_[0-9]{14}"));
  int calls = 0;
  ZolvicSetUnitCallback([](void* counter) { ++*static_cast<int*>(counter); }, &calls);
  ZolvicBasicLibUnit();
  // Two starts less one stop leave a count of one: pool and cache directory stay, and the callback
  // has not run.
  EXPECT_TRUE(BigPool() && calls == 0 && ZolvicGetCacheDir() == dir_.path());
  ZolvicBasicLibUnit();
  EXPECT_TRUE(!BigPool() && calls == 1);
  EXPECT_THAT(ZolvicGetCacheDir(), testing::EndsWith("/data/vendor/camera"));
  // The callback points at the local `calls`, so it is cleared before that goes out of scope.
  ZolvicSetUnitCallback(nullptr, nullptr);
}

TEST_F(BasicLibTest, AFailedStartCountsUntilItIsStopped) {
  FaultGuard faults;
  faults.RefuseIonDevice();
  EXPECT_EQ(ZolvicBasicLibInit(&param_), ZOLVIC_ERR_UNKNOWN);
  faults.Disarm();
  EXPECT_EQ(ZolvicBasicLibInit(&param_), ZOLVIC_OK);
  // The second start only raised the count to two, so it returned OK although no service came up.
  EXPECT_FALSE(BigPool());
  // Three stops for two starts: the extra one returns OK and must not take the count below zero,
  // or the next start would not be a first one.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ZolvicBasicLibUnit(), ZOLVIC_OK);
  EXPECT_EQ(ZolvicBasicLibInit(&param_), ZOLVIC_OK);
  EXPECT_TRUE(BigPool());
  ZolvicBasicLibUnit();
}

// Each failed start passes on the report of the service that failed, and counts until it is
// stopped.
TEST_F(BasicLibTest, AFailedStartRefusesWithTheTextsOfItsTable) {
  ZolvicBasicLibParam with_gpu = param_, with_dsp = param_;
  with_gpu.opencl_on = 1;
  with_dsp.cdsp_on = with_dsp.cdsp_unsigned_pd = 1;
  // Workers pin themselves as they start, and may report while the later steps run.
  with_gpu.worker_pool_on = with_dsp.worker_pool_on = 0;
  const struct {
    const char* what;
    std::function<void(FaultGuard&)> arm;
    const ZolvicBasicLibParam* param;
    int status;
    std::vector<Report> reports;  // Of these, only code, func and info count.
  } cases[] = {
      {"no parameter",
       [](FaultGuard&) {},
       nullptr,
       -4,
       {{-4, 0, "ZolvicBasicLibInit", "null ptr", 1}}},
      {"no ION device",
       [](FaultGuard& faults) { faults.RefuseIonDevice(); },
       &param_,
       -1,
       {{-6, 0, "UtilsInitIonDev", "ion_open fail", 1},
        {-1, 0, "UtilsMemInit", "UtilsInitIonDev fail", 0}}},
      {"no GPU",
       [](FaultGuard&) {
         stand_in::Gpu gpu;
         gpu.present = false;
         stand_in::SetGpu(gpu);
       },
       &with_gpu,
       -1,
       {{-1, 0, "ZolvicInitClPlatform", "clGetPlatformIDs fail", 1},
        {-1, 0, "ZolvicInitClEngine", "init platform fail", 0},
        {-1, 0, "BasicInitClEngine", "ZolvicInitClEngine fail", 0}}},
      {"an unsigned domain refused",
       [](FaultGuard& faults) { faults.RefuseDsp(); },
       &with_dsp,
       -1,
       {{-4, 0, "BasicCdspHostInit", "cdsp unsigned pd signer fail", 1}}},
  };
  for (const auto& c : cases) {
    {
      FaultGuard faults;
      c.arm(faults);
      Reports reports;
      EXPECT_EQ(ZolvicBasicLibInit(c.param), c.status) << c.what;
      ExpectedReports expected;
      for (const Report& r : c.reports)
        expected.emplace_back(r.code, r.func.c_str(), r.info.c_str());
      ExpectReported(reports, expected, c.what);
    }
    // The GPU was changed through stand_in::SetGpu and not through the guard, so it is put back by
    // hand before the next case.
    stand_in::SetGpu(stand_in::Gpu{});
    EXPECT_EQ(ZolvicBasicLibInit(&param_), ZOLVIC_OK) << c.what;  // Only counted.
    // One stop for the failed start and one for the counted one, so that the next case makes a
    // first start again.
    ZolvicBasicLibUnit();
    ZolvicBasicLibUnit();
  }
  Reports reports;
  EXPECT_EQ(ZolvicGetTime(nullptr), ZOLVIC_ERR_NULL_PTR);
  ExpectReported(reports, {{-4, "ZolvicGetTime", "null ptr"}});
}

// Only the count is locked: while the first start works, a start on another thread counts and
// returns 0 at once, before the services are ready.
TEST_F(BasicLibTest, AStartWhileTheFirstWorksReturnsAtOnce) {
  using namespace std::chrono_literals;
  std::promise<void> opening, go_on;
  const std::shared_future<void> released = go_on.get_future().share();
  stand_in::HoldNextIonOpen([&] {
    opening.set_value();
    released.wait();
  });
  std::thread first([&] { EXPECT_EQ(ZolvicBasicLibInit(&param_), ZOLVIC_OK); });
  // An ASSERT would return here with `first` still joinable, and destroying a joinable std::thread
  // ends the process.
  EXPECT_EQ(opening.get_future().wait_for(10s), std::future_status::ready);
  auto second = std::async(std::launch::async, [&] { return ZolvicBasicLibInit(&param_); });
  // The first start is still held in the ION open, so a second that waited for it would time out
  // here.
  EXPECT_EQ(second.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(BigPool());
  // This has to come before the join, since the first start cannot finish until it is released.
  go_on.set_value();
  first.join();
  EXPECT_EQ(second.get(), ZOLVIC_OK);
  EXPECT_TRUE(BigPool());
  ZolvicBasicLibUnit();
  EXPECT_TRUE(BigPool());
  ZolvicBasicLibUnit();
  EXPECT_FALSE(BigPool());
  EXPECT_THAT(log_.Text(), testing::Not(testing::HasSubstr("* memory leak")));
}

}  // namespace
}  // namespace zolvic
