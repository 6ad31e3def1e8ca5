// Splitting work over a worker pool. All forms wait for all of it and allocate nothing.
#pragma once

#include "basic/utils/function_ref.h"
#include "basic/utils/worker_pool.h"

namespace zolvic {

// The process-wide pool on the big cores, or null.
ZolvicWorkerPool* BigPool();

// Runs task(0) to task(count - 1) and returns the first failure; a task that cannot be queued is
// one. They run on the calling thread when there is no pool or only one task.
int RunTasks(int count, FunctionRef<int(int index)> task, ZolvicWorkerPool* pool = BigPool());

// Runs one task on a worker, which is pinned to its cores, or without a pool on the calling thread.
int RunOnWorker(FunctionRef<int()> task, ZolvicWorkerPool* pool = BigPool());

// The same while the calling thread runs `meanwhile`. Returns the first failure of the two.
int RunBeside(FunctionRef<int()> task, FunctionRef<int()> meanwhile,
              ZolvicWorkerPool* pool = BigPool());

// Cuts `rows` into at most `bands` bands of equal height, a multiple of `granule`, of which only
// the last may be shorter and none is empty, and runs band(begin, end) on each.
int RunBands(int rows, int bands, FunctionRef<int(int begin, int end)> band, int granule = 1,
             ZolvicWorkerPool* pool = BigPool());

// The band count behind a dispatcher's optional `int` argument.
inline int BandCount(const void* thread_num) {
  return thread_num ? *static_cast<const int*>(thread_num) : 0;
}

}  // namespace zolvic
