// Keeps an engine alive while a Proc call uses it, for a host that calls Destroy, or Proc again,
// from another thread.
#pragma once

#include <chrono>

namespace zolvic {

struct stPreviewEngine;

// Holds the engine in *handle for one Proc call, or finds that it cannot be had.
class ProcClaim {
 public:
  explicit ProcClaim(void** handle);
  ~ProcClaim();
  ProcClaim(const ProcClaim&) = delete;
  ProcClaim& operator=(const ProcClaim&) = delete;

  // Null when there is none, when Destroy has begun or when another call holds it.
  stPreviewEngine* engine() const { return claimed_ ? engine_ : nullptr; }
  // Another Proc call holds it.
  bool busy() const { return engine_ && !claimed_ && !closing_; }

 private:
  stPreviewEngine* engine_;
  bool claimed_ = false;
  bool closing_ = false;
};

// Empties *handle, so that no later call finds the engine, and marks it as closing. Null when
// there was none.
stPreviewEngine* TakeForDestroy(void** handle);

// Waits up to `bound` until no Proc call holds the engine, and returns true. Otherwise the call
// that holds it frees it as it returns, and the result is false.
bool WaitOrHandOver(stPreviewEngine& engine, std::chrono::milliseconds bound);

}  // namespace zolvic
