#include "basic/mat/rotation.h"

#include "basic/mat/core/operands.h"

namespace zolvic {
namespace {

int CheckRotation(const ZolvicMat& src, const ZolvicMat& dst, int angle) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  if (src.type() != dst.type() || src.layout() != dst.layout() ||
      (angle != 90 && angle != 180 && angle != 270)) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "failed to get func");
  }
  const ZolvicSize size = angle == 180 ? src.size() : ZolvicSize{src.height(), src.width()};
  if (!HasShape(dst, size, src.channels())) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "the size between src and dst should be same!\n");
  }
  return Require(!Overlap(src, dst));
}

}  // namespace

int ZolvicRotation(const void* src, void* dst, int angle) {
  return ZolvicRotationImpl(src, dst, angle, ZOLVIC_IMPL_DEFAULT);
}

int ZolvicRotationImpl(const void* src, void* dst, int angle, int impl) {
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  const auto run = [&](auto back_end) {
    ZOLVIC_TRY(CheckRotation(in, out, angle));
    return back_end(in, out, angle);
  };
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      return run(RotationNeon);
    case ZOLVIC_IMPL_NONE:
      return run(RotationNone);
    case ZOLVIC_IMPL_CDSP:
      return run(RotationCdsp);
    default:
      return FailImpl();
  }
}

}  // namespace zolvic
