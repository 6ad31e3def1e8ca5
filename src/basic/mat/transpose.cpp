#include "basic/mat/transpose.h"

#include "basic/mat/core/operands.h"
#include "basic/utils/bands.h"

namespace zolvic {
int ZolvicTranspose(const void* src, void* dst) {
  return ZolvicTransposeImpl(src, dst, ZOLVIC_IMPL_DEFAULT, nullptr);
}

int ZolvicTransposeImpl(const void* src, void* dst, int impl, void* param) {
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  // Each back end checks its operands.
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      // A count of 1 is the calling thread, as 0 is.
      return TransposeNeon(&in, &out, BandCount(param) >= 2 ? BandCount(param) : 0);
    case ZOLVIC_IMPL_NONE:
      return TransposeNone(&in, &out);
    case ZOLVIC_IMPL_OPENCL:
      return TransposeOpencl(&in, &out, /*tune=*/0, param);
    default:
      return FailImpl();
  }
}

}  // namespace zolvic
