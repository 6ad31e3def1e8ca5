#include "basic/mat/transpose.h"

#include "basic/mat/core/operands.h"
#include "basic/utils/bands.h"

namespace zolvic {
namespace {

// The GPU kernels check nothing themselves.
int CheckTransposeOnGpu(const ZolvicMat& src, const ZolvicMat& dst) {
  ZOLVIC_TRY(Require(src.type() == dst.type()));
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  if (src.type() != dst.type() || src.layout() != dst.layout()) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "failed to get func");
  }
  if (src.height() != dst.width() || src.width() != dst.height()) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "the size between src and dst should be same!\n");
  }
  if (src.channels() != 1 || dst.channels() != 1) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "the channel should be 1!\n");
  }
  return ZOLVIC_OK;
}

}  // namespace

int ZolvicTranspose(const void* src, void* dst) {
  return ZolvicTransposeImpl(src, dst, ZOLVIC_IMPL_DEFAULT, nullptr);
}

int ZolvicTransposeImpl(const void* src, void* dst, int impl, void* param) {
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  // Each back end checks its operands; no transpose can run in place.
  if (impl >= ZOLVIC_IMPL_DEFAULT && impl <= ZOLVIC_IMPL_OPENCL) {
    ZOLVIC_TRY(Require(!Overlap(in, out)));
  }
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      // A count of 1 is the calling thread, as 0 is.
      return TransposeNeon(in, out, BandCount(param) >= 2 ? BandCount(param) : 0);
    case ZOLVIC_IMPL_NONE:
      return TransposeNone(in, out);
    case ZOLVIC_IMPL_OPENCL:
      ZOLVIC_TRY(CheckTransposeOnGpu(in, out));
      return TransposeOpencl(in, out, /*tune=*/0, param);
    default:
      return FailImpl();
  }
}

}  // namespace zolvic
