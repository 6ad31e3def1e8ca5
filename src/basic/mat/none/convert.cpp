#include "basic/mat/none/convert.h"

#include "basic/mat/convert.h"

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

int ConvertToNone(const ZolvicMat& src, const ZolvicMat& dst, float alpha, float beta) {
  return RunKernel(FindRow(kRows, {src.type(), dst.type()}), "get C Impl failed", src, dst, alpha,
                   beta);
}

}  // namespace zolvic
