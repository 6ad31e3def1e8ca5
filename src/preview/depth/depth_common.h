// What the steps of the depth stage share.
#pragma once

#include <cstdint>

#include "basic/utils/log.h"
#include "preview/helpers/pixels.h"
#include "zolvic/stereo_depth.h"

namespace zolvic {

inline constexpr char kDepthTag[] = "DUZ_PreviewDepth";
inline constexpr char kDepthVersion[] = "1.2.0";

// A pixel's weight in the solver.
inline constexpr int16_t kConfidenceValid = 16384;
inline constexpr int16_t kConfidenceFilled = 4096;
inline constexpr int16_t kConfidenceInvalid = 1;

}  // namespace zolvic
