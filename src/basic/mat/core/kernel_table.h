// The constant tables from which a back end takes its kernel:
//
//   constexpr ZolvicKernelRow<2, BlurKernel> kRows[] = {
//       {{ZOLVIC_MAT_U8, 3}, kOnMats<Blur<uint8_t, 3>>, "Blur3x3U8C"},
//   };
//   return RunKernel(FindRow(kRows, {src.type(), ksize}), "get func fail", src, dst);
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "basic/mat/core/mat.h"

namespace zolvic {

// `Kernel` is a function type.
template <size_t kKeyCount, typename Kernel>
struct ZolvicKernelRow {
  std::array<int, kKeyCount> keys;
  Kernel* kernel;
  const char* name;
};

// The four-key row that the filter tables use; a key that a table does not compare holds 0.
template <typename Kernel>
using ZolvicKernelRow4 = ZolvicKernelRow<4, Kernel>;

// The first row with these keys, or null. Any row type with a member `keys` will do.
template <typename Row, size_t kRowCount>
const Row* FindRow(const Row (&rows)[kRowCount], const decltype(Row::keys)& keys) {
  for (const Row& row : rows) {
    if (row.keys == keys) return &row;
  }
  return nullptr;
}

// The text for a failed look-up, and the place that gave it.
struct LookupFailure {
  LookupFailure(const char* text, CallSite at = {}) : info(text), site(at) {}

  const char* info;
  CallSite site;
};

// -1 without a row, -4 for a row without a kernel (no constant table has one), and -1 under the
// row's name when its kernel fails.
template <typename Row, typename... Args>
int RunKernel(const Row* row, LookupFailure missing, Args&&... args) {
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, missing.info, missing.site);
  if (!row->kernel) return Fail(ZOLVIC_ERR_NULL_PTR, "null ptr", missing.site);
  if (row->kernel(std::forward<Args>(args)...) == ZOLVIC_OK) return ZOLVIC_OK;
  return PassOn(ZOLVIC_ERR_UNKNOWN, row->name, missing.site);
}

template <typename Parameter>
struct MatParameter {
  using Type = Parameter;
  static Parameter Pass(Parameter argument) { return argument; }
};

template <typename T>
struct MatParameter<PlaneView<T>> {
  using Type = const ZolvicMat&;
  static PlaneView<T> Pass(const ZolvicMat& mat) { return PlaneOf<T>(mat); }
};

template <auto kCore, typename = decltype(kCore)>
struct MatKernel;

template <auto kCore, typename Result, typename... Parameters>
struct MatKernel<kCore, Result (*)(Parameters...)> {
  static int Run(typename MatParameter<Parameters>::Type... args) {
    if constexpr (std::is_void_v<Result>) {
      kCore(MatParameter<Parameters>::Pass(args)...);
      return ZOLVIC_OK;
    } else {
      return kCore(MatParameter<Parameters>::Pass(args)...);
    }
  }
};

// A core on plane views as a kernel on matrices, so that all element types fit one table: each
// PlaneView<T> parameter becomes a const ZolvicMat&, and the result a status.
template <auto kCore>
inline constexpr auto kOnMats = &MatKernel<kCore>::Run;

}  // namespace zolvic
