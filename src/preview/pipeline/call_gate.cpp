#include "preview/pipeline/call_gate.h"

#include <condition_variable>
#include <mutex>

#include "preview/pipeline/engine.h"

namespace zolvic {
namespace {

// A call counts itself before it reads the handle, as the engine may be gone by then, so the count
// cannot live in the engine. It leaves the count once it holds the engine or knows it cannot.
std::atomic<int> g_entering{0};
std::mutex g_mutex;  // Guards the engines' `idle` changes, `closing` reads and `handedOver`.
std::condition_variable g_changed;

}  // namespace

ProcClaim::ProcClaim(void** handle) {
  ++g_entering;
  engine_ = static_cast<stPreviewEngine*>(__atomic_load_n(handle, __ATOMIC_SEQ_CST));
  {
    const std::lock_guard lock(g_mutex);
    --g_entering;
    if (engine_) {
      closing_ = engine_->closing;
      claimed_ = !closing_ && engine_->idle.exchange(false);
    }
  }
  g_changed.notify_all();
}

ProcClaim::~ProcClaim() {
  if (!claimed_) return;
  bool last = false;
  {
    const std::lock_guard lock(g_mutex);
    engine_->idle = true;        // Destroy may free the engine from here on,
    last = engine_->handedOver;  // unless it has left that to this call.
  }
  g_changed.notify_all();
  if (last) FreeEngine(engine_);
}

stPreviewEngine* TakeForDestroy(void** handle) {
  auto* engine =
      static_cast<stPreviewEngine*>(__atomic_exchange_n(handle, nullptr, __ATOMIC_SEQ_CST));
  if (engine) {
    const std::lock_guard lock(g_mutex);
    engine->closing = true;
  }
  return engine;
}

bool WaitOrHandOver(stPreviewEngine& engine, std::chrono::milliseconds bound) {
  std::unique_lock lock(g_mutex);
  if (g_changed.wait_for(lock, bound, [&] { return g_entering == 0 && engine.idle; })) return true;
  // A call between reading the handle and this lock finds the engine closing; it takes no time.
  g_changed.wait(lock, [] { return g_entering == 0; });
  if (engine.idle) return true;
  engine.handedOver = true;
  return false;
}

}  // namespace zolvic
