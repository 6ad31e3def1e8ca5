#include <adreno/adreno_stand_in.h>

#include <functional>
#include <vector>

#include "basic/runtime/opencl/device.h"
#include "basic/runtime/opencl/engine.h"
#include "support/engine.h"
#include "support/faults.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

using stand_in::Gpu;

constexpr ZolvicClEngineParam kParam = {2, 0, "test", "", ""};

void Drop(Gpu& gpu, const std::string& extension) {
  gpu.extensions.erase(gpu.extensions.find(extension), extension.size());
}

// Each refusal of the engine's start, with the reports from where it arises up to the start.
TEST_F(EngineTest, EngineStartRefusesWithTheTextsOfItsTable) {
  const char* const kStart = "ZolvicInitClEngine";
  const struct {
    const char* what;
    std::function<void(Gpu&)> change;
    std::vector<Report> reports;  // Of these, only code, func and info count.
    bool needs_driver = true;     // Whether the step that fails is reached only through one.
  } cases[] = {
      {"no platform",
       [](Gpu& gpu) { gpu.present = false; },
       {{-1, 0, "ZolvicInitClPlatform", "clGetPlatformIDs fail", 1},
        {-1, 0, kStart, "init platform fail", 0}},
       false},
      {"another vendor",
       [](Gpu& gpu) { gpu.platform = "Portable Computing Language"; },
       {{-5, 0, "InitClPlatformVendor", "invalid gpu vendor", 1},
        {-1, 0, "ZolvicInitClPlatform", "InitClPlatformVendor fail", 0},
        {-1, 0, kStart, "init platform fail", 0}}},
      {"not an Adreno",
       [](Gpu& gpu) { gpu.version = "OpenCL 2.0 Mali"; },
       {{-5, 0, "ZolvicInitClDeviceInfo", "invalid gpu device type", 1},
        {-1, 0, "ZolvicInitClDevice", "ZolvicInitClDeviceInfo fail", 0},
        {-1, 0, kStart, "init device fail", 0}}},
      {"OpenCL 1.2",
       [](Gpu& gpu) { gpu.version = "OpenCL 1.2 Adreno(TM) 330"; },
       {{-5, 0, "ZolvicInitClDeviceInfo", "invalid gpu device version", 1},
        {-1, 0, "ZolvicInitClDevice", "ZolvicInitClDeviceInfo fail", 0},
        {-1, 0, kStart, "init device fail", 0}}},
      {"no blank after the change id",
       [](Gpu& gpu) { gpu.driver = "commit #1a2b changeid #I3c"; },
       {{-5, 0, "ZolvicInitClDeviceInfo", "get device str fail", 1},
        {-1, 0, "ZolvicInitClDevice", "ZolvicInitClDeviceInfo fail", 0},
        {-1, 0, kStart, "init device fail", 0}}},
      {"the first extension missing",
       [](Gpu& gpu) { Drop(gpu, "cl_qcom_ext_host_ptr_iocoherent"); },
       {{-5, 0, "ZolvicCheckClDeviceExtensions", "unsupport cl_qcom_ext_host_ptr_iocoherent", 1},
        {-1, 0, "ZolvicInitClDevice", "ZolvicCheckClDeviceExtensions fail", 0},
        {-1, 0, kStart, "init device fail", 0}}},
      {"the last extension missing",
       [](Gpu& gpu) { Drop(gpu, "cl_khr_3d_image_writes"); },
       {{-5, 0, "ZolvicCheckClDeviceExtensions", "unsupport cl_khr_3d_image_writes", 1},
        {-1, 0, "ZolvicInitClDevice", "ZolvicCheckClDeviceExtensions fail", 0},
        {-1, 0, kStart, "init device fail", 0}}},
  };
  for (const auto& c : cases) {
    if (c.needs_driver && !OpenClRuns()) continue;
    ZolvicUnitBasicClEngine();
    Gpu gpu;
    c.change(gpu);
    stand_in::SetGpu(gpu);
    const stand_in::LogCapture quiet;
    Reports reports;
    EXPECT_EQ(BasicInitClEngine(&kParam), ZOLVIC_ERR_UNKNOWN) << c.what;
    ExpectedReports expected;
    for (const Report& r : c.reports) expected.emplace_back(r.code, r.func.c_str(), r.info.c_str());
    expected.emplace_back(-1, "BasicInitClEngine", "ZolvicInitClEngine fail");
    ExpectReported(reports, expected, c.what);
  }
}

