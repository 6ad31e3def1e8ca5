#include <adreno/adreno_stand_in.h>
#include <gmock/gmock.h>

#include <functional>
#include <string>

#include "basic/runtime/opencl/buffer.h"
#include "basic/runtime/opencl/engine.h"
#include "basic/runtime/opencl/kernel.h"
#include "basic/runtime/opencl/svm.h"
#include "basic/runtime/opencl/tuning.h"
#include "support/back_ends.h"
#include "support/faults.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

using testing::ElementsAreArray;

constexpr char kSource[] = R"(
kernel void Copy(global const uchar* src, global uchar* dst) {
  const int x = get_global_id(0);
  dst[x] = src[x];
})";
constexpr ZolvicClProgramDesc kProgram = {"copy_reports", kSource};
constexpr uint32_t kReadWrite = CL_MEM_READ_WRITE;

// What fails before any device is reached.
TEST_F(EngineTest, KernelLayerRefusesRecordsWithTheTextsOfItsTable) {
  ZolvicClEngine* const none = nullptr;
  ZolvicClEngine unstarted{};  // Never started, so that no device is needed.
  ZolvicClKernel kernel{};
  ZolvicClEvent event{};
  ZolvicClWorkSize size{2, {8, 8, 0}};
  ZolvicClLwsParam fixed{sizeof fixed, 2, 4, 4, 0};
  ZolvicClTuneParam tune{};
  tune.size = sizeof tune;
  const float times[3] = {};
  uint64_t room = 0;
  int byte = 0;
  const ReportCase cases[] = {
      {"no engine", [&] { return ZolvicInitClKernel(none, &kProgram, &kernel); }, -4,
       "ZolvicInitClKernel", "null ptr"},
      {"no engine", [&] { return ZolvicWaitClEvent(none, &event); }, -4, "ZolvicWaitClEvent",
       "null ptr"},
      {"no engine", [&] { return ZolvicClMapSvmMem(none, &byte, 1, 0, nullptr); }, -4,
       "ZolvicClMapSvmMem", "null ptr"},
      {"no engine", [&] { return ZolvicClUnmapSvmMem(none, &byte, 0, nullptr); }, -4,
       "ZolvicClUnmapSvmMem", "null ptr"},
      {"no engine", [&] { return ZolvicInitClSampler(none, nullptr, 0, 0, 0); }, -4,
       "ZolvicInitClSampler", "null ptr"},
      {"a kernel not inited",
       [&] { return ZolvicClGetKernelWorkGroupSize(&unstarted, &kernel, &room); }, -4,
       "ZolvicClGetKernelWorkGroupSize", "null ptr"},
      {"an event not valid", [&] { return ZolvicWaitClEvent(&unstarted, &event); }, -4,
       "ZolvicWaitClEvent", "null ptr"},
      {"a fixed size of another size word",
       [&] {
         fixed.size = 16;
         return ZolvicGetLwsWithParam(&kernel, &size, 0, &fixed);
       },
       -5, "ZolvicGetLwsWithParam", "param invalid"},
      {"a fixed size of one dimension",
       [&] {
         fixed = {sizeof fixed, 1, 4, 4, 0};
         return ZolvicGetLwsWithParam(&kernel, &size, 0, &fixed);
       },
       -5, "ZolvicGetLwsWithParam", "param invalid"},
      {"a fixed size with a zero",
       [&] {
         fixed = {sizeof fixed, 2, 4, 0, 0};
         return ZolvicGetLwsWithParam(&kernel, &size, 0, &fixed);
       },
       -5, "ZolvicGetLwsWithParam", "param invalid"},
      {"a candidate of four dimensions",
       [&] {
         tune.tune_local_size = {4, {1, 1, 1}};
         return ZolvicGetLwsWithParam(&kernel, &size, 1, &tune);
       },
       -5, "ZolvicGetLwsWithParam", "tune_param->tune_local_size.dim only suppose 2/3"},
      {"a tuning record of another size word",
       [&] {
         ZolvicClTuneParam wrong = tune;
         wrong.size = 180;
         return ZolvicUpdateTuneParam(&unstarted, &kernel, &size, &wrong, times);
       },
       -5, "ZolvicUpdateTuneParam", "param invalid"},
      {"no run",
       [&] {
         ZolvicClTuneParam unrunnable = tune;
         unrunnable.runs = 1;
         return ZolvicClTuneKernel(&unrunnable);
       },
       -4, "ZolvicClTuneKernel", "null ptr"},
      {"no runs",
       [&] {
         ZolvicClTuneParam idle = tune;
         idle.run = [](ZolvicClTuneParam*) -> int { return ZOLVIC_OK; };
         idle.tune_local_size = idle.min_local_size = {2, {1, 1, 0}};
         return ZolvicClTuneKernel(&idle);
       },
       -1, "ZolvicClTuneKernel", "tune run fail"},
  };
  ExpectReports(cases);
}

