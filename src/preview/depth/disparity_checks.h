// What follows block matching: rare disparities go, and a poor map asks for a new alignment.
#pragma once

#include "preview/depth/depth_common.h"

namespace zolvic {

// Clears every pixel whose value occurs fewer than `least` times.
void ClearRareValues(PlaneView<uint8_t> disparity, uint32_t least);

// On dispD1, with a calibMode of 1 only.
void PreviewDispHistClean(stPreviewDepth* ctx);

// Sets `recalc` when the scene and its disparity are both flat, or too few pixels are matched;
// -3 without a work image, `recalc` unchanged.
int PreviewSpDispCheck(stPreviewDepth* ctx, bool& recalc);

// Of the five-point Laplacian, mapped to 0..254, over the interior; the mapped values are left in
// the interior of `work`, whose rows are as wide as the source. In floats.
float LaplacianVariance(const ZolvicImg* src, ZolvicImg* work);

}  // namespace zolvic