TEST_F(EngineTest, EngineStepsRefuseWithTheTextsOfTheirTable) {
  ZolvicClEngine engine{};
  engine.gpu_clk = 2;
  cl_context_properties props[8] = {};
  int value = 0;
  const ReportCase cases[] = {
      {"a null engine", [] { return ZolvicPrintClEngineInfo(nullptr); }, -4,
       "ZolvicPrintClEngineInfo", "null ptr"},
      {"a null parameter", [] { return BasicInitClEngine(nullptr); }, -4, "BasicInitClEngine",
       "null ptr"},
      // Its texts are copied, so a null one would be read.
      {"a parameter without a name",
       [] {
         const ZolvicClEngineParam unnamed = {2, 0, nullptr, "", ""};
         return ZolvicInitClEngine(&unnamed) ? ZOLVIC_OK : ZOLVIC_ERR_NULL_PTR;
       },
       -4, "ZolvicInitClEngine", "null ptr"},
      {"no platform yet",
       [&] { return ZolvicPrintClEngineInfo(&engine); },
       -1,
       "ZolvicPrintClPlatformInfo",
       "platform not init",
       -6,
       {{-1, "ZolvicPrintClEngineInfo", "ZolvicPrintClPlatformInfo fail"}}},
      {"no platform yet", [&] { return ZolvicPrintClPlatformInfo(&engine); }, -6,
       "ZolvicPrintClPlatformInfo", "platform not init"},
      {"no device yet", [&] { return ZolvicPrintClDeviceInfo(&engine); }, -6,
       "ZolvicPrintClDeviceInfo", "device not init"},
      {"no extension text", [&] { return ZolvicCheckClDeviceExtensions(&engine); }, -4,
       "ZolvicCheckClDeviceExtensions", "extensions str is invalid"},
      {"seven properties", [&] { return ZolvicGetClContextProperties(&engine, props, 7); }, -4,
       "ZolvicGetClContextProperties", "null ptr"},
      {"clock 0",
       [&] {
         engine.gpu_clk = 0;
         return ZolvicGetClContextProperties(&engine, props, 8);
       },
       -5, "ZolvicGetClContextProperties", "gpu clk error"},
      {"clock 4, reaching the context",
       [&] {
         engine.gpu_clk = 4;
         return ZolvicInitClContext(&engine);
       },
       -1, "ZolvicGetClContextProperties", "gpu clk error", -5},
      {"an inited context",
       [&] {
         engine.context.inited = 1;
         return ZolvicInitClContext(&engine);
       },
       -6, "ZolvicInitClContext", "repeated initialization"},
      {"an inited queue",
       [&] {
         engine.queue.inited = 1;
         return ZolvicInitClCmdQue(&engine);
       },
       -6, "ZolvicInitClCmdQue", "repeated initialization"},
      {"no size", [&] { return ZolvicGetClDeviceInfo(&engine.device, 0, &value, 0); }, -4,
       "ZolvicGetClDeviceInfo", "null ptr"},
      {"no value", [&] { return ZolvicGetClPlatformInfo(&engine.platform, 0, nullptr, 4); }, -4,
       "ZolvicGetClPlatformInfo", "null ptr"},
      {"no context", [&] { return ZolvicGetClContextInfo(nullptr, 0, &value, 4); }, -4,
       "ZolvicGetClContextInfo", "null ptr"},
      {"no queue", [&] { return ZolvicGetClCmdQueInfo(nullptr, 0, &value, 4); }, -4,
       "ZolvicGetClCmdQueInfo", "null ptr"},
  };
  ExpectReports(cases, [&](const ReportCase&) {
    engine.gpu_clk = 2;
    engine.context.inited = engine.queue.inited = 0;
  });
  // Stopping what never started does nothing.
  const Reports reports;
  EXPECT_EQ(ZolvicUnitClCmdQue(&engine), ZOLVIC_OK);
  EXPECT_EQ(ZolvicUnitClContext(&engine), ZOLVIC_OK);
  ExpectReported(reports, {});
}

// The failures that only a working device can show.
TEST_F(EngineTest, EngineStartReportsAFailedCallOrASecondStart) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  {
    Reports reports;
    EXPECT_EQ(BasicInitClEngine(&kParam), ZOLVIC_ERR_BAD_OP);
    ExpectReported(reports, {{-6, "BasicInitClEngine", "repeated initialization"}});
  }
  const struct {
    const char* call;
    int nth;                      // Of the calls to `call` that the start makes.
    std::vector<Report> reports;  // Up to the engine's start; only code, func and info count.
  } cases[] = {
      {"clCreateContext",
       1,
       {{-1, 0, "ZolvicInitClContext", "clCreateContext fail", 1},
        {-1, 0, "ZolvicInitClEngine", "init context fail", 0}}},
      {"clCreateCommandQueueWithProperties",
       1,
       {{-1, 0, "ZolvicInitClCmdQue", "clCreateCommandQueue fail", 1},
        {-1, 0, "ZolvicInitClEngine", "init cmd que fail", 0}}},
      {"clGetDeviceIDs",
       1,
       {{-1, 0, "ZolvicInitClDevice", "clGetDeviceIDs fail", 1},
        {-1, 0, "ZolvicInitClEngine", "init device fail", 0}}},
      // After the pitch alignment, the cache line, the device version and the driver version.
      {"clGetDeviceInfo",
       5,
       {{-1, 0, "ZolvicInitClDeviceSvmType", "CL_DEVICE_SVM_CAPABILITIES fail", 1},
        {-1, 0, "ZolvicInitClDevice", "ZolvicInitClDeviceSvmType fail", 0},
        {-1, 0, "ZolvicInitClEngine", "init device fail", 0}}},
  };
  for (const auto& c : cases) {
    ZolvicUnitBasicClEngine();
    stand_in::SetGpu(Gpu{});
    const stand_in::LogCapture quiet;
    FaultGuard faults;
    faults.FailClCall(c.nth, c.call);
    Reports reports;
    EXPECT_EQ(BasicInitClEngine(&kParam), ZOLVIC_ERR_UNKNOWN) << c.call;
    ExpectedReports expected;
    for (const Report& r : c.reports) expected.emplace_back(r.code, r.func.c_str(), r.info.c_str());
    expected.emplace_back(-1, "BasicInitClEngine", "ZolvicInitClEngine fail");
    ExpectReported(reports, expected, c.call);
  }
}

}  // namespace
}  // namespace zolvic
