// Rectification by the factory's polynomial model alone, which the preview does not use. It needs a
// context whose block has been read. Images are of D1 size with tight rows. These may throw when
// memory runs out.
#pragma once

#include "preview/rectify/common.h"

namespace zolvic::rectify {

// Carries both camera matrices and the main projection to D1, in that order. 1, or 0 at the first
// step that is refused, after which no step is taken.
int qxGetParaForCentretransImage(const stCalibRemapInfo* info, ZolvicImg* kMain, ZolvicImg* kAux,
                                 ZolvicImg* pMain);

// Builds `polyMaps` for both calibration sets, for use under the RectifyUndisBit `flags`.
int PreviewStereoGetRemapForDepthForVEZedav(stCalibRemapInfo* info, uint32_t flags);

// In place, by the set whose selection value is nearer to `frameValue`. With RECTIFY_POLY_BOTH both
// images are rectified; without it the auxiliary image is brought into the main one's raw frame.
int PreviewRectifyImgPairFactoryForVEZedav(const stCalibRemapInfo* info, uint8_t* main,
                                           uint8_t* aux);
int rectifySingleFactory(const stCalibRemapInfo* info, uint8_t* image, Camera camera);

// The mean squared difference across the baseline of D1 pairs once rectified; NaN when there is
// none.
double factoryPointError(const stCalibRemapInfo* info, Points main, Points aux);

}  // namespace zolvic::rectify
