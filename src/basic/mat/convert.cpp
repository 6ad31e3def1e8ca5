#include "basic/mat/convert.h"

#include "basic/mat/core/operands.h"
#include "basic/utils/bands.h"

namespace zolvic {

int ZolvicConvertTo(const void* src, void* dst, float alpha, float beta) {
  return ZolvicConvertToImpl(src, dst, alpha, beta, ZOLVIC_IMPL_DEFAULT, nullptr);
}

int ZolvicConvertToImpl(const void* src, void* dst, float alpha, float beta, int impl,
                        const int* thread_num) {
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  if (impl < ZOLVIC_IMPL_DEFAULT || impl > ZOLVIC_IMPL_NEON) return FailImpl();
  ZOLVIC_TRY(CheckImageKind({&in, &out}));
  ZOLVIC_TRY(Require(in.layout() == ZOLVIC_LAYOUT_CH_LAST && out.layout() == ZOLVIC_LAYOUT_CH_LAST,
                     "not img mat"));
  const bool portable = impl == ZOLVIC_IMPL_NONE;
  if (in.channels() != out.channels()) {
    return Fail(ZOLVIC_ERR_UNKNOWN,
                portable ? "the channel between src                       and dst should be same!\n"
                         : "the channel between src and dst should be same!\n");
  }
  if (in.size() != out.size()) {
    return Fail(ZOLVIC_ERR_UNKNOWN,
                portable ? "the size between src                          and dst should be same!\n"
                         : "the size between src and dst should be same!\n");
  }
  return portable ? ConvertToNone(in, out, alpha, beta)
                  : ConvertToNeon(in, out, alpha, beta, BandCount(thread_num));
}

}  // namespace zolvic
