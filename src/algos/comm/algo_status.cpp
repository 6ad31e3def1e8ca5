/*
 * Moves a handle between invalid, ready and running under one mutex. AlgoGotoStatus has each move
 * checked by CheckTransition. A move from running to invalid sleeps on the condition variable
 * until another thread goes from running to ready, and then tries again; the other moves don't
 * wait, and leave the state alone if they are refused.
 */
#include "algos/comm/algo_status.h"

#include <unistd.h>

#include <algorithm>

#include "basic/utils/log.h"
#include "basic/utils/memory.h"

namespace zolvic {
namespace {

const char* StateName(uint32_t state) {
  static constexpr const char* kNames[] = {"invalid", "ready", "running", "unknown"};
  // Values above 2 share the last name: 7 gives "unknown" instead of reading past the table.
  return kNames[std::min(state, 3U)];
}

int CheckTransition(uint32_t from, uint32_t to, CallSite site) {
  // Staying in a state is allowed too. From invalid, 1 passes and 2 fails; from ready or running,
  // 2 passes and 3 fails.
  const bool allowed =
      to <= (from == ALGO_STATUS_INVALID ? ALGO_STATUS_READY : ALGO_STATUS_RUNNING);
  if (from <= ALGO_STATUS_RUNNING && allowed) return ZOLVIC_OK;
  Fail(ZOLVIC_ERR_BAD_ARG, "bad status", site);
  return from <= ALGO_STATUS_RUNNING ? ZOLVIC_ERR_BAD_OP : ZOLVIC_ERR_BAD_ARG;
}

}  // namespace

AlgoStatus* AlgoCreateStatus() {
  auto* status = NewRecord<AlgoStatus>();
  return status ? status : FailWithNull(ZOLVIC_ERR_NO_MEM, "no mem");
}

int AlgoDeleteStatus(AlgoStatus* status) {
  DeleteRecord(status);
  return ZOLVIC_OK;
}

int AlgoStatusSetDebug(AlgoStatus* status, uint32_t on) {
  if (!status) return RefuseNull();
  const std::lock_guard lock(status->mutex);
  status->debug = on;
  return ZOLVIC_OK;
}

int AlgoGotoStatus(AlgoStatus* status, uint32_t new_state, const char* file, const char* func,
                   int line) {
  if (!status || !file || !func) return RefuseNull();
  std::unique_lock lock(status->mutex);
  const auto trace = [&](const char* format, auto... values) {
    if (status->debug) LOG_DEBUG(kCommTag, format, gettid(), func, line, values...);
  };
  for (;;) {
    trace("thread(%d) pos(%s %d) : cur(%s) new(%s)\n", StateName(status->state),
          StateName(new_state));
    const int result =
        CheckTransition(status->state, new_state, CallSite(__LINE__, "AlgoGotoStatus"));
    const bool running = status->state == ALGO_STATUS_RUNNING;
    const bool wait = running && new_state == ALGO_STATUS_INVALID;
    const bool wake = running && new_state == ALGO_STATUS_READY;
    // A waiting release leaves the state at running, so the other thread's move to ready still
    // counts as one from running and sends the wake-up.
    if (result == ZOLVIC_OK && !wait) status->state = new_state;
    trace("thread(%d) pos(%s %d) : cur(%s) new(%s) wait(%d) wakeup(%d)\n", StateName(status->state),
          StateName(new_state), wait, wake);

    // A spurious wake-up is harmless, as the loop reads the state again and waits once more if it
    // is still running.
    if (wait) status->stopped_running.wait(lock);
    if (wake) status->stopped_running.notify_one();
    const bool debug = status->debug;
    lock.unlock();
    // After a wake-up the status isn't touched again, since the woken thread may go on to delete
    // it.
    if (!wake && debug) {
      lock.lock();
      const uint32_t final_state = status->state;
      lock.unlock();
      LOG_DEBUG(kCommTag, "thread(%d) pos(%s %d) : final status(%s)\n", gettid(), func, line,
                StateName(final_state));
    }
    if (!wait) return result;
    lock.lock();
  }
}

}  // namespace zolvic
