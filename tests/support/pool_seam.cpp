/*
 * Counts tasks on their way to a worker pool, shows them to a watcher and turns chosen ones away.
 * The wrapped function finds the live seam through a shared pointer. One mutex guards both that
 * pointer and the count.
 */
#include "support/pool_seam.h"

#include <mutex>

#include "basic/utils/status.h"

namespace zolvic {
namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

PoolSeam*& Active() {
  static PoolSeam* active = nullptr;
  return active;
}

}  // namespace

PoolSeam::PoolSeam(std::set<int> refused, std::function<void(const ZolvicTask&)> watch)
    : refused_(std::move(refused)), watch_(std::move(watch)) {
  const std::lock_guard<std::mutex> hold(Lock());
  Active() = this;
}

PoolSeam::~PoolSeam() {
  const std::lock_guard<std::mutex> hold(Lock());
  Active() = nullptr;
}

int PoolSeam::submissions() const {
  const std::lock_guard<std::mutex> hold(Lock());
  return submissions_;
}

// Runs with the lock held, so `watch_` must not call submissions(), which would wait for the same
// lock. The count rises first: with {2} refused, the first task passes and the second does not.
bool PoolSeam::Refuses(const ZolvicTask& task) {
  ++submissions_;
  if (watch_) watch_(task);
  return refused_.count(submissions_) != 0;
}

}  // namespace zolvic

// The linker sends the library's calls of zolvic::ZolvicWorkerPoolAddTask here (--wrap of its
// mangled name).
extern "C" int __real__ZN6zolvic23ZolvicWorkerPoolAddTaskEPNS_16ZolvicWorkerPoolEPKNS_10ZolvicTaskE(
    zolvic::ZolvicWorkerPool* pool, const zolvic::ZolvicTask* task);

extern "C" int __wrap__ZN6zolvic23ZolvicWorkerPoolAddTaskEPNS_16ZolvicWorkerPoolEPKNS_10ZolvicTaskE(
    zolvic::ZolvicWorkerPool* pool, const zolvic::ZolvicTask* task) {
  using namespace zolvic;
  if (pool && task) {
    const std::lock_guard<std::mutex> hold(Lock());
    if (Active() && Active()->Refuses(*task)) {
      Fail(ZOLVIC_ERR_NULL_PTR, "task list full", {__LINE__, "ZolvicWorkerPoolAddTask", __FILE__});
      return ZOLVIC_ERR_UNKNOWN;
    }
  }
  // The lock is released by now, so the pool takes the task without holding up other threads at
  // the seam.
  return __real__ZN6zolvic23ZolvicWorkerPoolAddTaskEPNS_16ZolvicWorkerPoolEPKNS_10ZolvicTaskE(pool,
                                                                                              task);
}
