/*
 * Routes morphology calls on raw operands to a back end. The public entry points fix the operation
 * or the implementation and end in ZolvicMorphImpl, which views both operands as matrices and then
 * calls the function that Choose picks. CheckMorph stands apart from that path: RunMorphPasses
 * calls it before the first pass, under the back end's name.
 */
#include "basic/morph/morph.h"

#include "basic/mat/core/operands.h"

namespace zolvic {
namespace {

// Null for an unlisted value, which ZolvicMorphImpl turns into FailImpl. The default is the NEON
// back end.
MorphBackEnd* Choose(int impl) {
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      return MorphNeon;
    case ZOLVIC_IMPL_NONE:
      return MorphNone;
    case ZOLVIC_IMPL_CDSP:
      return MorphCdsp;
    default:
      return nullptr;
  }
}

}  // namespace

int CheckMorph(const ZolvicMat& src, const ZolvicMat& dst, int ksize, ZolvicPoint anchor,
               CallSite site) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}, site));
  ZOLVIC_TRY(Require(src.type() == dst.type(), "bad mat param", site));
  // dst must already have the size of src, as nothing on this path allocates it.
  ZOLVIC_TRY(Require(src.channels() == 1 && HasShape(dst, src.size(), 1), "bad mat param", site));
  // An arm outside the window would be read beyond the bordered copy.
  const auto in_window = [=](int at) { return at == -1 || (at >= 0 && at < ksize); };
  // With ksize 5, each coordinate may be -1 or 0 to 4, so 5 is refused.
  return Require(in_window(anchor.x) && in_window(anchor.y), "bad mat param", site);
}

int ZolvicMorph(const void* src, void* dst, ZolvicMorphOp op, int ksize, ZolvicMorphShape shape,
                ZolvicPoint anchor, int iterations, ZolvicBorderType border_type,
                ZolvicBorderValue border_value) {
  return ZolvicMorphImpl(src, dst, op, ksize, shape, anchor, iterations, border_type,
                         ZOLVIC_IMPL_DEFAULT, border_value);
}

int ZolvicErode(const void* src, void* dst, int ksize, ZolvicMorphShape shape, ZolvicPoint anchor,
                int iterations, ZolvicBorderType border_type, ZolvicBorderValue border_value) {
  // Do not match the op to the function's name: callers of this one expect the maximum.
  return ZolvicMorphImpl(src, dst, ZOLVIC_MORPH_DILATE, ksize, shape, anchor, iterations,
                         border_type, ZOLVIC_IMPL_DEFAULT, border_value);
}

int ZolvicDilate(const void* src, void* dst, int ksize, ZolvicMorphShape shape, ZolvicPoint anchor,
                 int iterations, ZolvicBorderType border_type, ZolvicBorderValue border_value) {
  return ZolvicMorphImpl(src, dst, ZOLVIC_MORPH_ERODE, ksize, shape, anchor, iterations,
                         border_type, ZOLVIC_IMPL_DEFAULT, border_value);
}

int ZolvicMorphImpl(const void* src, void* dst, ZolvicMorphOp op, int ksize, ZolvicMorphShape shape,
                    ZolvicPoint anchor, int iterations, ZolvicBorderType border_type, int impl,
                    ZolvicBorderValue border_value) {
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  MorphBackEnd* back_end = Choose(impl);
  // Tested after the operands, so a bad operand is reported ahead of an unknown impl.
  if (!back_end) return FailImpl();
  return back_end(&in, &out, op, ksize, shape, anchor, iterations, border_type, border_value);
}

}  // namespace zolvic
