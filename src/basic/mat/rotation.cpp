/*
 * Wraps the caller's untyped operands in ZolvicMat views and passes them to the back end that
 * `impl` selects, NEON by default. The angle is passed on unchecked.
 */
#include "basic/mat/rotation.h"

#include "basic/mat/core/operands.h"

namespace zolvic {
int ZolvicRotation(const void* src, void* dst, int angle) {
  return ZolvicRotationImpl(src, dst, angle, ZOLVIC_IMPL_DEFAULT);
}

int ZolvicRotationImpl(const void* src, void* dst, int angle, int impl) {
  ZolvicMat in, out;
  // A failure here returns before a back end runs.
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      return RotationNeon(&in, &out, angle);
    case ZOLVIC_IMPL_NONE:
      return RotationNone(&in, &out, angle);
    case ZOLVIC_IMPL_CDSP:
      return RotationCdsp(&in, &out, angle);
    default:
      return FailImpl();
  }
}

}  // namespace zolvic
