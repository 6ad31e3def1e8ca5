#include "algos/comm/algo_profiling.h"

#include <unistd.h>

#include <cstdio>

#include "basic/utils/status.h"
#include "basic/utils/version.h"

namespace zolvic {

int AlgoInitProfiling(AlgoProfiling* prof, const char* name) {
  if (!prof || !name) return RefuseNull();
  std::snprintf(prof->name, sizeof prof->name, "%s", name);
  return AlgoSetProfiling(prof, 0);
}

int AlgoUnitProfiling(AlgoProfiling* prof) { return AlgoSetProfiling(prof, 0); }

int AlgoSetProfiling(AlgoProfiling* prof, uint32_t on) {
  if (!prof) return RefuseNull();
  const std::lock_guard lock(prof->mutex);
  if (!on) prof->functions.clear();
  prof->enabled = on;
  return ZOLVIC_OK;
}

int AlgoProfilingAddEntry(AlgoProfiling* prof, const char* func, const char* step, double ms) {
  if (!prof || !func || !step) return RefuseNull();
  if (!prof->enabled) return ZOLVIC_OK;
  const int status = Guarded([&] {
    const std::lock_guard lock(prof->mutex);
    prof->functions[func][gettid()].push_back({step, ms});
    return ZOLVIC_OK;
  });
  return status == ZOLVIC_OK ? ZOLVIC_OK : PassOn(ZOLVIC_ERR_UNKNOWN, "add new entry fail");
}

StepTimer::StepTimer(AlgoProfiling& prof, const char* func) : prof_(prof), func_(func) {
  ZolvicGetTime(&start_ms_);
}

void StepTimer::Lap(const char* step) {
  const double last_ms = start_ms_;
  ZolvicGetTime(&start_ms_);
  AlgoProfilingAddEntry(&prof_, func_, step, start_ms_ - last_ms);
}

}  // namespace zolvic
