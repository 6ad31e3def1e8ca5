// Mode 2 without the accelerator: a weighted mean over a disc of each pixel's own radius, from row
// prefix sums. The disc table and the parameter record are those of the context.
#pragma once

#include "preview/effect/effect_common.h"

namespace zolvic {

// Half-widths of each disc's rows, and each disc's pixel count.
void FillDiscTable(QxDiscTable& table);

// Widens the 8-bit blend weights to the 16 bits that the blur reads; -2 without both images.
int SpotProcess(const ZolvicImg* weight, ZolvicImg* weight16);

// Pads the source by radius + 1 and forms the prefix sums of weight * source and of weight.
int PreGatherBlur(const ZolvicImg* src, const ZolvicImg* weight, const QxGatherParam* param,
                  ZolvicImg* paddedSrc, ZolvicImg* sumWS, ZolvicImg* sumW);

// Writes the pixels whose radius rounds up to `step` discs, mixed with a smaller disc.
void GatherBlurStep(const ZolvicImg* sumWS, const ZolvicImg* sumW, const ZolvicImg* paddedSrc,
                    const QxDiscTable* table, const ZolvicImg* radius, int step,
                    const QxGatherParam* param, ZolvicImg* dst);

// The whole blur; pixels of radius 0 keep the source. -4 without an image or memory, and when the
// padding or the sums cannot be made, which leaves `dst` as it was.
int GatherBlur(ZolvicImg* src, ZolvicImg* weight, const QxDiscTable* table, ZolvicImg* radius,
               const QxGatherParam* param, ZolvicImg* dst);

}  // namespace zolvic
