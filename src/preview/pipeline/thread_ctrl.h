// A pipeline thread: it sleeps until it is handed a job, and holds its mutex while it works.
// The mutexes are taken only in the order main, depth, bokeh.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "basic/utils/function_ref.h"

namespace zolvic {

struct stPreviewEngine;

struct stThreadCtrl {
  std::mutex mutex;              // Guards `go` and all that the thread's job reads or writes.
  std::condition_variable cond;  // Notified by the thread before each wait, and by its senders.
  std::atomic<bool> running{false};
  std::atomic<bool> done{false};  // The thread has finished the last job handed to it.
  bool go = false;                // A job waits for the thread.
  std::thread tid;
};

// Starts `body` on `arg` and returns once the thread waits for its first job; -1 when it cannot
// be started. The body serves its jobs through ServeJobs.
int PreviewInitThread(stThreadCtrl* ctrl, void* (*body)(void*), void* arg);

// The loop of a pipeline thread: runs `job` for each hand-off until the thread is stopped.
void ServeJobs(stThreadCtrl& ctrl, FunctionRef<void()> job);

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
  std::unique_lock<std::mutex> lock_;
};

}  // namespace zolvic
