// The chroma of mode 2 as a disc blur on the accelerator, which the job does not use: it blurs the
// chroma with a Gaussian instead.
#pragma once

#include "algos/bokeh/core/bokeh.h"
#include "preview/effect/effect_common.h"

namespace zolvic {

// The parameters of an accelerated blur of `discs` steps, over the context's `gatherTable`.
ZolvicGatherBlurParam AcceleratedGatherParam(int discs, int radiusScale);

// Both chroma planes disc-blurred at the chroma size over D1, with the weights and radii of mode 2
// brought there and the radii halved, as that size is, then scaled up into the outputs.
int QxGatherBlurAccelerateUV(stBokehPreview* ctx, ZolvicImg* outU, ZolvicImg* outV);

}  // namespace zolvic
