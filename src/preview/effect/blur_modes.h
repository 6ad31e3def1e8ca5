// The four blurs. Each blurs Y at the guide resolution and blends that over the sharp plane.
#pragma once

#include "preview/effect/effect_common.h"

namespace zolvic {

// Mode 0: the group's Gaussian of the background at G, blended by the focus weights. `level` is not
// read.
int PreviewBlurMode0(stBokehMode0* group, int level, ZolvicImg* mapD2, ZolvicImg* mapFull,
                     ZolvicImg* guideY, ZolvicImg* inY, ZolvicImg* outY, ZolvicImg* inU,
                     ZolvicImg* inV, ZolvicImg* outU, ZolvicImg* outV);
// Its blur at G: 0, or -1 after the failing step's message.
int QxPreviewBlurWithMask(stBokehMode0* group, ZolvicImg* guideY);

// Mode 1: a box of each pixel's own radius.
int QxBoxBlurYUV(stBokehPreview* ctx, ZolvicImg* outY, ZolvicImg* outU, ZolvicImg* outV);

// Mode 2: a disc of each pixel's own radius, on the DSP with `accel`.
int QxGatherBlurYUV(stBokehPreview* ctx, ZolvicImg* outY, ZolvicImg* outU, ZolvicImg* outV);

// The chroma of modes 1 and 2: a Gaussian of size `ksize` at the chroma size over D1, blended by
// the radius there.
int QxGaussianBlurAccelerateBoxUV(stBokehPreview* ctx, ZolvicImg* outU, ZolvicImg* outV, int ksize);
int QxGaussianBlurAccelerateGatherUV(stBokehPreview* ctx, ZolvicImg* outU, ZolvicImg* outV,
                                     int ksize);

// Mode 3: a light and a strong blur over the sharp plane by each pixel's class in mapFull.
int PreviewBlurMode3(stBokehMode3* group, ZolvicImg* inY, ZolvicImg* mapFull, ZolvicImg* outY,
                     ZolvicImg* inU, ZolvicImg* inV, ZolvicImg* outU, ZolvicImg* outV);
// Both chroma planes blurred, and with a mask blended over the planes as they came; a factor
// other than 1 blurs them reduced, without the mask. The status of the second blur, or of the
// first when that one failed.
int QxBlurUVWithMask(const ZolvicImg* inU, const ZolvicImg* inV, int ksize, ZolvicImg* outU,
                     ZolvicImg* outV, int factor, const ZolvicImg* mask, float sigma);

// Derives the blend weights from the radii, lets them reach a little into the sharp region, and
// gives that region a radius too. Both images have one size.
int SegDofToRefineRadius(ZolvicImg* radius, ZolvicImg* weight, int radiusScale, int D1);

// I(y, x) is the sum of `src` over rows 0 to y and columns 0 to x; `dst` is U32 of its size.
int IntegralImageU8(const ZolvicImg* src, ZolvicImg* dst);

// The pixel counts of the boxes of half size 0 to 40: (2k)^2, and 1 for the empty one.
inline constexpr int kBoxAreas = 41;
extern const std::array<int32_t, kBoxAreas> kBoxArea;

// The mean over a box whose half size is the radius over `radiusScale`, which is at most
// `padRadius`, with `areas` as the boxes' pixel counts. A fraction mixes in the next smaller box.
int QxBoxBlur(const ZolvicImg* src, const ZolvicImg* radius, int padRadius, const int32_t* areas,
              int radiusScale, ZolvicImg* dst);

// The same Gaussian of both chroma planes.
int QxGaussianBlurUV(const ZolvicImg* inU, const ZolvicImg* inV, int ksize, float sigma,
                     ZolvicImg* outU, ZolvicImg* outV);

// Of any odd size, in floats, into `dst` of the source's size. Sideways the edge pixel repeats, and
// up and down the outer n / 2 rows of the rows filtered across. Returns 0, or the status of a
// temporary or a border that could not be made, and then leaves `dst` as it was: mode 3 passes
// that on, as a frame blended from the last job's strong blur is not this job's.
int QxGaussianBlurSeparable(ZolvicImg* src, ZolvicImg* dst, int n, float sigma);

}  // namespace zolvic
