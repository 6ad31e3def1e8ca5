#include "basic/morph/morph.h"

#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
#include "basic/morph/cdsp/block.h"
#include "basic/runtime/hexagon/basic_cdsp.h"

namespace zolvic {
namespace {

constexpr ZolvicCdspNameRow<3> kNames[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_MORPH_DILATE, 3}, "dilate3x3"},
    {{ZOLVIC_MAT_U8, ZOLVIC_MORPH_DILATE, 5}, "dilate5x5"},
    {{ZOLVIC_MAT_U8, ZOLVIC_MORPH_DILATE, 7}, "dilate7x7"},
    {{ZOLVIC_MAT_U8, ZOLVIC_MORPH_DILATE, 9}, "dilate9x9"},
    {{ZOLVIC_MAT_U8, ZOLVIC_MORPH_ERODE, 3}, "erode3x3"},
    {{ZOLVIC_MAT_U8, ZOLVIC_MORPH_ERODE, 5}, "erode5x5"},
    {{ZOLVIC_MAT_U8, ZOLVIC_MORPH_ERODE, 7}, "erode7x7"},
    {{ZOLVIC_MAT_U8, ZOLVIC_MORPH_ERODE, 9}, "erode9x9"},
};

}  // namespace

int MorphCdsp(const ZolvicMat* src, ZolvicMat* dst, ZolvicMorphOp op, int ksize,
              ZolvicMorphShape shape, ZolvicPoint anchor, int iterations,
              ZolvicBorderType /*border_type*/, ZolvicBorderValue /*border_value*/) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(Require(shape == ZOLVIC_RECT, "morph cdsp ker_shape must be ZOLVIC_RECT"));
  ZOLVIC_TRY(
      Require(anchor.x == -1 && anchor.y == -1, "morph cdsp anchor.x and anchor.y must be -1"));
  ZOLVIC_TRY(Require(iterations < 2, "morph cdsp iteration must be 1"));
  // The DSP compares nothing, so the operands are held to what it will read and write.
  ZOLVIC_TRY(CheckMorph(*src, *dst, ksize, anchor));
  // Registration comes before the look-up, and the element type is a key: the DSP has U8 alone.
  return RunOnCdspRegisteredFirst(
      {src}, {dst}, "morph", FindRow(kNames, {src->type(), op, ksize}),
      CdspMorphBlock{dst->pitch, src->pitch, src->width(), src->height(), ksize});
}

}  // namespace zolvic
