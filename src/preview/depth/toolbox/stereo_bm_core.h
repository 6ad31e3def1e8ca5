// A block matcher of the stage's own, with fractions of a pixel. The stereo job does not use it.
#pragma once

#include "preview/depth/depth_common.h"

namespace zolvic {

// disparity + numerator / denominator in 1/256 pixel; no fraction for a denominator of 0. The
// numerator's 256 parts are formed in 64 bits, as window costs reach 2^24.
constexpr int32_t BMSubPixelQ8(int32_t disparity, int32_t numerator, int32_t denominator) {
  return disparity * 256 +
         static_cast<int32_t>(denominator != 0 ? int64_t{numerator} * 256 / denominator : 0);
}

// Matches two prefiltered images, in 1/256 pixel. A pixel that is rejected, or whose windows do not
// all lie in the images, gets one less than the smallest disparity.
int StereoBMCore(PlaneView<const uint8_t> left, PlaneView<const uint8_t> right,
                 PlaneView<int16_t> disparity, const stDepthStereoBlock& params);

}  // namespace zolvic
