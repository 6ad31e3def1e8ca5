// The last steps of a refine job: smoothing within a frame, and from frame to frame.
#pragma once

#include "preview/depth/depth_common.h"

namespace zolvic {

inline constexpr int kRatioNotWhole = 2;

// The domain-transform filter, in place: box means over distances that grow with each difference
// of value. The image guides itself; `guide` is not read. sigmaS / sigmaR must be a whole number.
int FilterDT(ZolvicImg* guide, ZolvicImg* img, uint32_t iterations, float sigmaS, float sigmaR);

// The filter of FilterDT, which takes the same arguments, once their ratio is whole.
int FilterDTCore(ZolvicImg* guide, ZolvicImg* img, uint32_t iterations, float sigmaS, float sigmaR);

// One pass of FilterDT along the rows of `values`, whose domain coordinates `coords` holds: the
// mean of each pixel's window goes to out(x, y). `radius` is at least 0.
void DomainTransformPass(PlaneView<const int16_t> values, PlaneView<int16_t> out,
                         PlaneView<const int16_t> coords, int radius);

// One iteration of FilterDT, then a median. The context is not read.
int PreviewDepthSmooth(stPreviewDepth* ctx, ZolvicImg* disp, uint32_t sigmaS, uint32_t sigmaR,
                       uint32_t ksize);

// Keeps `refined` in the ring, and blends the last three where they agree and show no person.
int PreviewDepthTemporalBlend(stPreviewDepth* ctx);

}  // namespace zolvic
