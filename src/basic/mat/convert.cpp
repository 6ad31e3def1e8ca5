/*
 * Views both operands as matrices and runs the scaled conversion on the portable back end if asked
 * for, otherwise on NEON, which is also the default.
 */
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
  // The range test needs ZOLVIC_IMPL_NONE to lie between these two values.
  if (impl < ZOLVIC_IMPL_DEFAULT || impl > ZOLVIC_IMPL_NEON) return FailImpl();
  // Each back end checks its operands.
  return impl == ZOLVIC_IMPL_NONE ? ConvertToNone(&in, &out, alpha, beta)
                                  : ConvertToNeon(&in, &out, alpha, beta, BandCount(thread_num));
}

}  // namespace zolvic
