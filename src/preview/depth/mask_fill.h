// Before the solver: each pixel's confidence, and the holes inside a person filled.
#pragma once

#include "preview/depth/depth_common.h"

namespace zolvic {

// The codes of the tag image. An outline is where the blurred mask is steep.
enum MaskTagCode : uint8_t {
  kTagBackground = 136,
  kTagBackgroundOutline = 196,
  kTagPerson = 120,
  kTagPersonOutline = 60,
};

// Fills `conf` from `refined`; -5 when their sizes differ.
int PreviewDepthConfidence(stPreviewDepth* ctx);

// Turns params.tag from kTagBackground throughout into each pixel's code.
int MaskTag(const ZolvicImg* mask, stMaskTagParams params);

// The inverted gradient map of the mask after `repeats` + 1 Gaussian blurs.
int GradientBorder(const ZolvicImg* mask, ZolvicImg* grad, int repeats, int ksize, int sigma);

// The Sobel magnitude of the interior, stretched to 0..255, into S32. The frame is left alone.
int GradientMap(const ZolvicImg* src, ZolvicImg* dst);
// The same with 255 for the flattest and 0 for the steepest.
int InvertedGradientMap(const ZolvicImg* src, ZolvicImg* dst);

// Fills the holes of `refined` that are tagged kTagPerson.
int PreviewSpDispMskFill(stPreviewDepth* ctx);

// Each hole under the fill mask takes the mean of the disparities under it.
void FillHolesWithMean(ZolvicImg* disp, const ZolvicImg* fillMask, ZolvicImg* conf);

}  // namespace zolvic
