// How long each step of each operation took on each thread. For a debugger: nothing reads it back.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zolvic {

struct AlgoProfiling {
  struct Entry {
    uint32_t id;  // Its index in its thread's list.
    std::string step;
    double ms;
  };
  struct ThreadRecord {
    uint32_t thread_id;  // The recording thread's kernel id.
    std::vector<Entry> entries;
  };
  struct FunctionRecord {
    uint32_t id;  // Its index in the list.
    std::string name;
    std::vector<ThreadRecord> threads;
  };

  std::atomic<uint32_t> enabled{0};
  char name[256] = "";
  std::vector<FunctionRecord> functions;  // Guarded by the mutex.
  std::mutex mutex;
};

int AlgoInitProfiling(AlgoProfiling* prof, const char* name);
int AlgoUnitProfiling(AlgoProfiling* prof);
// Switching it from 1 to 0 drops the records.
int AlgoSetProfiling(AlgoProfiling* prof, uint32_t on);
int AlgoProfilingAddEntry(AlgoProfiling* prof, const char* func, const char* step, double ms);

// Records the time from its making, or from the last lap, under a step's name.
class StepTimer {
 public:
  StepTimer(AlgoProfiling& prof, const char* func);
  void Lap(const char* step);

 private:
  AlgoProfiling& prof_;
  const char* func_;
  double start_ms_ = 0;
};

}  // namespace zolvic
