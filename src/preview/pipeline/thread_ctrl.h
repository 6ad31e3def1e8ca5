// A pipeline thread: it sleeps until it is handed a job, and holds its mutex while it works.
// The mutexes are taken only in the order main, depth, bokeh.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "basic/utils/function_ref.h"
#include "basic/utils/status.h"

namespace zolvic {

struct stPreviewEngine;

// A pthread mutex, which std::lock_guard and std::unique_lock can hold once it is initialised.
// lock and unlock hand back pthread's status, which those holders ignore.
class PthreadMutex {
 public:
  PthreadMutex() = default;
  ~PthreadMutex() {
    if (initialised_) pthread_mutex_destroy(&mutex_);
  }
  PthreadMutex(const PthreadMutex&) = delete;
  PthreadMutex& operator=(const PthreadMutex&) = delete;

  // With default attributes; once for the mutex's life, since a second initialisation is undefined.
  int init() {
    const int status = pthread_mutex_init(&mutex_, nullptr);
    initialised_ = status == 0;
    return status;
  }
  int lock() { return pthread_mutex_lock(&mutex_); }
  int unlock() { return pthread_mutex_unlock(&mutex_); }
  pthread_mutex_t* native_handle() { return &mutex_; }

 private:
  pthread_mutex_t mutex_{};
  bool initialised_ = false;
};

// A pthread condition variable, usable once it is initialised.
class PthreadCond {
 public:
  PthreadCond() = default;
  ~PthreadCond() {
    if (initialised_) pthread_cond_destroy(&cond_);
  }
  PthreadCond(const PthreadCond&) = delete;
  PthreadCond& operator=(const PthreadCond&) = delete;

  // With default attributes; once, like the mutex's.
  int init() {
    const int status = pthread_cond_init(&cond_, nullptr);
    initialised_ = status == 0;
    return status;
  }

  // Every waiter: a sender that waits for the last job may wait beside the thread, and the one
  // that a stop is for must wake.
  void notify_all() { pthread_cond_broadcast(&cond_); }
  void wait(std::unique_lock<PthreadMutex>& lock) {
    pthread_cond_wait(&cond_, lock.mutex()->native_handle());
  }
  template <typename Predicate>
  void wait(std::unique_lock<PthreadMutex>& lock, Predicate ready) {
    while (!ready()) wait(lock);
  }

 private:
  pthread_cond_t cond_{};
  bool initialised_ = false;
};

// The two flags of a job change together, in one store, so that one read of them never sees the
// end of one job beside the start of the next. `done` is read without the mutex. Aligned as one
// 16-bit word, which every compiler loads and stores in one instruction.
struct alignas(2) JobFlags {
  uint8_t done;  // The thread has finished the last job handed to it.
  uint8_t go;    // A job waits for the thread.
};
static_assert(std::atomic<JobFlags>::is_always_lock_free);

struct stThreadCtrl {
  PthreadMutex mutex;  // Guards the changes of `flags` and all that the thread's job uses.
  PthreadCond cond;    // Notified by the thread before each wait, and by its senders.
  std::atomic<uint8_t> running{0};
  std::atomic<JobFlags> flags{JobFlags{0, 0}};
  pthread_t tid = 0;  // 0 until the thread is started.

  bool done() const { return flags.load().done != 0; }
  bool go() const { return flags.load().go != 0; }
};

// Initialises the block's mutex and condition, starts `body` on `arg` and returns once the thread
// waits for its first job; -1 when it cannot be started. The body serves its jobs through
// ServeJobs.
int PreviewInitThread(stThreadCtrl* ctrl, void* (*body)(void*), void* arg);

// The loop of a pipeline thread: runs `job` for each hand-off until the thread is stopped. `body`
// names the thread's body in its reports.
void ServeJobs(stThreadCtrl& ctrl, const char* body, FunctionRef<void()> job);

// Lets a running job finish, drops one that has not begun, and joins the thread if there is one.
// 0, or the status of a join that failed.
int PreviewDestroyThread(stThreadCtrl* ctrl);

// While one lives the thread is idle, and its job's inputs and results are the holder's. A failed
// lock or unlock of the thread's mutex is logged at the sender's site and the hand-off goes on.
class HandOff {
 public:
  // Waits until the last job has run. Having the mutex alone would not prove that it has begun.
  // A failed lock is logged only when `report_lock`.
  explicit HandOff(stThreadCtrl& ctrl, bool report_lock = true, CallSite site = {});

  // Gives the thread its next job, and ends the holder's access: the status of the unlock.
  int Start(CallSite site = {});

  // Ends the holder's access without a job: the status of the unlock.
  int Release(CallSite site = {});

 private:
  int Unlock(const CallSite& site);

  stThreadCtrl& ctrl_;
  std::unique_lock<PthreadMutex> lock_;
};

}  // namespace zolvic
