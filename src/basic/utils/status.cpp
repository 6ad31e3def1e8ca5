#include "basic/utils/status.h"

#include <atomic>
#include <mutex>

#include "basic/utils/log.h"

namespace zolvic {
namespace {

// Exists from the library's start, or from the first report, to the library's last stop. The
// mutex is a static object, so a report from any thread may start the context.
struct ErrorContext {
  std::atomic<uint32_t> inited{0};
  std::mutex mutex;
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
  if (g_error_context.inited == 0) ZolvicInitError();
  return ZOLVIC_OK;
}

int ZolvicInitError() {
  const std::lock_guard lock(g_error_context.mutex);
  g_error_context.inited = 1;
  return ZOLVIC_OK;
}

int ZolvicUnitError() {
  if (g_error_context.inited != 0) {
    const std::lock_guard lock(g_error_context.mutex);
    g_error_context.inited = 0;
  }
  return ZOLVIC_OK;
}

int ZolvicGetErrorBacktrace(int code, char* /*buffer*/, uint32_t /*size*/) {
  LOG_DEBUG(kBasicTag,
            "error(%d) error_str(%s) backtrace : release build without error backtrace\n", code,
            ZolvicGetErrorString(code));
  return ZOLVIC_OK;
}

}  // namespace zolvic
