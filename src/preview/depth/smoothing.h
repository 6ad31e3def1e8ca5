// The last steps of a refine job: smoothing within a frame, and from frame to frame.
#pragma once

#include "preview/depth/depth_common.h"

namespace zolvic {

inline constexpr int kRatioNotWhole = 2;

// The domain-transform filter, in place: box means over distances that grow with each difference
// of value. The image guides itself; `guide` is not read. sigmaS / sigmaR must be a whole number,
// and not negative.
int FilterDT(ZolvicImg* guide, ZolvicImg* img, uint32_t iterations, float sigmaS, float sigmaR);

// One iteration of FilterDT, then a median. The context is not read.
int PreviewDepthSmooth(stPreviewDepth* ctx, ZolvicImg* disp, uint32_t sigmaS, uint32_t sigmaR,
                       uint32_t ksize);

// Keeps `refined` in the ring, and blends the last three where they agree and show no person.
int PreviewDepthTemporalBlend(stPreviewDepth* ctx);

}  // namespace zolvic
