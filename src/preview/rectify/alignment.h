// A calibration frame's work: judging the homography in force, and replacing it.
#pragma once

#include <array>

#include "preview/rectify/common.h"

namespace zolvic::rectify {

// How many times larger D1 is than D2; 0 when that is no whole number.
// The integer quotient d2Div / d1Div; 0 where it would leave no D2 image (or divide by 0).
inline int ScaleRatio(const stCalibRemapInfo& info) {
  return info.d1Div > 0 && info.d2Div >= info.d1Div ? info.d2Div / info.d1Div : 0;
}

// Matches the context's main D2 image with `matched_aux`, and fits anew when `trigger` is set or
// the pairs disagree under `rectParams.H`. An implausible fit is dropped and sets `refused`; that
// is no failure. May throw.
int UpdateAlignment(stRectify& st, const ZolvicImg* matched_aux, bool trigger, bool& refused);

// The shares of D2 pairs that lie within one, two and three D1 pixels across the baseline, as
// rectifyResidualStats leaves them for its caller. One for each thread rather than one for the
// process: two engines' main threads would otherwise write them at once.
extern thread_local float g_residualFractions[3];

void rectifyResidualStats(const stRectify* st, Points main, Points mapped);

// Despite its name, the mean squared difference across the baseline.
float CalStandardDeviation(int orientation, const Points& main, const Points& mapped);

}  // namespace zolvic::rectify
