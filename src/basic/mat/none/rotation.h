#pragma once

#include "basic/mat/core/mat.h"
#include "basic/mat/none/transpose.h"

namespace zolvic {

// Swaps left and right.
inline void MirrorPlane(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst) {
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < src.width; ++x) {
      for (int c = 0; c < src.channels; ++c)
        dst.pixel(src.width - 1 - x, y)[c] = src.pixel(x, y)[c];
    }
  }
}

// Every rotation is a transpose or a mirror with one side upside down.
template <int kAngle, auto kTranspose = TransposePlane<uint8_t>, auto kMirror = MirrorPlane>
void RotatePlane(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst) {
  if (src.width < 1 || src.height < 1) return;
  if constexpr (kAngle == 90) kTranspose(src.flipped(), dst);
  if constexpr (kAngle == 180) kMirror(src.flipped(), dst);
  if constexpr (kAngle == 270) kTranspose(src, dst.flipped());
}

// What each rotation kernel refuses before it writes, reported under `site`'s name: shapes that
// do not fit the angle, and an element type other than U8.
int CheckRotationShapes(const ZolvicMat& src, const ZolvicMat& dst, int angle, CallSite site);

// The first row of `rows` for the element types and layouts of both operands and the angle.
template <typename Row, size_t kRowCount>
const Row* FindRotationRow(const Row (&rows)[kRowCount], const ZolvicMat& src, const ZolvicMat& dst,
                           int angle) {
  for (const Row& row : rows) {
    if (row.keys[0] == src.type() && row.keys[0] == dst.type() && row.keys[1] == src.layout() &&
        row.keys[1] == dst.layout() && row.keys[2] == angle) {
      return &row;
    }
  }
  return nullptr;
}

}  // namespace zolvic
