// The start of each job, and how mode 0 finds what is in focus.
#pragma once

#include "preview/effect/effect_common.h"

namespace zolvic {

// Resets the job's members and takes its focus and level; -1 for a level beyond the last.
int QxPreviewBlurParamInit(stBokehPreview* ctx, ZolvicPoint* focus, uint32_t level);

// Sets the Gaussian of mode 3, or that of the level in mode 0; -1 for a level beyond the last.
int QxPreviewSetBlurLevel(stBokehPreview* ctx, uint32_t level);

// The depth map within `reach` of the focus point.
PlaneView<const uint8_t> FocusWindow(const stBokehPreview& ctx, int reach);

// Mode 0, in this order: the distance in focus, the band of depths that stay sharp, and from that
// each pixel's weight in mapD2 and mapFull. Each returns 0.
int QxPreviewCalFocusDist(stBokehPreview* ctx);
int QxPreviewCalFocusRange(stBokehPreview* ctx);
int QxPreviewCalFocusMask(stBokehPreview* ctx);

// Two operations that no job calls. The first value from 0 up below which more than
// `lowFraction` of the image's pixels lie, and the first from 255 down at or below which fewer
// than `highFraction` do, 0 and 255 where none is, as mode 0 finds the tails of its depth map.
int ImgTailValues(const ZolvicImg* img, float lowFraction, float highFraction, int32_t* low,
                  int32_t* high);
// Each pixel of `dst` takes the entry of the 256 in `table` for the pixel of `src`; -1 unless
// both have one size.
int ImgMapTable(const ZolvicImg* src, const uint8_t* table, ZolvicImg* dst);

}  // namespace zolvic
