// Edge-aware smoothing by weighted least squares along rows. The preview's jobs do not use it.
#pragma once

#include "preview/depth/depth_common.h"

namespace zolvic {

// About exp(-|difference| / scale), in steps of a hundredth of the exponent and at least e^-9.99.
float RangeWeight(int difference, float scale);

// Solves (1 + lambda * L) out = in for each row, L being the Laplacian of the row with the range
// weights of the guide.
int SmoothRows(PlaneView<const uint8_t> guide, PlaneView<const uint8_t> in, float lambda,
               float scale, PlaneView<uint8_t> out);

// Smooths three channels, each guided by itself, in up to `passes` passes of changing strength.
int SmoothChannels(const std::array<PlaneView<uint8_t>, 3>& channels, int lambda, float scale,
                   int passes);

}  // namespace zolvic
