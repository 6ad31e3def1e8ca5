// A pipeline thread: it sleeps until it is handed a job, and holds its mutex while it works.
// The mutexes are taken only in the order main, depth, bokeh.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "basic/utils/function_ref.h"

namespace zolvic {

struct stPreviewEngine;

// A pthread mutex with default attributes, which std::lock_guard and std::unique_lock can hold.
// lock and unlock hand back pthread's status, which those holders ignore.
class PthreadMutex {
 public:
  PthreadMutex() { pthread_mutex_init(&mutex_, nullptr); }
  ~PthreadMutex() { pthread_mutex_destroy(&mutex_); }
  PthreadMutex(const PthreadMutex&) = delete;
  PthreadMutex& operator=(const PthreadMutex&) = delete;

  int lock() { return pthread_mutex_lock(&mutex_); }
  int unlock() { return pthread_mutex_unlock(&mutex_); }
  pthread_mutex_t* native_handle() { return &mutex_; }

 private:
  pthread_mutex_t mutex_;
};

// A pthread condition variable with default attributes.
class PthreadCond {
 public:
  PthreadCond() { pthread_cond_init(&cond_, nullptr); }
  ~PthreadCond() { pthread_cond_destroy(&cond_); }
  PthreadCond(const PthreadCond&) = delete;
  PthreadCond& operator=(const PthreadCond&) = delete;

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
  pthread_cond_t cond_;
};

struct stThreadCtrl {
  PthreadMutex mutex;  // Guards `go` and all that the thread's job reads or writes.
  PthreadCond cond;    // Notified by the thread before each wait, and by its senders.
  std::atomic<uint8_t> running{0};
  std::atomic<uint8_t> done{0};  // The thread has finished the last job handed to it.
  uint8_t go = 0;                // A job waits for the thread.
  pthread_t tid = 0;             // 0 until the thread is started.
};

// Starts `body` on `arg` and returns once the thread waits for its first job; -1 when it cannot
// be started. The body serves its jobs through ServeJobs.
int PreviewInitThread(stThreadCtrl* ctrl, void* (*body)(void*), void* arg);

// The loop of a pipeline thread: runs `job` for each hand-off until the thread is stopped. `body`
// names the thread's body in its reports.
void ServeJobs(stThreadCtrl& ctrl, const char* body, FunctionRef<void()> job);

// Lets a running job finish, drops one that has not begun, and joins the thread if there is one.
// 0, or the status of a join that failed.
int PreviewDestroyThread(stThreadCtrl* ctrl);

// While one lives the thread is idle, and its job's inputs and results are the holder's.
class HandOff {
 public:
  // Waits until the last job has run. Having the mutex alone would not prove that it has begun.
  explicit HandOff(stThreadCtrl& ctrl);

  // Gives the thread its next job, and ends the holder's access.
  void Start();

 private:
  stThreadCtrl& ctrl_;
  std::unique_lock<PthreadMutex> lock_;
};

}  // namespace zolvic