// A tuning record's candidate is handed out as it stands, a zero included: only a fixed size is
// checked for zeros here, and the run refuses a zero of either.
TEST_F(EngineTest, LocalSizeOfATuningRecordIsItsCandidate) {
  const ZolvicClKernel kernel{};
  ZolvicClTuneParam tune{};
  tune.size = sizeof tune;
  const struct {
    ZolvicClWorkSize candidate;
    ZolvicClWorkSize local;
  } cases[] = {
      {{2, {16, 4, 9}}, {2, {16, 4, 0}}},
      {{2, {8, 0, 0}}, {2, {8, 0, 0}}},
      {{3, {0, 8, 2}}, {3, {0, 8, 2}}},
  };
  for (const auto& c : cases) {
    tune.tune_local_size = c.candidate;
    ZolvicClWorkSize local{};
    EXPECT_EQ(ZolvicGetLwsWithParam(&kernel, &local, 1, &tune), ZOLVIC_OK);
    EXPECT_EQ(local.dim, c.local.dim);
    EXPECT_THAT(local.size, ElementsAreArray(c.local.size));
  }
}

// A kernel, its arguments, its sizes and its run, on the device.
TEST_F(GpuEngineTest, KernelLayerRefusesWithTheTextsOfItsTable) {
  ZolvicClEngine* const engine = ZolvicGetClEngine();
  const MatPtr mat = CreateMat({64, 1}, 1, ZOLVIC_MAT_U8);
  ZolvicClMem buffer{};
  ASSERT_EQ(ZolvicInitClBuffer(engine, mat.get(), &buffer, &kReadWrite), ZOLVIC_OK);
  ZolvicClKernel kernel{};
  std::strcpy(kernel.name, "Copy");
  ASSERT_EQ(ZolvicInitClKernel(engine, &kProgram, &kernel), ZOLVIC_OK);
  const ClKernelArgs args = {{sizeof(cl_mem), &buffer.buffer}, {sizeof(cl_mem), &buffer.buffer}};
  const ClKernelArgs none, wrong = {{1, &buffer.buffer}};
  ZolvicClWorkSize global{2, {64, 1, 0}}, local{2, {8, 1, 0}};
  ZolvicClEvent event{};
  uint8_t* const svm =
      static_cast<uint8_t*>(ZolvicAllocInternal(nullptr, AllocKind(ZOLVIC_MEM_CL), 0, 64));
  ASSERT_NE(svm, nullptr);
  ZolvicClSampler sampler{};
  ZolvicClTuneParam tune{};
  tune.size = sizeof tune;
  const float times[3] = {};

  const auto sizes = [&](ZolvicClWorkSize g, ZolvicClWorkSize l) {
    return CheckKernelLocalSize(engine, &kernel, &g, &l);
  };
  const auto faulty = [&](const char* function, std::function<int()> call) {
    return [=] {
      FaultGuard faults;
      faults.FailClCall(1, function);
      return call();
    };
  };
  const ReportCase cases[] = {
      {"an inited kernel", [&] { return ZolvicInitClKernel(engine, &kProgram, &kernel); }, -6,
       "ZolvicInitClKernel", "repeated initialization"},
      {"no such kernel",
       [&] {
         ZolvicClKernel other{};
         std::strcpy(other.name, "Nope");
         return ZolvicInitClKernel(engine, &kProgram, &other);
       },
       -1, "ZolvicInitClKernel", "clCreateKernel fail"},
      {"a program that does not build",
       faulty("clBuildProgram",
              [&] {
                const ZolvicClProgramDesc unbuilt = {"unbuilt_reports", kSource};
                ZolvicClKernel other{};
                std::strcpy(other.name, "Copy");
                const stand_in::LogCapture quiet;
                return ZolvicInitClKernel(engine, &unbuilt, &other);
              }),
       -1,
       "BuildClProgramFromSource",
       "clBuildProgram fail",
       0,
       {{-1, "BuildClProgram", "BuildClProgramFromSource fail"},
        {-1, "ZolvicGetClProgram", "BuildClProgram fail"},
        {-1, "ZolvicInitClKernel", "ZolvicGetClProgram fail"}}},
      {"no arguments", [&] { return ZolvicSetClKernelArg(engine, &kernel, &none); }, -1,
       "ZolvicSetClKernelArg", "arg list is empty"},
      {"an argument of one byte", [&] { return ZolvicSetClKernelArg(engine, &kernel, &wrong); }, -1,
       "ZolvicSetClKernelArg", "clSetKernelArg fail"},
      {"one dimension",
       [&] {
         return sizes({1, {64}}, local);
       },
       -5, "CheckKernelLocalSize", "global work size dim error"},
      {"local sizes of three dimensions",
       [&] {
         return sizes(global, {3, {8, 1, 1}});
       },
       -5, "CheckKernelLocalSize",
       "global work size and local work size have different dimensions"},
      {"a local size of 0",
       [&] {
         return sizes(global, {2, {8, 0, 0}});
       },
       -5, "CheckKernelLocalSize", "local work size is 0"},
      {"a group too large",
       [&] {
         return sizes(global, {2, {4096, 4096, 0}});
       },
       -5, "CheckKernelLocalSize", "local work size is bigger than max"},
      {"a work-group query that fails",
       faulty("clGetKernelWorkGroupInfo", [&] { return sizes(global, local); }),
       -1,
       "ZolvicClGetKernelWorkGroupSize",
       "clGetKernelWorkGroupInfo fail",
       0,
       {{-1, "CheckKernelLocalSize", "ZolvicClGetKernelWorkGroupSize fail"}}},
      PassedOnRefusal(
          "a run with a local size of 0",
          [&] {
            ZolvicClWorkSize g = global, l{2, {0, 1, 0}};
            return ZolvicRunClKernel(engine, &kernel, &args, &g, &l, nullptr, &event);
          },
          "CheckKernelLocalSize", "local work size is 0", "ZolvicRunClKernel",
          "CheckKernelLocalSize fail"),
      {"a run that is not queued",
       faulty("clEnqueueNDRangeKernel",
              [&] {
                ZolvicClWorkSize g = global;
                return ZolvicRunClKernel(engine, &kernel, &args, &g, &local, nullptr, &event);
              }),
       -1, "ZolvicRunClKernel", "clEnqueueNDRangeKernel fail"},
      {"an offset run that is not queued",
       faulty("clEnqueueNDRangeKernel",
              [&] {
                ZolvicClWorkSize g = global;
                const ZolvicClWorkSize offset{2, {0, 0, 0}};
                return ZolvicRunClKernelWithOffset(engine, &kernel, &args, &offset, &g, &local,
                                                   nullptr, &event);
              }),
       -1, "ZolvicRunClKernelWithOffset", "clEnqueueNDRangeKernel fail"},
      {"a wait that fails",
       [&] {
         ZolvicClWorkSize g = global;
         ZOLVIC_TRY(ZolvicSetClKernelArg(engine, &kernel, &args));
         ZOLVIC_TRY(ZolvicRunClKernel(engine, &kernel, &args, &g, &local, nullptr, &event));
         FaultGuard faults;
         faults.FailClCall(1, "clWaitForEvents");
         const int status = ZolvicWaitClEvent(engine, &event);
         faults.Disarm();
         ZolvicWaitClEvent(engine, &event);
         ZolvicReleaseClEvent(engine, &event);
         return status;
       },
       -1, "ZolvicWaitClEvent", "clWaitForEvents fail"},
      {"a candidate of one dimension",
       [&] {
         tune.tune_local_size = {1, {8}};
         return ZolvicUpdateTuneParam(engine, &kernel, &global, &tune, times);
       },
       -5, "ZolvicUpdateTuneParam", "size dim is error"},
      {"a work-group query that fails while tuning",
       faulty("clGetKernelWorkGroupInfo",
              [&] { return ZolvicUpdateTuneParam(engine, &kernel, &global, &tune, times); }),
       -1,
       "ZolvicClGetKernelWorkGroupSize",
       "clGetKernelWorkGroupInfo fail",
       0,
       {{-1, "ZolvicUpdateTuneParam", "ZolvicClGetKernelWorkGroupSize fail"}}},
      {"a map of a mapped block",
       [&] { return ZolvicClMapSvmMem(engine, svm, 64, ZOLVIC_CL_TRACK_ON, nullptr); }, -6,
       "ZolvicClMapSvmMem", "duplicate map cl mem"},
      {"an unmap that is not queued",
       faulty("clEnqueueSVMUnmap",
              [&] { return ZolvicClUnmapSvmMem(engine, svm, ZOLVIC_CL_TRACK_ON, nullptr); }),
       -1, "ZolvicClUnmapSvmMem", "clEnqueueSVMUnmap fail"},
      {"an unmap, then a second",
       [&] {
         ZOLVIC_TRY(ZolvicClUnmapSvmMem(engine, svm, ZOLVIC_CL_TRACK_ON, nullptr));
         return ZolvicClUnmapSvmMem(engine, svm, ZOLVIC_CL_TRACK_ON, nullptr);
       },
       -6, "ZolvicClUnmapSvmMem", "cl mem has not map"},
      {"a map that is not queued",
       faulty("clEnqueueSVMMap",
              [&] { return ZolvicClMapSvmMem(engine, svm, 64, ZOLVIC_CL_TRACK_ON, nullptr); }),
       -1, "ZolvicClMapSvmMem", "clEnqueueSVMMap fail"},
      {"a sampler not created",
       faulty("clCreateSamplerWithProperties",
              [&] { return ZolvicInitClSampler(engine, &sampler, 0, CL_ADDRESS_CLAMP, 0); }),
       -1, "ZolvicInitClSampler", "clCreateSamplerWithProperties fail"},
      // Unread stamps would pass for a run of some length.
      {"times that cannot be read",
       [&] {
         ZolvicClWorkSize g = global;
         ZOLVIC_TRY(ZolvicSetClKernelArg(engine, &kernel, &args));
         ZOLVIC_TRY(ZolvicRunClKernel(engine, &kernel, &args, &g, &local, nullptr, &event));
         ZolvicWaitClEvent(engine, &event);
         float read[3] = {};
         FaultGuard faults;
         faults.FailClCall(1, "clGetEventProfilingInfo");
         const int status = ZolvicGetClEventProfiling(engine, &kernel, &event, read, 0);
         faults.Disarm();
         ZolvicReleaseClEvent(engine, &event);
         return status;
       },
       -1, "ZolvicGetClEventProfiling", "clGetEventProfilingInfo fail"},
  };
  ExpectReports(cases);

  ZolvicClMapSvmMem(engine, svm, 64, ZOLVIC_CL_TRACK_ON, nullptr);
  ZolvicFreeInternal(nullptr, svm);
  ZolvicUnitClKernel(engine, &kernel);
  ZolvicUnitClBuffer(engine, &buffer);
}

}  // namespace
}  // namespace zolvic
