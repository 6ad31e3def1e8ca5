#include "basic/utils/status.h"

#include "basic/utils/log.h"

namespace zolvic {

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
  return ZOLVIC_OK;
}

int ZolvicInitError() { return ZOLVIC_OK; }

int ZolvicUnitError() { return ZOLVIC_OK; }

int ZolvicGetErrorBacktrace(int code, char* /*buffer*/, uint32_t /*size*/) {
  LOG_DEBUG(kBasicTag,
            "error(%d) error_str(%s) backtrace : release build without error backtrace\n", code,
            ZolvicGetErrorString(code));
  return ZOLVIC_OK;
}

}  // namespace zolvic
