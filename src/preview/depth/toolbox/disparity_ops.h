// Operations on disparity maps that the preview's two jobs do not use. 0 is no match throughout.
#pragma once

#include <bitset>

#include "preview/depth/depth_common.h"

namespace zolvic {

// 255 - ceil(disparity) + offset, or 0 outside 0..255. Over 8 fraction bits mean 4.
void FixedPointToCodes(PlaneView<const int16_t> disparity, uint32_t fraction_bits, int offset,
                       PlaneView<uint8_t> codes);

// Maps the matched pixels from their own range onto 0..255. One value alone stays.
void StretchDisparity(PlaneView<uint8_t> disparity);

// Each hole takes its left neighbour, or in the first column the one above. At least 2 x 2.
void PropagateIntoHoles(PlaneView<uint8_t> disparity);

// Clears what the counts do not hold. Each flagged value then gives way to the commonest one
// around it, looked for further out while that or the runner-up is flagged too. The counts follow.
void ReplaceByMode(PlaneView<uint8_t> disparity, const std::bitset<256>& flagged,
                   Histogram& counts);

struct ValueClass {
  uint64_t count;
  double mean;  // Both 0 for an empty class.
  double variance;
};

// The matched pixels below `split`, which are near, and the others.
std::array<ValueClass, 2> SplitHistogram(const Histogram& counts, int split);

// When the matches span fewer than `least_range` codes, the tags stand in for the depth.
void FallBackOnTags(PlaneView<uint8_t> disparity, PlaneView<const uint8_t> tags, int least_range,
                    PlaneView<int16_t> confidence);

// Fills the holes under the mask from the plane through the matches under it, if there is one.
void FillHolesWithPlane(PlaneView<uint8_t> disparity, PlaneView<const uint8_t> fill_mask,
                        PlaneView<int16_t> confidence);

// 6 from a mask value of 140 on, else 0.
void ThresholdMask(PlaneView<uint8_t> mask);

}  // namespace zolvic
