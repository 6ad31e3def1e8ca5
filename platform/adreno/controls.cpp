/*
 * Keeps one process-wide record of what a test has chosen and what the layer has counted, behind
 * one mutex. The layer's entry points report calls, object changes and launches to it, while the
 * `stand_in` functions set the GPU, plan a failure and read the totals. Each function takes the
 * lock itself, so none may call another while holding it.
 */
#include <map>
#include <mutex>

#include "layer.h"

namespace {

struct State {
  std::mutex mutex;  // Guards the members below.
  stand_in::Gpu gpu;
  std::map<std::string, int> calls;  // By function; "" counts them all.
  std::string failing_function;
  int failing_call = 0;
  int live_objects = 0;
  stand_in::ClLaunch last_launch{};
};

State g_state;

}  // namespace

bool adreno::Fails(const char* function) {
  const std::lock_guard lock(g_state.mutex);
  ++g_state.calls[""];
  ++g_state.calls[function];
  if (g_state.failing_call == 0) return false;
  if (g_state.calls[g_state.failing_function] != g_state.failing_call) return false;
  // Zero disarms the plan, which makes the failure happen once.
  g_state.failing_call = 0;
  return true;
}

void adreno::CountObjects(int change) {
  const std::lock_guard lock(g_state.mutex);
  g_state.live_objects += change;
}

void adreno::RecordLaunch(const stand_in::ClLaunch& launch) {
  const std::lock_guard lock(g_state.mutex);
  g_state.last_launch = launch;
}

namespace stand_in {

void SetGpu(const Gpu& gpu) {
  const std::lock_guard lock(g_state.mutex);
  g_state.gpu = gpu;
}

Gpu GetGpu() {
  const std::lock_guard lock(g_state.mutex);
  return g_state.gpu;
}

void FailClCall(int nth, const std::string& function) {
  const std::lock_guard lock(g_state.mutex);
  g_state.failing_function = function;
  // Turns the relative count into an absolute one: with 5 calls made, an `nth` of 2 gives 7, so
  // the second call from now fails.
  g_state.failing_call = nth > 0 ? g_state.calls[function] + nth : 0;
}

int ClCallCount(const std::string& function) {
  const std::lock_guard lock(g_state.mutex);
  return g_state.calls[function];
}

int LiveClObjects() {
  const std::lock_guard lock(g_state.mutex);
  return g_state.live_objects;
}

ClLaunch LastClLaunch() {
  const std::lock_guard lock(g_state.mutex);
  return g_state.last_launch;
}

}  // namespace stand_in
