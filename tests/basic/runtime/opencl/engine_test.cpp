#include "basic/runtime/opencl/engine.h"

#include <adreno/adreno_stand_in.h>

#include <functional>

#include "basic/runtime/opencl/device.h"
#include "basic/utils/version.h"
#include "support/engine.h"
#include "support/faults.h"

namespace zolvic {
namespace {

using stand_in::Gpu;

constexpr ZolvicClEngineParam kParam = {2, 0, "test", "", ""};

// Takes the place of the engine that the fixture started.
class ClEngineTest : public EngineTest {
 protected:
  static int Restart(const std::function<void(Gpu&)>& change = [](Gpu&) {}) {
    const stand_in::LogCapture quiet;
    ZolvicUnitBasicClEngine();
    Gpu gpu;
    change(gpu);
    stand_in::SetGpu(gpu);
    return BasicInitClEngine(&kParam);
  }
};

TEST_F(ClEngineTest, RefusesAnythingButAFitAdreno) {
  const std::function<void(Gpu&)> changes[] = {
      [](Gpu& gpu) { gpu.present = false; },
      [](Gpu& gpu) { gpu.platform = "Portable Computing Language"; },
      [](Gpu& gpu) { gpu.version = "OpenCL 2.0 Mali"; },
      [](Gpu& gpu) { gpu.version = "OpenCL 1.2 Adreno(TM) 330"; },
      [](Gpu& gpu) { gpu.driver = "commit #1a2b changeid #I3c"; },
      [](Gpu& gpu) { gpu.driver = "changeid #I3c commit #1a2b "; },
      [](Gpu& gpu) { gpu.extensions.erase(0, gpu.extensions.find(' ')); },
      [](Gpu& gpu) { gpu.extensions.erase(gpu.extensions.rfind(' ')); },
  };
  for (const auto& change : changes) {
    EXPECT_EQ(Restart(change), ZOLVIC_ERR_UNKNOWN) << &change - changes;
    EXPECT_EQ(ZolvicGetClEngine(), nullptr);
    EXPECT_EQ(ZolvicGetClImagePitchAlign(), -1);
  }
}

TEST_F(ClEngineTest, RecordsTheDevicesFacts) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  ASSERT_EQ(Restart(), ZOLVIC_OK);
  const ZolvicClEngine* engine = ZolvicGetClEngine();
  EXPECT_STREQ(engine->version, ZolvicGetBasicLibVersion());
  EXPECT_STREQ(engine->device.device_string, "1a2b_I3c");
  EXPECT_EQ(engine->device.gpu_type, 1000U);
  EXPECT_EQ(engine->device.svm, 1U);
  EXPECT_FALSE(ZolvicClIsAdreno6xx(engine));
  cl_context_properties props[8] = {};
  ZolvicGetClContextProperties(engine, props, 8);
  EXPECT_THAT(props,
              testing::ElementsAre(0x1084, testing::_, 0x40C2, 0x40C4, 0x40C9, 0x40CB, 0, 0));
  cl_command_queue_properties queue = 1;
  ZolvicGetClCmdQueInfo(&engine->queue, CL_QUEUE_PROPERTIES, &queue, sizeof queue);
  EXPECT_EQ(queue, 0U);
  EXPECT_EQ(BasicInitClEngine(&kParam), ZOLVIC_ERR_BAD_OP);
  EXPECT_EQ(ZolvicGetClEngine(), engine);

  const auto odd_driver = [](Gpu& gpu) {
    gpu.version = "OpenCL 2.0 Adreno(TM) 650";
    gpu.driver = "commit #../up changeid #" + std::string(100, 'x') + " ";
    gpu.svm = 0;
  };
  ASSERT_EQ(Restart(odd_driver), ZOLVIC_OK);
  engine = ZolvicGetClEngine();
  // The commit is taken as it stands; each id keeps 31 characters.
  EXPECT_EQ(engine->device.device_string, "../up_" + std::string(31, 'x'));
  EXPECT_EQ(engine->device.gpu_type, 1103U);
  EXPECT_TRUE(ZolvicClIsAdreno6xx(engine));
  EXPECT_EQ(ZolvicAllocInternal(nullptr, AllocKind(ZOLVIC_MEM_CL), 0, 16), nullptr);
}

TEST_F(ClEngineTest, AFailedStartLeavesNothing) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  const int before = stand_in::ClCallCount();
  ASSERT_EQ(Restart(), ZOLVIC_OK);
  const int calls = stand_in::ClCallCount() - before;
  int failures = 0;
  for (int nth = 1; nth <= calls; ++nth) {
    FaultGuard faults;
    faults.FailClCall(nth);
    if (Restart() == ZOLVIC_OK) continue;  // Only a print failed.
    ++failures;
    EXPECT_EQ(stand_in::LiveClObjects(), 0) << nth;
  }
  EXPECT_GE(failures, 10);
}

}  // namespace
}  // namespace zolvic
