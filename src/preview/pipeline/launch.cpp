// The life of an engine, from Launch to Destroy.

#include <chrono>

#include "algos/bokeh/core/bokeh.h"
#include "basic/runtime/opencl/engine.h"
#include "basic/utils/start/basic_lib.h"
#include "basic/utils/version.h"
#include "preview/pipeline/call_gate.h"
#include "preview/pipeline/engine.h"

namespace zolvic {
namespace {

// So long may Destroy wait for a Proc call that has not returned.
constexpr std::chrono::milliseconds kLongestProcWait{50};

int StartBasicLib(bool accel) {
  ZolvicBasicLibParam param{};
  param.log_level = ZOLVIC_LOG_INFO;
  param.worker_pool_on = 1;
  param.worker_threads = 1;
  if (accel) {
    param.opencl_on = 1;
    param.cl_profiling = 1;
    param.gpu_clk = 3;
    std::snprintf(param.cl_name, sizeof param.cl_name, "zolvic_bokeh_capture_basic");
    param.cdsp_on = 1;
  }
  return ZolvicBasicLibInit(&param);
}

void StopLibraries(ZolvicBokehHandle* bokeh) {
  ZolvicBokehUnit(&bokeh);
  ZolvicBasicLibUnit();
}

// Starts both libraries for the configuration *accel names. Null when either fails; the engine
// library's start then counts, and the caller stops both.
ZolvicBokehHandle* InitPreviewZolvicLib(bool* accel_in) {
  const bool accel = *accel_in;
  int status = StartBasicLib(accel);
  ZolvicBokehHandle* bokeh = nullptr;
  if (status == ZOLVIC_OK) {
    if (const char* version = ZolvicGetBasicLibVersion()) {
      LOG_INFO(kLaunchTag, "zolvic basic lib : version(%s)\n", version);
    }
    const ZolvicBokehInitParam param = {
        1, accel ? ZOLVIC_BOKEH_TARGET_QCOM_SM8250 : ZOLVIC_BOKEH_TARGET_NONE, 0};
    bokeh = ZolvicBokehInit(&param, &status);
  }
  if (!bokeh) {
    LOG_ERROR_HERE(kLaunchTag, "error(%d) error_str(%s)\n", status, ZolvicGetErrorString(status));
  } else if (const char* version = ZolvicBokehGetVer(bokeh)) {
    LOG_INFO(kLaunchTag, "zolvic bokeh lib : version(%s)\n", version);
  }
  return bokeh;
}

struct EngineDeleter {
  void operator()(stPreviewEngine* engine) const { FreeEngine(engine); }
};
using EnginePtr = std::unique_ptr<stPreviewEngine, EngineDeleter>;

void LogVersions() {
  PreviewVersion();
  PreviewVersion_CalibAndRectify();
  PreviewVersion_StereoDepth();
  PreviewVersion_BokehEffect();
}

// Each start is attempted whatever became of the one before.
int StartThreads(stPreviewEngine& engine) {
  const int main = PreviewInitThread(&engine.mainThread, ThreadMainProcess, &engine);
  const int depth = PreviewInitThread(&engine.depthJob.ctrl, ThreadDepthProcess, &engine.depthJob);
  const int bokeh = PreviewInitThread(&engine.bokehJob.ctrl, ThreadBokehProcess, &engine.bokehJob);
  return main != ZOLVIC_OK ? main : depth != ZOLVIC_OK ? depth : bokeh;
}

}  // namespace

void FreeEngine(stPreviewEngine* engine) {
  // Neither worker takes a job from here on, also one that the main thread hands over while the
  // depth thread stops. Whoever waits to hand one over is woken to see it: a worker that stops
  // without its job tells nobody, and the main thread would wait on while it holds the depth
  // thread's mutex, which stopping the depth thread takes.
  for (stThreadCtrl* ctrl : {&engine->depthJob.ctrl, &engine->bokehJob.ctrl}) {
    if (ctrl->tid == 0) continue;  // Never started; its mutex may not even be initialised.
    {
      const std::lock_guard lock(ctrl->mutex);
      ctrl->running = false;
    }
    ctrl->cond.notify_all();
  }
  PreviewDestroyThread(&engine->depthJob.ctrl);
  PreviewDestroyThread(&engine->bokehJob.ctrl);
  PreviewDestroyThread(&engine->mainThread);
  ReleaseStages(*engine);

  // The engine's images must go before the memory manager does.
  ZolvicBokehHandle* bokeh = engine->bokehLib;
  delete engine;
  if (bokeh) StopLibraries(bokeh);
}

}  // namespace zolvic

using namespace zolvic;

void PreviewVersion() {
  LOG_ERROR_HERE("DUZ_Preview_Vers", "PreviewBokeh version = %s \n", PreviewBokehVersionString());
}

int ZOLVIC_PreviewBokeh_Launch(void** handle, const tag_LaunchParam& param) {
  if (!handle) return ZOLVIC_ERR_BAD_ARG;
  EnginePtr engine(new (std::nothrow) stPreviewEngine());
  if (!engine) {
    return STAGE_FAIL(ZOLVIC_ERR_NO_MEM, kProcTag,
                      "Memory Allocation Failed for pEngine at Line %d of %s !\n");
  }

  bool accel = true;
  engine->bokehLib = InitPreviewZolvicLib(&accel);
  if (!engine->bokehLib) {
    StopLibraries(nullptr);
    accel = false;
    engine->bokehLib = InitPreviewZolvicLib(&accel);
  }
  engine->accel = accel;
  if (!engine->bokehLib) {
    LOG_ERROR_HERE(kProcTag, "InitPreviewZolvicLib fail...\n");
    StopLibraries(nullptr);
    return ZOLVIC_ERR_UNKNOWN;
  }
  ZolvicSetLogLevel(ZOLVIC_LOG_INFO);
  LogVersions();

  *handle = nullptr;
  // What was set up goes before the failure is told.
  if (Guarded([&] { return ZOLVIC_PreviewMallocMomery(engine.get(), param); }) != ZOLVIC_OK) {
    engine.reset();
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kProcTag,
                      "Memory Allocation Failed for pEngine at Line %d of %s !\n");
  }
  engine->idle = true;
  stPreviewEngine& started = *engine;
  *handle = engine.release();
  if (StartThreads(started) != ZOLVIC_OK) {
    ZOLVIC_PreviewBokeh_Destroy(handle);
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kProcTag,
                      "Create Thread Failed for pEngine at Line %d of %s !\n");
  }
  return ZOLVIC_OK;
}

int ZOLVIC_PreviewBokeh_Destroy(void** handle) {
  if (!handle) return ZOLVIC_ERR_BAD_ARG;
  stPreviewEngine* engine = TakeForDestroy(handle);
  if (!engine) return ZOLVIC_ERR_BAD_ARG;
  // A courtesy to a host whose last Proc call is still returning; the header allows none.
  if (WaitOrHandOver(*engine, kLongestProcWait)) {
    FreeEngine(engine);
  } else {
    LOG_ERROR_HERE(kProcTag, "a Proc call still runs after %d ms: it frees the engine as it ends\n",
                   static_cast<int>(kLongestProcWait.count()));
  }
  return ZOLVIC_OK;
}
