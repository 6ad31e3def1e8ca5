// Status texts, and how a failure is reported and handed back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "zolvic/types.h"

namespace zolvic {

// As a default argument, the place that the function was called from.
struct CallSite {
  constexpr CallSite(int at_line = __builtin_LINE(), const char* in_func = __builtin_FUNCTION(),
                     const char* in_file = __builtin_FILE())
      : line(at_line), func(in_func), file(in_file) {}

  int line;
  const char* func;
  const char* file;
};

const char* ZolvicGetErrorString(int code);

// Every failure passes through here, with `reset` 1 where it arises and 0 where a caller passes it
// on. Nothing is kept or printed: this is the place for a breakpoint. Starts the error context when
// it does not exist.
int ZolvicSetError(int code, int line, const char* func, const char* info, int reset);

// Start and stop the error context; the reporter has no backtrace to give.
int ZolvicInitError();
int ZolvicUnitError();
int ZolvicGetErrorBacktrace(int code, char* buffer, uint32_t size);

// Reports a failure that arises here, and returns `code`.
inline int Fail(int code, const char* info, CallSite site = {}) {
  ZolvicSetError(code, site.line, site.func, info, 1);
  return code;
}

// Reports the failure of a callee, and returns `code`.
inline int PassOn(int code, const char* info, CallSite site = {}) {
  ZolvicSetError(code, site.line, site.func, info, 0);
  return code;
}

// The same two for a function that returns a pointer.
inline std::nullptr_t FailWithNull(int code, const char* info, CallSite site = {}) {
  Fail(code, info, site);
  return nullptr;
}
inline std::nullptr_t PassOnWithNull(int code, const char* info, CallSite site = {}) {
  PassOn(code, info, site);
  return nullptr;
}

inline int FailNull(CallSite site = {}) { return Fail(ZOLVIC_ERR_NULL_PTR, "null ptr", site); }

// Whether any of the arguments is null.
template <typename... Pointers>
constexpr bool AnyNull(const Pointers*... pointers) {
  return ((pointers == nullptr) || ...);
}
inline int FailNoMem(CallSite site = {}) { return Fail(ZOLVIC_ERR_NO_MEM, "no mem", site); }

// For the services that report a null argument as such, but return the general failure.
inline int RefuseNull(CallSite site = {}) {
  FailNull(site);
  return ZOLVIC_ERR_UNKNOWN;
}

// Returns the status of `body`, or of what it throws. Code that may throw (standard containers,
// OpenCV, Eigen) runs under this, so that no exception leaves the library or a thread.
template <typename Body>
int Guarded(Body&& body, CallSite site = {}) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return FailNoMem(site);
  } catch (...) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "exception", site);
  }
}

}  // namespace zolvic

// Returns the status of a call unless it is ZOLVIC_OK.
#define ZOLVIC_TRY(...)                                                                   \
  do {                                                                                    \
    if (const int try_status = (__VA_ARGS__); try_status != ZOLVIC_OK) return try_status; \
  } while (false)
