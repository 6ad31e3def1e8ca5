// Keeping a camera matrix, 3 x 3 or 3 x 4, in step with its image.
#pragma once

#include "preview/rectify/common.h"

namespace zolvic::rectify {

// 1, or 0 with `K` unchanged for a size of 0 or a matrix of another shape.
int qxGetParaForCentreResizeImage(ZolvicImg* K, int srcW, int srcH, int dstW, int dstH);
int qxGetParaForCentreCropImage(ZolvicImg* K, int srcW, int srcH, int dstW, int dstH);

// From the calibration's size to the sensor's, to the preview's crop, to `d1`. False when a step
// was refused; the others are still taken, unless `until_refused` ends the chain there.
bool CarryToD1(const stCalibRemapInfo& info, Camera camera, ZolvicImg* K, ZolvicSize d1,
               bool until_refused = false);

// Whether the main sensor bins its pixels and reads out only a part of them.
bool IsBinned(const stCalibRemapInfo& info);
ZolvicSize Unbinned(const stCalibRemapInfo& info, ZolvicSize size);

// Fills variant 3's starting model, for images `scale` times smaller than D1. -2 without the
// factory's matrices.
int FactoryParasToOnlineParas(stRectify* st, float scale);

// A header over three rows of `columns` values.
ZolvicImg MatrixOver(double* values, int columns);

}  // namespace zolvic::rectify
