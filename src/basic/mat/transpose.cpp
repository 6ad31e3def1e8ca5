#include "basic/mat/transpose.h"

#include "basic/mat/core/operands.h"
#include "basic/utils/bands.h"

namespace zolvic {
namespace {

int CheckTranspose(const ZolvicMat& src, const ZolvicMat& dst) {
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
  return Require(!Overlap(src, dst));
}

}  // namespace

int ZolvicTranspose(const void* src, void* dst) {
  return ZolvicTransposeImpl(src, dst, ZOLVIC_IMPL_DEFAULT, nullptr);
}

int ZolvicTransposeImpl(const void* src, void* dst, int impl, void* param) {
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      ZOLVIC_TRY(CheckTranspose(in, out));
      // A count of 1 is the calling thread, as 0 is.
      return TransposeNeon(in, out, BandCount(param) >= 2 ? BandCount(param) : 0);
    case ZOLVIC_IMPL_NONE:
      ZOLVIC_TRY(CheckTranspose(in, out));
      return TransposeNone(in, out);
    case ZOLVIC_IMPL_OPENCL:
      ZOLVIC_TRY(Require(in.type() == out.type()));
      ZOLVIC_TRY(CheckTranspose(in, out));
      return TransposeOpencl(in, out, /*tune=*/0, param);
    default:
      return FailImpl();
  }
}

}  // namespace zolvic
