// The pieces of the NEON rotations that stand on their own.
#pragma once

#include "basic/mat/core/mat.h"
#include "basic/utils/plane_view.h"

namespace zolvic {

// Destination pixel N - 1 - k is source pixel k, over the N pixels of two matrices without row
// padding, for 1, 3 or 4 channels; other counts write nothing.
void RotationReverseU8Neon(const ZolvicMat* src, ZolvicMat* dst);

// The 8 x 8-pixel block of source rows `row`.. and columns `column`.. of a 270-degree turn: its
// column k goes to destination row W - 1 - column - k at destination column `row`.
void RotationClock270Block8x8NeonU8C1(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst, int row,
                                      int column);
void RotationClock270Block8x8NeonU8C3(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst, int row,
                                      int column);

}  // namespace zolvic
