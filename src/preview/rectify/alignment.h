// A calibration frame's work: judging the homography in force, and replacing it.
#pragma once

#include <algorithm>
#include <array>
#include <mutex>

#include "preview/rectify/common.h"

namespace zolvic::rectify {

// How many times larger D1 is than D2; 0 when that is no whole number.
// The integer quotient d2Div / d1Div; 0 where it would leave no D2 image (or divide by 0).
inline int ScaleRatio(const stCalibRemapInfo& info) {
  return info.d1Div > 0 && info.d2Div >= info.d1Div ? info.d2Div / info.d1Div : 0;
}

// Matches the context's main D2 image with `matched_aux`, and fits anew into g_onlineHomography
// when `trigger` is set or the pairs disagree under `rectParams.H`. A fit whose first two diagonal
// entries are below 1 is dropped and sets `recalcHomography`; that is no failure. On 0,
// `rectParams.H` and g_onlineHomography are equal; on a failure the caller makes them so. May
// throw.
int UpdateAlignment(stRectify& st, const ZolvicImg* matched_aux, bool trigger,
                    bool& recalcHomography);

// The homography that the warp applies, at D1 scale; the identity at load. One for the process,
// shared by every context.
extern float g_onlineHomography[9];

// The shares of D2 pairs that lie within one, two and three D1 pixels across the baseline, as
// rectifyResidualStats leaves them for its caller. One for the process.
extern float g_residualFractions[3];

// The two above are read and written whole, under one lock: the main threads of two engines may
// be at them at once, and a matrix read while another is written would mix the two.
std::mutex& SharedMutex();

template <size_t N>
void LoadShared(const float (&shared)[N], float* to) {
  const std::lock_guard lock(SharedMutex());
  std::copy_n(shared, N, to);
}

template <size_t N>
void StoreShared(float (&shared)[N], const float* from) {
  const std::lock_guard lock(SharedMutex());
  std::copy_n(from, N, shared);
}

void rectifyResidualStats(const stRectify* st, Points main, Points mapped);

// Despite its name, the mean squared difference across the baseline.
float CalStandardDeviation(const int32_t* orientation, const Points& main, const Points& mapped);

}  // namespace zolvic::rectify
