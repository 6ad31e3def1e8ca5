// The shape of the discs that all the blurs share.
#pragma once

#include <algorithm>

#include "algos/bokeh/core/params.h"
#include "basic/utils/saturate.h"

namespace zolvic {

// How far row `k` of the disc of `radius` reaches from the centre column.
inline uint8_t DiscExtent(int radius, int k) {
  return RoundAway<uint8_t>(std::sqrt((radius + 1) * (radius + 1) - (k + 1) * (k + 1)) - 1);
}

// The square root of n rounded to the nearest integer: the m with m^2 - m < n <= m^2 + m.
constexpr int RoundedRoot(int n) {
  int m = 0;
  while (n > m * m + m) ++m;
  return m;
}

// The extents of DiscExtent for the discs up to kFixedDiscSteps, as constants, for kernels whose
// loads carry them as offsets.
inline constexpr int kFixedDiscSteps = 8;
struct FixedDiscExtents {
  int of[kFixedDiscSteps + 1][kFixedDiscSteps + 1];
};
constexpr FixedDiscExtents MakeFixedDiscExtents() {
  FixedDiscExtents extents{};
  for (int radius = 0; radius <= kFixedDiscSteps; ++radius) {
    for (int k = 0; k <= radius; ++k) {
      const int root = RoundedRoot((radius + 1) * (radius + 1) - (k + 1) * (k + 1));
      extents.of[radius][k] = std::clamp(root - 1, 0, 255);
    }
  }
  return extents;
}
inline constexpr FixedDiscExtents kFixedDiscExtents = MakeFixedDiscExtents();

// Whether `extents` holds those discs up to `reach`, which is at most kFixedDiscSteps.
template <typename Extent>
bool HoldsFixedDiscs(const Extent (&extents)[kDiscSteps][kDiscSteps], int reach) {
  if (reach < 0 || reach > kFixedDiscSteps) return false;
  for (int radius = 0; radius <= reach; ++radius) {
    for (int k = 0; k <= radius; ++k) {
      if (extents[radius][k] != static_cast<Extent>(kFixedDiscExtents.of[radius][k])) return false;
    }
  }
  return true;
}

// Returns the disc's number of pixels.
inline int FillDiscExtents(int radius, uint8_t* extents) {
  int count = -(2 * radius + 1);
  for (int k = 0; k <= radius; ++k) {
    extents[k] = DiscExtent(radius, k);
    count += 2 * (2 * extents[k] + 1);
  }
  return count;
}

// Whether `reach` is a radius of the table, and no disc up to it reaches further.
inline bool WithinReach(const DiscExtents& extents, int reach) {
  if (reach < 0 || reach >= kDiscSteps) return false;
  for (int q = 0; q <= reach; ++q) {
    if (*std::max_element(extents[q], extents[q] + q + 1) > reach) return false;
  }
  return true;
}

}  // namespace zolvic
