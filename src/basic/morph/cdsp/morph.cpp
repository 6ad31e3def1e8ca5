#include "basic/morph/morph.h"

#include "basic/mat/core/operands.h"
#include "basic/morph/cdsp/block.h"
#include "basic/runtime/hexagon/basic_cdsp.h"

namespace zolvic {
namespace {

// Rows {0, 1, op, ksize}, of which only op and ksize are compared: the element type is the DSP's
// to handle.
constexpr ZolvicCdspNameRow<4> kNames[] = {
    {{0, 1, ZOLVIC_MORPH_DILATE, 3}, "dilate3x3"}, {{0, 1, ZOLVIC_MORPH_DILATE, 5}, "dilate5x5"},
    {{0, 1, ZOLVIC_MORPH_DILATE, 7}, "dilate7x7"}, {{0, 1, ZOLVIC_MORPH_DILATE, 9}, "dilate9x9"},
    {{0, 1, ZOLVIC_MORPH_ERODE, 3}, "erode3x3"},   {{0, 1, ZOLVIC_MORPH_ERODE, 5}, "erode5x5"},
    {{0, 1, ZOLVIC_MORPH_ERODE, 7}, "erode7x7"},   {{0, 1, ZOLVIC_MORPH_ERODE, 9}, "erode9x9"},
};

const ZolvicCdspNameRow<4>* FindName(int op, int ksize) {
  for (const auto& row : kNames) {
    if (row.keys[2] == op && row.keys[3] == ksize) return &row;
  }
  return nullptr;
}

}  // namespace

int MorphCdsp(const ZolvicMat* src, ZolvicMat* dst, ZolvicMorphOp op, int ksize,
              ZolvicMorphShape shape, ZolvicPoint anchor, int iterations,
              ZolvicBorderType /*border_type*/, ZolvicBorderValue /*border_value*/) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(Require(shape == ZOLVIC_RECT, "morph cdsp ker_shape must be ZOLVIC_RECT"));
  ZOLVIC_TRY(
      Require(anchor.x == -1 && anchor.y == -1, "morph cdsp anchor.x and anchor.y must be -1"));
  ZOLVIC_TRY(Require(iterations < 2, "morph cdsp iteration must be 1"));
  // The DSP writes the source's rows into the destination, which must hold them.
  ZOLVIC_TRY(Require(dst->size() == src->size(), "bad mat param"));
  // Registration comes before the look-up; both are released afterwards, also one that was never
  // registered.
  return RunOnCdspRegisteredFirst(
      CdspInputs(src), {dst}, "morph", FindName(op, ksize),
      CdspMorphBlock{dst->pitch, src->pitch, src->width(), src->height(), ksize}, {}, {},
      CdspRelease::kEvery);
}

}  // namespace zolvic
