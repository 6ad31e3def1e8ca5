// The factory data of a context from launch to close, and undistortion by it.
#pragma once

#include "preview/rectify/common.h"

namespace zolvic::rectify {

// Makes the matrices and the tables; with RECTIFY_UNDIS_MAP it also reads the block and builds the
// maps. What a failure leaves behind is for the release.
int PreviewRectifyInitWhenLaunchFactoryForVEZedav(stCalibRemapInfo* info);
void initUndistortMaps(stCalibRemapInfo* info, uint32_t undisMode);
void releaseFactoryRectify(stCalibRemapInfo* info);

// Both work in place, and do nothing without RECTIFY_UNDIS_MAP. The points are of w x h images;
// after a failure they are as they came.
int QxUndisImageProc(stCalibRemapInfo* info, ZolvicImg* mainD1, ZolvicImg* auxD1);
int QxUndisPointProc(const stCalibRemapInfo* info, Points& mainPts, Points& auxPts, int w, int h);

}  // namespace zolvic::rectify
