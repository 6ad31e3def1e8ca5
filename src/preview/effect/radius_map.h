// How modes 1 to 3 turn the depth map into a radius for each pixel.
#pragma once

#include "preview/effect/effect_common.h"

namespace zolvic {

// Finds the tails of `depth` and clips it to them; -4 without it.
int EliminateAbnormalDisp(stBokehPreview* ctx, ZolvicImg* depth);

// The same, then the depth in focus and the sharp band; -1 when the clipping fails.
int DofSegmentation(stBokehPreview* ctx, ZolvicImg* depth);

// Sets the radius limits and the table, and maps `depth` into mapD2 and mapFull; -4 without it.
int CalcRadiusMap(stBokehPreview* ctx, ZolvicImg* depth);

// No limit exceeds this.
float RadiusCap(const stBokehPreview& ctx);

// The median of the depth map around the focus point, as a byte of at least 1.
int CalFocusDisp(const stBokehPreview* ctx, uint8_t* median);

// Fills radiusLut: 0 in the band, rising to the limits at tailLow and tailHigh; -4 without it.
int CircleofConfusionMapping(stBokehPreview* ctx);

// The same with the far span ending at `far_end`; for the spare operations.
int FillRadiusLut(stBokehPreview& ctx, int far_end);

// Each pixel of `dst` is its `src` value's entry of the 256 in `table`, rounded up, as a byte; -4
// without an argument.
int DofSegLUT(const ZolvicImg* src, const float* table, ZolvicImg* dst);

}  // namespace zolvic
