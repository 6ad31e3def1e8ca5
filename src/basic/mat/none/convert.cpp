/*
 * Converts interleaved images between element types, computing alpha * x + beta for each element.
 * ConvertToNone checks kind and layout and picks the kernel for the pair of types from kRows; the
 * kernel then checks the shapes before it writes. The kernels have external linkage, so each tests
 * its pointers itself.
 */
#include "basic/mat/none/convert.h"

#include "basic/mat/convert.h"
#include "basic/mat/core/operands.h"

namespace zolvic {
namespace {

// The body of every portable kernel; `site` is the kernel's.
template <typename From, typename To>
int ConvertC(const ZolvicMat* src, ZolvicMat* dst, float alpha, float beta, CallSite site = {}) {
  if (!src || !dst) return FailNull(site);
  ZOLVIC_TRY(CheckConvertShapes(*src, *dst, /*portable=*/true, site));
  const PlaneView<const From> in = PlaneOf<const From>(*src);
  const PlaneView<To> out = PlaneOf<To>(*dst);
  const int length = in.row_length();
  for (int y = 0; y < in.height; ++y) {
    const From* from = in.row(y);
    To* to = out.row(y);
    // One flat loop covers all channels, since interleaved rows hold them side by side and both
    // sides have equal channel counts.
    for (int i = 0; i < length; ++i) {
      // std::fma rounds once, after the addition. Integers above 2^24 may already change in the
      // cast to float: 16777217 becomes 16777216, even with alpha 1 and beta 0.
      to[i] = ConvertElement<To>(std::fma(static_cast<float>(from[i]), alpha, beta));
    }
  }
  return ZOLVIC_OK;
}

#define ROW(kernel, S, From, D, To) {{ZOLVIC_MAT_##S, ZOLVIC_MAT_##D}, kernel, #kernel},
// The kernels are defined further down; their declarations in the header let the table name them
// here.
constexpr ConvertRow kRows[] = {ZOLVIC_PORTABLE_CONVERSIONS(ROW)};
#undef ROW

}  // namespace

#define KERNEL(kernel, S, From, D, To)                                        \
  int kernel(const ZolvicMat* src, ZolvicMat* dst, float alpha, float beta) { \
    return ConvertC<From, To>(src, dst, alpha, beta);                         \
  }
ZOLVIC_PORTABLE_CONVERSIONS(KERNEL)
#undef KERNEL

int CheckConvertKinds(const ZolvicMat& src, const ZolvicMat& dst, CallSite site) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}, site));
  const bool interleaved =
      src.layout() == ZOLVIC_LAYOUT_CH_LAST && dst.layout() == ZOLVIC_LAYOUT_CH_LAST;
  return interleaved ? ZOLVIC_OK : Fail(ZOLVIC_ERR_BAD_ARG, "not img mat", site);
}

int CheckConvertShapes(const ZolvicMat& src, const ZolvicMat& dst, bool portable, CallSite site) {
  // Channels are compared first, so a pair that differs in both respects gets the channel text.
  if (src.channels() != dst.channels()) {
    return Fail(ZOLVIC_ERR_UNKNOWN,
                portable ? "the channel between src                       and dst should be same!\n"
                         : "the channel between src and dst should be same!\n",
                site);
  }
  if (src.size() != dst.size()) {
    return Fail(ZOLVIC_ERR_UNKNOWN,
                portable ? "the size between src                          and dst should be same!\n"
                         : "the size between src and dst should be same!\n",
                site);
  }
  return ZOLVIC_OK;
}

int ConvertToNone(const ZolvicMat* src, ZolvicMat* dst, float alpha, float beta) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckConvertKinds(*src, *dst));
  // Types outside the list, such as F64, find no row, and the null goes on to RunKernel with the
  // text for it.
  const ConvertRow* row = FindRow(kRows, {src->type(), dst->type()});
  if (row && !row->kernel) return FailNull();
  return RunKernel(row, "get C Impl failed", src, dst, alpha, beta);
}

}  // namespace zolvic
