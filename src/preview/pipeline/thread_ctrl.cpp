#include "preview/pipeline/thread_ctrl.h"

#include <pthread.h>

#include <cerrno>
#include <csignal>

#include "basic/utils/cpu.h"
#include "preview/pipeline/pipeline_common.h"

namespace zolvic {

void ServeJobs(stThreadCtrl& ctrl, FunctionRef<void()> job) {
  ZolvicSetCpuAffinity(ZOLVIC_AFFINITY_BIG);
  std::unique_lock lock(ctrl.mutex);
  while (ctrl.running) {
    // The signal tells a starter, and a sender that waits for the last job, that this one waits.
    while (!ctrl.go) {
      ctrl.cond.notify_all();
      ctrl.cond.wait(lock);
    }
    if (!ctrl.running) {
      ctrl.go = false;
      break;
    }
    const int status = Guarded([&] { return job(), ZOLVIC_OK; });
    if (status != ZOLVIC_OK) LOG_ERROR_HERE(kProcTag, "%s\n", ZolvicGetErrorString(status));
    ctrl.done = true;
    ctrl.go = false;
  }
}

int PreviewInitThread(stThreadCtrl* ctrl_in, void* (*body)(void*), void* arg) {
  stThreadCtrl& ctrl = *ctrl_in;
  ctrl.running = true;
  ctrl.done = false;
  ctrl.go = false;
  std::unique_lock lock(ctrl.mutex);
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
  // Until the thread has taken the mutex, found no job and signalled.
  ctrl.cond.wait(lock);
  return ZOLVIC_OK;
}

int PreviewDestroyThread(stThreadCtrl* ctrl_in) {
  stThreadCtrl& ctrl = *ctrl_in;
  if (!ctrl.tid.joinable()) return ZOLVIC_OK;
  const int probe = pthread_kill(ctrl.tid.native_handle(), 0);
  if (probe == ESRCH || probe == EINVAL) {
    ctrl.tid.detach();  // Gone already: nothing is left to join.
    return ZOLVIC_OK;
  }
  {
    const std::lock_guard lock(ctrl.mutex);
    ctrl.running = false;
    ctrl.go = true;
    ctrl.cond.notify_all();
  }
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
