#include "basic/runtime/opencl/engine.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "basic/runtime/opencl/device.h"
#include "basic/runtime/opencl/program.h"
#include "basic/runtime/opencl/svm.h"
#include "basic/utils/version.h"

namespace zolvic {
namespace {

ZolvicClEngine* g_engine = nullptr;

// Into a zeroed field. `text` may be an array of `limit` characters without a terminator.
template <size_t kSize>
void CopyText(char (&field)[kSize], const char* text, size_t limit = 64) {
  std::memcpy(field, text, strnlen(text, std::min(limit, kSize - 1)));
}

// Reports under the name of the engine's start, which calls it.
int StartEngine(ZolvicClEngine* engine, CallSite site = {}) {
  ZOLVIC_TRY(CheckStep(ZolvicInitClPlatform(engine), "init platform fail", site));
  ZOLVIC_TRY(CheckStep(ZolvicInitClDevice(engine), "init device fail", site));
  ZOLVIC_TRY(CheckStep(ZolvicInitClContext(engine), "init context fail", site));
  ZOLVIC_TRY(CheckStep(ZolvicInitClCmdQue(engine), "init cmd que fail", site));
  return CheckStep(ZolvicInitClProgram(engine), "init program fail", site);
}

}  // namespace

int BasicInitClEngine(const ZolvicClEngineParam* param) {
  if (!param) return FailNull();
  ZOLVIC_TRY(CheckNotInited(g_engine != nullptr));
  g_engine = ZolvicInitClEngine(param);
  if (!g_engine) return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicInitClEngine fail");
  UtilsSetSvmAllocator(&kEngineSvmAllocator);
  return ZOLVIC_OK;
}

int ZolvicUnitBasicClEngine() {
  UtilsSetSvmAllocator(nullptr);
  return ZolvicUnitClEngine(&g_engine);
}

ZolvicClEngine* ZolvicGetClEngine() { return g_engine; }

int ZolvicGetClImagePitchAlign() {
  return g_engine ? static_cast<int>(g_engine->device.image_pitch_align) : -1;
}

ZolvicClEngine* ZolvicInitClEngine(const ZolvicClEngineParam* param) {
  if (!param || !param->name || !param->bin_path || !param->version) {
    return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  }
  auto* engine = NewRecord<ZolvicClEngine>();
  if (!engine) return FailWithNull(ZOLVIC_ERR_NO_MEM, "no mem");
  engine->gpu_clk = param->gpu_clk;
  engine->profiling = param->profiling;
  CopyText(engine->name, param->name);
  CopyText(engine->bin_path, param->bin_path);
  CopyText(engine->version, param->version);
  if (!*param->version) CopyText(engine->version, ZolvicGetBasicLibVersion(), SIZE_MAX);

  if (StartEngine(engine) == ZOLVIC_OK) {
    ZolvicPrintClEngineInfo(engine);
  } else {
    ZolvicUnitClEngine(&engine);
  }
  return engine;
}

int ZolvicUnitClEngine(ZolvicClEngine** engine) {
  if (!engine || !*engine) return ZOLVIC_OK;
  ZolvicUnitClProgram(*engine);
  ZolvicUnitClCmdQue(*engine);
  ZolvicUnitClContext(*engine);
  ZolvicUnitClDevice(*engine);
  ZolvicUnitClPlatform(*engine);
  DeleteRecord(std::exchange(*engine, nullptr));
  return ZOLVIC_OK;
}

int ZolvicPrintClEngineInfo(const ZolvicClEngine* engine) {
  if (!engine) return FailNull();
  ZOLVIC_TRY(CheckStep(ZolvicPrintClPlatformInfo(engine), "ZolvicPrintClPlatformInfo fail"));
  return CheckStep(ZolvicPrintClDeviceInfo(engine), "ZolvicPrintClDeviceInfo fail");
}

int ZolvicGetClContextProperties(const ZolvicClEngine* engine, cl_context_properties* props,
                                 int count) {
  if (!engine || !props || count < 8) return FailNull();
  if (engine->gpu_clk < 1 || engine->gpu_clk > 3) return Fail(ZOLVIC_ERR_BAD_ARG, "gpu clk error");
  const cl_context_properties above_low = engine->gpu_clk - 1;  // The hints count downwards.
  const cl_context_properties list[] = {
      CL_CONTEXT_PLATFORM,
      reinterpret_cast<cl_context_properties>(engine->platform.id),
      CL_CONTEXT_PERF_HINT_QCOM,
      CL_PERF_HINT_LOW_QCOM - above_low,
      CL_CONTEXT_PRIORITY_HINT_QCOM,
      CL_PRIORITY_HINT_LOW_QCOM - above_low,
      0};
  std::copy(std::begin(list), std::end(list), props);
  return ZOLVIC_OK;
}

int ZolvicInitClContext(ZolvicClEngine* engine) {
  if (!engine) return FailNull();
  ZOLVIC_TRY(CheckNotInited(engine->context.inited));
  cl_context_properties props[16] = {};
  if (ZolvicGetClContextProperties(engine, props, 16) != ZOLVIC_OK) return ZOLVIC_ERR_UNKNOWN;
  cl_int error = CL_SUCCESS;
  cl_context context = clCreateContext(props, 1, &engine->device.id, nullptr, nullptr, &error);
  ZOLVIC_TRY(CheckCl(error, "clCreateContext fail"));
  engine->context = {1, context};
  return ZOLVIC_OK;
}

int ZolvicUnitClContext(ZolvicClEngine* engine) {
  if (engine && engine->context.inited) {
    clReleaseContext(std::exchange(engine->context, {}).context);
  }
  return ZOLVIC_OK;
}

int ZolvicInitClCmdQue(ZolvicClEngine* engine) {
  if (!engine) return FailNull();
  ZOLVIC_TRY(CheckNotInited(engine->queue.inited));
  const cl_queue_properties profiling = engine->profiling == 1 ? CL_QUEUE_PROFILING_ENABLE : 0;
  const cl_queue_properties props[] = {CL_QUEUE_PROPERTIES, profiling, 0};
  cl_int error = CL_SUCCESS;
  cl_command_queue queue =
      clCreateCommandQueueWithProperties(engine->context.context, engine->device.id, props, &error);
  ZOLVIC_TRY(CheckCl(error, "clCreateCommandQueue fail"));
  engine->queue = {1, queue};
  return ZOLVIC_OK;
}

int ZolvicUnitClCmdQue(ZolvicClEngine* engine) {
  if (engine && engine->queue.inited) clReleaseCommandQueue(std::exchange(engine->queue, {}).queue);
  return ZOLVIC_OK;
}

int ZolvicGetClContextInfo(const ZolvicClContext* context, uint32_t param_name, void* value,
                           uint32_t size) {
  if (!context || !value || size == 0) return FailNull();
  return CheckCl(clGetContextInfo(context->context, param_name, size, value, nullptr),
                 "clGetContextInfo fail");
}

int ZolvicGetClCmdQueInfo(const ZolvicClCmdQue* queue, uint32_t param_name, void* value,
                          uint32_t size) {
  if (!queue || !value || size == 0) return FailNull();
  return CheckCl(clGetCommandQueueInfo(queue->queue, param_name, size, value, nullptr),
                 "clGetCommandQueueInfo fail");
}

}  // namespace zolvic
