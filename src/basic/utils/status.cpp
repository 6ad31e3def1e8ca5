#include "basic/utils/status.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "basic/utils/log.h"

namespace zolvic {
namespace {

// Exists from the library's start, or from the first report, to the library's last stop. A report
// may come from any thread, so one thread at a time creates or destroys the mutex: it holds the
// flag at kChanging meanwhile, and the others wait for the change to end.
struct ErrorContext {
  enum : uint32_t { kAbsent, kInited, kChanging };

  std::atomic<uint32_t> inited{kAbsent};
  std::optional<std::mutex> mutex;
};

ErrorContext g_error_context;

}  // namespace

const char* ZolvicGetErrorString(int code) {
  static constexpr const char* kTexts[] = {
      "bad operation", "arg/param is bad",          "null pointer",     "insufficient memory",
      "io error",      "unknown/unspecified error", "everithing is ok",
  };
  if (code < ZOLVIC_ERR_BAD_OP || code > ZOLVIC_OK) return "unknown error code";
  return kTexts[code - ZOLVIC_ERR_BAD_OP];
}

int ZolvicSetError(int /*code*/, int /*line*/, const char* /*func*/, const char* /*info*/,
                   int /*reset*/) {
  if (g_error_context.inited.load(std::memory_order_acquire) != ErrorContext::kInited) {
    ZolvicInitError();
  }
  return ZOLVIC_OK;
}

int ZolvicInitError() {
  ErrorContext& context = g_error_context;
  for (uint32_t state = ErrorContext::kAbsent; !context.inited.compare_exchange_weak(
           state, ErrorContext::kChanging, std::memory_order_acquire);
       state = ErrorContext::kAbsent) {
    if (state == ErrorContext::kInited) return ZOLVIC_OK;
    if (state == ErrorContext::kChanging) std::this_thread::yield();
  }
  context.mutex.emplace();
  context.inited.store(ErrorContext::kInited, std::memory_order_release);
  return ZOLVIC_OK;
}

// Only the library's last stop calls this, after every other thread of the library has ended.
int ZolvicUnitError() {
  ErrorContext& context = g_error_context;
  if (context.inited.load(std::memory_order_acquire) != ErrorContext::kInited) return ZOLVIC_OK;
  {
    const std::lock_guard lock(*context.mutex);
    context.inited.store(ErrorContext::kChanging, std::memory_order_relaxed);
  }
  context.mutex.reset();
  context.inited.store(ErrorContext::kAbsent, std::memory_order_release);
  return ZOLVIC_OK;
}

int ZolvicGetErrorBacktrace(int code, char* /*buffer*/, uint32_t /*size*/) {
  LOG_DEBUG(kBasicTag,
            "error(%d) error_str(%s) backtrace : release build without error backtrace\n", code,
            ZolvicGetErrorString(code));
  return ZOLVIC_OK;
}

}  // namespace zolvic
