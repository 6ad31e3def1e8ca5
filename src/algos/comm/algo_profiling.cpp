/*
 * Collects step timings in a tree of operations, threads and entries, which grows when a name or
 * thread is first seen. A StepTimer turns clock readings into calls of AlgoProfilingAddEntry,
 * which records nothing while `enabled` is zero. The tree is touched only under the mutex; the
 * switch is atomic, so it can be tested without the lock.
 */
#include "algos/comm/algo_profiling.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "basic/utils/status.h"
#include "basic/utils/version.h"

namespace zolvic {

int AlgoInitProfiling(AlgoProfiling* prof, const char* name) {
  if (!prof || !name) return RefuseNull();
  prof->enabled = 0;
  // A longer name is cut to 255 characters and a terminator.
  std::snprintf(prof->name, sizeof prof->name, "%s", name);
  return ZOLVIC_OK;
}

int AlgoUnitProfiling(AlgoProfiling* prof) {
  if (!prof) return RefuseNull();
  const std::lock_guard lock(prof->mutex);
  // The switch and the name stay as they are, so recording can go on, with ids from 0 again.
  prof->functions.clear();
  return ZOLVIC_OK;
}

int AlgoSetProfiling(AlgoProfiling* prof, uint32_t on) {
  if (!prof) return RefuseNull();
  const std::lock_guard lock(prof->mutex);
  // Only a switch from 1 to 0 drops the records; any other value keeps them.
  if (prof->enabled == 1 && on == 0) prof->functions.clear();
  // Any nonzero value turns recording on, as AlgoProfilingAddEntry tests only for zero.
  prof->enabled = on;
  return ZOLVIC_OK;
}

int AlgoProfilingAddEntry(AlgoProfiling* prof, const char* func, const char* step, double ms) {
  if (!prof || !func || !step) return RefuseNull();
  if (!prof->enabled) return ZOLVIC_OK;
  const std::lock_guard lock(prof->mutex);
  const CallSite site(__LINE__, __func__);
  auto function =
      std::find_if(prof->functions.begin(), prof->functions.end(),
                   [&](const AlgoProfiling::FunctionRecord& f) { return f.name == func; });
  if (function == prof->functions.end()) {
    const auto id = static_cast<uint32_t>(prof->functions.size());
    if (Guarded([&] { return prof->functions.push_back({id, func, {}}), ZOLVIC_OK; }, site)) {
      return PassOn(ZOLVIC_ERR_UNKNOWN, "add new func fail", site);
    }
    // The push may have moved the list, which makes the iterator from the search invalid.
    function = prof->functions.end() - 1;
  }
  const auto thread_id = static_cast<uint32_t>(gettid());
  auto thread =
      std::find_if(function->threads.begin(), function->threads.end(),
                   [&](const AlgoProfiling::ThreadRecord& t) { return t.thread_id == thread_id; });
  if (thread == function->threads.end()) {
    if (Guarded([&] { return function->threads.push_back({thread_id, {}}), ZOLVIC_OK; }, site)) {
      return PassOn(ZOLVIC_ERR_UNKNOWN, "add new thread fail", site);
    }
    thread = function->threads.end() - 1;
  }
  const auto id = static_cast<uint32_t>(thread->entries.size());
  if (Guarded([&] { return thread->entries.push_back({id, step, ms}), ZOLVIC_OK; }, site)) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "add new entry fail", site);
  }
  return ZOLVIC_OK;
}

// Keeps the reference and the pointer, not copies, so both must outlive the timer.
StepTimer::StepTimer(AlgoProfiling& prof, const char* func) : prof_(prof), func_(func) {
  ZolvicGetTime(&start_ms_);
}

void StepTimer::Lap(const char* step) {
  const double last_ms = start_ms_;
  // Read before the entry is added, so the cost of recording counts towards the next lap. A timer
  // made at 10 ms with laps at 13 and 18 records 3 and 5.
  ZolvicGetTime(&start_ms_);
  AlgoProfilingAddEntry(&prof_, func_, step, start_ms_ - last_ms);
}

}  // namespace zolvic
