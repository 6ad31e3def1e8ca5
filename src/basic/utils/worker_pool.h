// Worker threads behind a ring of tasks. Operators reach them through bands.h.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace zolvic {

// Counts the unfinished tasks of one submitter.
struct ZolvicTaskToken {
  int count = 0;  // Guarded by the mutex, which may be taken under a pool's.
  std::mutex mutex;
  std::condition_variable done;
};

ZolvicTaskToken* ZolvicInitTaskToken();
int ZolvicUnitTaskToken(ZolvicTaskToken* token);
int ZolvicTaskTokenSyncWait(ZolvicTaskToken* token);
int ZolvicTaskTokenAtomicDec(ZolvicTaskToken* token);

// The callback gets a copy of the task, and ends by decrementing the token.
struct ZolvicTask {
  int (*callback)(ZolvicTask* task);
  void* arg;
  ZolvicTaskToken* token;
};

struct ZolvicWorkerPool;

// 1 to 31 threads and 1 to 1023 slots; `affinity` is a ZolvicAffinity, or else pins nothing.
ZolvicWorkerPool* ZolvicInitWorkerPool(int threads, int size, uint32_t affinity, uint32_t debug);

// Runs the tasks that are still queued, then ends the threads.
int ZolvicUnitWorkerPool(ZolvicWorkerPool* pool);

struct WorkerPoolDeleter {
  void operator()(ZolvicWorkerPool* pool) const { ZolvicUnitWorkerPool(pool); }
};
using WorkerPoolPtr = std::unique_ptr<ZolvicWorkerPool, WorkerPoolDeleter>;

struct TaskTokenDeleter {
  void operator()(ZolvicTaskToken* token) const { ZolvicUnitTaskToken(token); }
};
using TaskTokenPtr = std::unique_ptr<ZolvicTaskToken, TaskTokenDeleter>;

// Fails when the ring is full; it does not wait.
int ZolvicWorkerPoolAddTask(ZolvicWorkerPool* pool, const ZolvicTask* task);

int ZolvicWorkerPoolSetDebug(ZolvicWorkerPool* pool, uint32_t debug);
int UtilsPrintWorkerPool(ZolvicWorkerPool* pool, const char* name);

// Whether the calling thread is one of the pool's.
bool IsWorkerOf(const ZolvicWorkerPool* pool);

// The process-wide pools, which only the library's start and stop change.
struct ZolvicWorkerPoolSet {
  uint32_t inited;
  int32_t big_threads;
  int32_t big_size;
  ZolvicWorkerPool* big;
  int32_t little_threads;
  int32_t little_size;
  ZolvicWorkerPool* little;
};

int UtilsInitWorkerPool(int big_threads, int little_threads);
int UtilsUnitWorkerPool();
ZolvicWorkerPoolSet* UtilsGetWorkerPool();

}  // namespace zolvic
