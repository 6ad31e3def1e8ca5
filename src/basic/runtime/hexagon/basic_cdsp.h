// The process-wide session with the basic DSP library, through which the operators' DSP back ends
// run. Any thread may call, but not while the library starts or stops.
#pragma once

#include <array>
#include <type_traits>

#include "basic/runtime/hexagon/session.h"

namespace zolvic {

// `switches` holds the DSP switch and the unsigned-domain switch. The first call opens the library.
int BasicCdspHostInit(const uint32_t* switches);
int BasicCdspHostUnit();

// Runs "group:function" on registered matrices and waits for it.
int BasicCdspHostCall(const std::vector<ZolvicMat*>& in, const std::vector<ZolvicMat*>& out,
                      const char* group, const char* function, void* param, int param_len);

// A `value` of 0 stands for the session's handle.
int BasicCdspHostSetClk(uint64_t value, uint32_t clock);

// A row of a back end's table of function names, for FindRow.
template <size_t kKeyCount>
struct ZolvicCdspNameRow {
  std::array<int, kKeyCount> keys;
  char name[128];  // The function part of the operation's name.
};

// All that a back end does after its checks: register, call, deregister (`release` as
// WithCdspMem takes it). Returns 0 or -1.
template <typename Param>
int RunOnCdsp(const std::vector<ZolvicMat*>& in, const std::vector<ZolvicMat*>& out,
              const char* group, const char* function, const Param& param,
              CdspFailureTexts texts = {}, CallSite site = {},
              CdspRelease release = CdspRelease::kRegistered) {
  static_assert(std::is_trivially_copyable_v<Param> && !std::is_pointer_v<Param>);
  Param block = param;
  const auto call = [&] {
    return BasicCdspHostCall(in, out, group, function, &block, sizeof block);
  };
  return WithCdspMem(in, out, call, texts, site, release);
}

// The same with the result of a look-up, which may be null.
template <size_t kKeyCount, typename Param>
int RunOnCdsp(const std::vector<ZolvicMat*>& in, const std::vector<ZolvicMat*>& out,
              const char* group, const ZolvicCdspNameRow<kKeyCount>* row, const Param& param,
              CdspFailureTexts texts = {}, CallSite site = {}) {
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail", site);
  return RunOnCdsp(in, out, group, row->name, param, texts, site);
}

// The same with the look-up made once the matrices are registered, as the back ends whose
// registration comes first want it; `release` as WithCdspMem takes it.
template <size_t kKeyCount, typename Param>
int RunOnCdspRegisteredFirst(const std::vector<ZolvicMat*>& in, const std::vector<ZolvicMat*>& out,
                             const char* group, const ZolvicCdspNameRow<kKeyCount>* row,
                             const Param& param, CdspFailureTexts texts = {}, CallSite site = {},
                             CdspRelease release = CdspRelease::kRegistered) {
  static_assert(std::is_trivially_copyable_v<Param> && !std::is_pointer_v<Param>);
  // The call reports its own failure, with the text it had before WithCdspMem is told so.
  const char* const call_failed = texts.call;
  Param block = param;
  const auto call = [&] {
    if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail", site);
    if (BasicCdspHostCall(in, out, group, row->name, &block, sizeof block) == ZOLVIC_OK) {
      return static_cast<int>(ZOLVIC_OK);
    }
    return PassOn(ZOLVIC_ERR_UNKNOWN, call_failed, site);
  };
  texts.call = nullptr;
  return WithCdspMem(in, out, call, texts, site, release);
}

}  // namespace zolvic
