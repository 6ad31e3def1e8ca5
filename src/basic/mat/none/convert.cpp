#include "basic/mat/none/convert.h"

#include "basic/mat/convert.h"
#include "basic/mat/core/operands.h"

namespace zolvic {
namespace {

template <typename From, typename To>
void Convert(PlaneView<const From> src, PlaneView<To> dst, float alpha, float beta) {
  const int length = src.row_length();
  for (int y = 0; y < src.height; ++y) {
    const From* from = src.row(y);
    To* to = dst.row(y);
    for (int i = 0; i < length; ++i) {
      to[i] = ConvertElement<To>(std::fma(static_cast<float>(from[i]), alpha, beta));
    }
  }
}

#define ROW(S, From, D, To) \
  {{ZOLVIC_MAT_##S, ZOLVIC_MAT_##D}, kOnMats<Convert<From, To>>, "ConvertTo" #S "To" #D "C"},
constexpr ConvertRow kRows[] = {ZOLVIC_CONVERSIONS(ROW)};

}  // namespace

int CheckConvertKinds(const ZolvicMat& src, const ZolvicMat& dst, CallSite site) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}, site));
  const bool interleaved =
      src.layout() == ZOLVIC_LAYOUT_CH_LAST && dst.layout() == ZOLVIC_LAYOUT_CH_LAST;
  return interleaved ? ZOLVIC_OK : Fail(ZOLVIC_ERR_BAD_ARG, "not img mat", site);
}

int CheckConvertShapes(const ConvertRow& row, const ZolvicMat& src, const ZolvicMat& dst,
                       bool portable, CallSite site) {
  const CallSite kernel = {site.line, row.name, site.file};
  const char* failure = nullptr;
  if (src.channels() != dst.channels()) {
    failure = portable ? "the channel between src                       and dst should be same!\n"
                       : "the channel between src and dst should be same!\n";
  } else if (src.size() != dst.size()) {
    failure = portable ? "the size between src                          and dst should be same!\n"
                       : "the size between src and dst should be same!\n";
  }
  if (!failure) return ZOLVIC_OK;
  Fail(ZOLVIC_ERR_UNKNOWN, failure, kernel);
  return PassOn(ZOLVIC_ERR_UNKNOWN, row.name, site);
}

int ConvertToNone(const ZolvicMat& src, const ZolvicMat& dst, float alpha, float beta) {
  ZOLVIC_TRY(CheckConvertKinds(src, dst));
  const ConvertRow* row = FindRow(kRows, {src.type(), dst.type()});
  if (row && !row->kernel) return FailNull();
  if (row) ZOLVIC_TRY(CheckConvertShapes(*row, src, dst, /*portable=*/true));
  return RunKernel(row, "get C Impl failed", src, dst, alpha, beta);
}

}  // namespace zolvic
