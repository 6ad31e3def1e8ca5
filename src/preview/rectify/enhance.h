// Adds detail to an auxiliary image that is too flat and dim for matching.
#pragma once

#include "preview/rectify/common.h"

namespace zolvic::rectify {

// Writes `enhanced`, which may be `aux`, only when the thresholds of RectifyParams call for it.
int QxImageEnhanceProc(const stRectify* st, const ZolvicImg* main, const ZolvicImg* aux,
                       ZolvicImg* enhanced);

// The spread of the Laplacian, whose range is scaled to a byte.
float laplacianVariance(GrayView image, PlaneView<uint8_t> scratch);

// The negative Laplacian, clamped, inside a frame of the source's own pixels.
// The two may be one image; without memory for the result, `dst` is left as it was.
void Laplacian(GrayView src, PlaneView<uint8_t> dst);

// Equalises a histogram that is clipped at half its peak.
void clipHistEqualize(GrayView src, PlaneView<uint8_t> dst);

// The mean brightness that the enhancement tests: of every s-th pixel of every s-th row, where s is
// width / 640 above a width of 640, else 1, over one more than their count. Nothing calls it: the
// enhancement takes the same mean from the helper that the depth stage shares.
int sampledMean(const uint8_t* plane, int width, int height, int pitch);

// alpha a + gamma + beta b, truncated and clamped.
void weightedSumU8(GrayView a, GrayView b, PlaneView<uint8_t> dst, double alpha, double beta,
                   double gamma);

}  // namespace zolvic::rectify
