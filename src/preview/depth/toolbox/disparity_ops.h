// Operations on disparity maps that the preview's two jobs do not use. 0 is no match throughout.
#pragma once

#include <bitset>

#include "preview/depth/depth_common.h"

namespace zolvic {

// 255 - ceil(disparity) + offset, or 0 outside 0..255. Over 8 fraction bits mean 4.
void FixedPointToCodes(PlaneView<const int16_t> disparity, uint32_t fraction_bits, int offset,
                       PlaneView<uint8_t> codes);

// The same with `shift` fraction bits, whatever their number.
void ShiftedFixedPointToCodes(PlaneView<const int16_t> disparity, uint32_t shift, int offset,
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

// The codes at which the matches counted from the lowest reach 0.2 % of the pixels, kept within
// 20..100, and 1 %, kept within 40..200.
std::pair<int, int> HistogramBounds(PlaneView<const uint8_t> disparity);

// Clears the values that occur fewer than trunc(7000 / size * 0.6 * factor) times.
void ClearRareValuesScaled(PlaneView<uint8_t> disparity, double size, double factor);

// Clears what lies outside a mask value of 255, then the values that occur fewer than
// 2856 / scale^2 times or lie outside 0.1..0.9 of the code range.
void ClearRareValuesInBand(PlaneView<uint8_t> disparity, PlaneView<const uint8_t> mask,
                           uint32_t scale);

// Clears the pixels whose value has no count.
void ClearUncounted(PlaneView<uint8_t> disparity, const Histogram& counts);

// 6 from a mask value of 140 on, else 0.
void ThresholdMask(PlaneView<uint8_t> mask);

}  // namespace zolvic
