#include "basic/mat/rotation.h"

#include "basic/mat/core/operands.h"

namespace zolvic {
namespace {

// The DSP compares nothing, so its operands are checked here as the CPU back ends check theirs.
int CheckRotationOnDsp(const ZolvicMat& src, const ZolvicMat& dst, int angle) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  if (src.type() != dst.type() || src.layout() != dst.layout() ||
      (angle != 90 && angle != 180 && angle != 270)) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "failed to get func");
  }
  const ZolvicSize size = angle == 180 ? src.size() : ZolvicSize{src.height(), src.width()};
  if (!HasShape(dst, size, src.channels())) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "the size between src and dst should be same!\n");
  }
  return ZOLVIC_OK;
}

}  // namespace

int ZolvicRotation(const void* src, void* dst, int angle) {
  return ZolvicRotationImpl(src, dst, angle, ZOLVIC_IMPL_DEFAULT);
}

int ZolvicRotationImpl(const void* src, void* dst, int angle, int impl) {
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  // No rotation can run in place.
  if (impl != ZOLVIC_IMPL_OPENCL && impl >= ZOLVIC_IMPL_DEFAULT && impl <= ZOLVIC_IMPL_CDSP) {
    ZOLVIC_TRY(Require(!Overlap(in, out)));
  }
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      return RotationNeon(in, out, angle);
    case ZOLVIC_IMPL_NONE:
      return RotationNone(in, out, angle);
    case ZOLVIC_IMPL_CDSP:
      ZOLVIC_TRY(CheckRotationOnDsp(in, out, angle));
      return RotationCdsp(in, out, angle);
    default:
      return FailImpl();
  }
}

}  // namespace zolvic
