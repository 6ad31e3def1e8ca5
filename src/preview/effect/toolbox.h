// Operations on depth maps and chroma planes that the blur stage's job does not use.
#pragma once

#include "preview/effect/effect_common.h"

namespace zolvic {

// The smallest value and the largest of an 8-bit image.
int ImgMaxMin(const ZolvicImg* img, uint8_t* min, uint8_t* max);

// 255 - v for every pixel.
int ReverseDisparity(ZolvicImg* depth);

// Raises `stretchLimit` to the farthest depth of the wide regions that lie well behind the band.
// It can then end the far span of CircleofConfusionMappingStretch. -4 without the context or its
// depth map.
int DivideDisparity(stBokehPreview* ctx);

// The radii for a blur at the full size over `ratio`, from radiusLutScaled, which it fills; -4
// unless that ratio is positive.
int ReCalcRadiusMapWithDsRatio(stBokehPreview* ctx, float ratio, ZolvicImg* radii);

// Up to `split`, `near` takes a depth's entry and `far` 0. Beyond it `near` takes 255, and `far`
// the entry, but at most that of `cap`.
void SplitDepthIntoMasks(PlaneView<const uint8_t> depth, const ByteTable& table, int split,
                         uint8_t cap, PlaneView<uint8_t> far, PlaneView<uint8_t> near);

// Creates `u` and `v` at `size` and scales the two planes into them.
int ResizeUV(const ZolvicImg* inU, const ZolvicImg* inV, ZolvicSize size, ImgPtr& u, ImgPtr& v);

// Blurs an NV12 frame as colour: converted to three RGB planes, each through the Gaussian of
// `ksize` and `sigma`, and converted back into `dst`, an NV12 frame of the same size.
int QxBlurRGB(const ZolvicImg* src, ZolvicImg* dst, int ksize, float sigma);

// A wider blur for less work: the Gaussian runs on planes that are `factor` times smaller.
int QxBlurUVReduced(const ZolvicImg* inU, const ZolvicImg* inV, int factor, int ksize, float sigma,
                    ZolvicImg* outU, ZolvicImg* outV);

// The row prefix sums of mode 2's blur, of the weights and of their products with the source.
// dst(y, 0) = src(y, 0) and dst(y, x) = dst(y, x - 1) + src(y, x). -1 unless both have one size.
int IntergralRowU16(const ZolvicImg* src, ZolvicImg* dst);
int IntergralRowU32(const ZolvicImg* src, ZolvicImg* dst);

// dst = weight * src, pixel by pixel, with a U16 weight, a U8 source and a U32 product.
int ZolvicImgMulImg(const ZolvicImg* weight, const ZolvicImg* src, ZolvicImg* dst);

}  // namespace zolvic
