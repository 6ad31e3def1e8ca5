#pragma once

#include "basic/utils/memory.h"
#include "preview/rectify/common.h"

namespace zolvic::rectify {

// A new zeroed block of width x height bytes (rows of `width`, as `src` has them) holding `src`
// warped by `H`, which takes positions of `src` to those of the result; null when none was made.
// A pixel whose source lacks a right or a lower neighbour is black, so even the identity blanks the
// last row and column.
Block<uint8_t[]> qxWarpImage(const float H[9], const uint8_t* src, int width, int height,
                             bool bVerbose);

}  // namespace zolvic::rectify
