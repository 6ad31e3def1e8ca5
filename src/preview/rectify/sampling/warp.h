#pragma once

#include "preview/rectify/common.h"

namespace zolvic::rectify {

// `H` takes positions of `src` to those of `dst`. A pixel whose source lacks a right or a lower
// neighbour is black, so even the identity blanks the last row and column.
void qxWarpImage(const float H[9], GrayView src, PlaneView<uint8_t> dst, bool bVerbose);

}  // namespace zolvic::rectify
