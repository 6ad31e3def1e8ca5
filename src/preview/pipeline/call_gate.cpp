#include "preview/pipeline/call_gate.h"

#include <condition_variable>
#include <mutex>

#include "preview/pipeline/engine.h"

namespace zolvic {
namespace {

// A call counts itself before it reads the handle, as the engine may be gone by then, so the count
// cannot live in the engine. It leaves the count once it holds the engine or knows it cannot.
std::atomic<int> g_entering{0};
std::mutex g_mutex;  // Orders the changes that WaitForProcCalls waits for.
std::condition_variable g_changed;

void Announce() { g_changed.notify_all(); }

}  // namespace

ProcClaim::ProcClaim(void** handle) {
  ++g_entering;
  engine_ = static_cast<stPreviewEngine*>(__atomic_load_n(handle, __ATOMIC_SEQ_CST));
  if (engine_) {
    claimed_ = engine_->idle.exchange(false);
    closing_ = engine_->closing;
    if (claimed_ && closing_) {
      claimed_ = false;
      engine_->idle = true;
    }
  }
  {
    const std::lock_guard lock(g_mutex);
    --g_entering;
  }
  Announce();
}

ProcClaim::~ProcClaim() {
  if (!claimed_) return;
  {
    const std::lock_guard lock(g_mutex);
    engine_->idle = true;  // The engine may be freed from here on.
  }
  Announce();
}

stPreviewEngine* TakeForDestroy(void** handle) {
  auto* engine =
      static_cast<stPreviewEngine*>(__atomic_exchange_n(handle, nullptr, __ATOMIC_SEQ_CST));
  if (engine) engine->closing = true;
  return engine;
}

bool WaitForProcCalls(const stPreviewEngine& engine, std::chrono::milliseconds bound) {
  std::unique_lock lock(g_mutex);
  // In this order: a call that has left the count holds the engine already, or never will.
  return g_changed.wait_for(lock, bound, [&] { return g_entering == 0 && engine.idle; });
}

}  // namespace zolvic
