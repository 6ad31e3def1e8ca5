// The four ways to fit the homography. Each leaves H, `score` and the PAP shares in the record, and
// reports nothing else: the caller judges H, which may hold NaNs.
#pragma once

#include "preview/rectify/fit/homography.h"

namespace zolvic::rectify {

// Only scales x, and scales and shifts y, so it cannot undo a roll.
void findHomography_TeleWide_v0(TeleWideParam& param, const Points& main, const Points& aux);

// The affine entries and then each perspective entry, judged by the mean squared error.
void findHomography_TeleWide_v1(TeleWideParam& param, const Points& main, const Points& aux);

// The same stages, judged by the share of pairs within a pixel.
void findHomography_TeleWide_v2(TeleWideParam& param, const Points& main, const Points& aux);

// Refines the factory's rotation and the auxiliary camera's intrinsics, and composes H from them.
void findHomography_TeleWide_v3(TeleWideParam& param, const Points& main, const Points& aux);

}  // namespace zolvic::rectify
