/*
 * Passes jobs from a sender to a pipeline thread through one mutex, one condition and a pair of
 * flags. The sender builds a HandOff, which waits until `go` is clear, then changes the job's
 * inputs and calls Start, which sets `go`. ServeJobs runs the job, stores `done` and notifies when
 * it next waits. PreviewInitThread has to come first, and PreviewDestroyThread ends the loop by
 * clearing `running` and setting `go`.
 */
#include "preview/pipeline/thread_ctrl.h"

#include <cerrno>
#include <csignal>

#include "basic/utils/cpu.h"
#include "preview/pipeline/pipeline_common.h"

namespace zolvic {

void ServeJobs(stThreadCtrl& ctrl, const char* body, FunctionRef<void()> job) {
  ZolvicSetCpuAffinity(ZOLVIC_AFFINITY_BIG);
  if (ctrl.mutex.lock() != 0) {
    LOG_ERROR(kProcTag, "[%s %d] Thread_proc fail at Line %d of %s ! \n", body, __LINE__, __LINE__,
              __FILE__);
  }
  std::unique_lock lock(ctrl.mutex, std::adopt_lock);
  while (ctrl.running) {
    // The signal tells a starter, and a sender that waits for the last job, that this one waits.
    while (!ctrl.go()) {
      ctrl.cond.notify_all();
      ctrl.cond.wait(lock);
    }
    // A stop also sets `go`, so `running` is tested again before the job; one handed over but not
    // begun is dropped here.
    if (!ctrl.running) {
      ctrl.flags.store({ctrl.flags.load().done, 0});
      break;
    }
    // What a job throws is reported under the thread's body.
    const int status =
        Guarded([&] { return job(), ZOLVIC_OK; }, CallSite(__LINE__, body, __FILE__));
    if (status != ZOLVIC_OK) LOG_ERROR_HERE(kProcTag, "%s\n", ZolvicGetErrorString(status));
    // Stored after a failed job too, or the next HandOff would go on waiting; `done` does not mean
    // success.
    ctrl.flags.store({1, 0});
  }
  if (lock.release()->unlock() != 0) {
    LOG_ERROR(kProcTag, "[%s %d] Thread_proc fail at Line %d of %s ! \n", body, __LINE__, __LINE__,
              __FILE__);
  }
}

int PreviewInitThread(stThreadCtrl* ctrl_in, void* (*body)(void*), void* arg) {
  stThreadCtrl& ctrl = *ctrl_in;
  if (ctrl.mutex.init() != 0 || ctrl.cond.init() != 0) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kProcTag,
                      "Create Thread Failed for pEngine at Line %d of %s !\n");
  }
  // Set before the thread starts, or its loop could find 0 and end at once.
  ctrl.running = 1;
  ctrl.flags.store({0, 0});
  // Held across the start, so that the new thread cannot signal before the wait below has let go
  // of the mutex.
  if (ctrl.mutex.lock() != 0) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kProcTag,
                      "Create Thread Failed for pEngine at Line %d of %s !\n");
  }
  std::unique_lock lock(ctrl.mutex, std::adopt_lock);
  pthread_t tid = 0;
  if (pthread_create(&tid, nullptr, body, arg) != 0) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kProcTag,
                      "Create Thread Failed for pEngine at Line %d of %s !\n");
  }
  ctrl.tid = tid;
  // Until the thread has taken the mutex, found no job and signalled.
  ctrl.cond.wait(lock);
  return lock.release()->unlock() == 0
             ? ZOLVIC_OK
             : STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kProcTag,
                          "Create Thread Failed for pEngine at Line %d of %s !\n");
}

int PreviewDestroyThread(stThreadCtrl* ctrl_in) {
  stThreadCtrl& ctrl = *ctrl_in;
  if (ctrl.tid == 0) return ZOLVIC_OK;
  const int probe = pthread_kill(ctrl.tid, 0);
  if (probe == ESRCH || probe == EINVAL) return ZOLVIC_OK;

  if (ctrl.mutex.lock() != 0) {
    LOG_ERROR_HERE(kProcTag, "Distroy thread fail at Line %d of %s ! \n", __LINE__, __FILE__);
  }
  ctrl.running = 0;
  // The loop's inner wait tests only `go`, so clearing `running` alone would not end it.
  ctrl.flags.store({ctrl.flags.load().done, 1});
  ctrl.cond.notify_all();
  if (ctrl.mutex.unlock() != 0) {
    LOG_ERROR_HERE(kProcTag, "Distroy thread fail at Line %d of %s ! \n", __LINE__, __FILE__);
  }
  // Joined after the unlock, since the thread needs the mutex to return from its wait.
  const int joined = pthread_join(ctrl.tid, nullptr);
  if (joined != 0) {
    LOG_ERROR_HERE(kProcTag, "Distroy thread fail at Line %d of %s ! \n", __LINE__, __FILE__);
    return joined;
  }
  return ZOLVIC_OK;
}

namespace {

void ReportMutexFailure(const CallSite& site) {
  LOG_ERROR(kProcTag, "[%s %d] Thread_proc fail at Line %d of %s ! \n", site.func, site.line,
            site.line, site.file);
}

}  // namespace

HandOff::HandOff(stThreadCtrl& ctrl, bool report_lock, CallSite site) : ctrl_(ctrl) {
  if (ctrl_.mutex.lock() != 0 && report_lock) ReportMutexFailure(site);
  lock_ = std::unique_lock(ctrl_.mutex, std::adopt_lock);
  // The second test lets a sender through once the thread is being stopped, when no further job
  // will run.
  ctrl_.cond.wait(lock_, [&] { return !ctrl_.go() || !ctrl_.running; });
}

int HandOff::Unlock(const CallSite& site) {
  const int status = lock_.release()->unlock();
  if (status != 0) ReportMutexFailure(site);
  return status;
}

int HandOff::Start(CallSite site) {
  // Stored while the mutex is held, so that the thread cannot test `go` and then sleep past the
  // change.
  ctrl_.flags.store({0, 1});
  const int status = Unlock(site);
  ctrl_.cond.notify_all();
  return status;
}

int HandOff::Release(CallSite site) { return Unlock(site); }

}  // namespace zolvic
