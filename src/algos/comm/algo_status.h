// Whether a handle is idle, busy or released. It serialises nothing: only a release waits.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zolvic {

inline constexpr char kCommTag[] = "zolvic_comm";

enum AlgoState : uint32_t { ALGO_STATUS_INVALID, ALGO_STATUS_READY, ALGO_STATUS_RUNNING };

struct AlgoStatus {
  uint32_t state = ALGO_STATUS_INVALID;
  uint32_t debug = 0;  // Logs every transition.
  std::mutex mutex;    // Guards both.
  std::condition_variable stopped_running;
};

AlgoStatus* AlgoCreateStatus();
int AlgoDeleteStatus(AlgoStatus* status);
int AlgoStatusSetDebug(AlgoStatus* status, uint32_t on);

// -6 from invalid to running. From running to invalid it waits for the state to be ready.
int AlgoGotoStatus(AlgoStatus* status, uint32_t new_state, const char* file = __builtin_FILE(),
                   const char* func = __builtin_FUNCTION(), int line = __builtin_LINE());

}  // namespace zolvic
