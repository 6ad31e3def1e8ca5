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
