#include "preview/pipeline/thread_ctrl.h"

#include "basic/utils/cpu.h"
#include "preview/pipeline/pipeline_common.h"

namespace zolvic {

void ServeJobs(stThreadCtrl& ctrl, FunctionRef<void()> job) {
  ZolvicSetCpuAffinity(ZOLVIC_AFFINITY_BIG);
  std::unique_lock lock(ctrl.mutex);
  while (true) {
    ctrl.done = true;
    ctrl.cond.notify_all();
    ctrl.cond.wait(lock, [&] { return ctrl.go || !ctrl.running; });
    if (!ctrl.running) return;

    const int status = Guarded([&] { return job(), ZOLVIC_OK; });
    if (status != ZOLVIC_OK) LOG_ERROR_HERE(kProcTag, "%s\n", ZolvicGetErrorString(status));
    ctrl.go = false;
  }
}

int PreviewInitThread(stThreadCtrl* ctrl_in, void* (*body)(void*), void* arg) {
  stThreadCtrl& ctrl = *ctrl_in;
  std::unique_lock lock(ctrl.mutex);
  ctrl.running = true;
  bool started = true;
  try {
    ctrl.tid = std::thread(body, arg);
  } catch (...) {
    started = false;
  }
  if (!started) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kProcTag,
                      "Create Thread Failed for pEngine at Line %d of %s !\n");
  }
  ctrl.cond.wait(lock, [&] { return ctrl.done.load(); });
  return ZOLVIC_OK;
}

int PreviewDestroyThread(stThreadCtrl* ctrl_in) {
  stThreadCtrl& ctrl = *ctrl_in;
  if (!ctrl.tid.joinable()) return ZOLVIC_OK;
  {
    const std::lock_guard lock(ctrl.mutex);
    ctrl.running = false;
  }
  ctrl.cond.notify_all();
  try {
    ctrl.tid.join();
  } catch (const std::system_error& error) {
    LOG_ERROR_HERE(kProcTag, "Distroy thread fail at Line %d of %s ! \n", __LINE__, __FILE__);
    return error.code().value();
  }
  return ZOLVIC_OK;
}

HandOff::HandOff(stThreadCtrl& ctrl) : ctrl_(ctrl), lock_(ctrl.mutex) {
  ctrl_.cond.wait(lock_, [&] { return !ctrl_.go || !ctrl_.running; });
}

void HandOff::Start() {
  ctrl_.done = false;
  ctrl_.go = true;
  lock_.unlock();
  ctrl_.cond.notify_all();
}

}  // namespace zolvic
