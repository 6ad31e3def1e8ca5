/*
 * Turns fixed-point disparities into 8-bit codes in which 0 means no match, and offers separate
 * in-place steps that stretch, fill, replace or clear such codes. The steps keep no state between
 * calls: they share only the image and, for some, a histogram or confidence plane that the caller
 * owns. Ranges, modes and classes leave code 0 out, so that holes do not weigh as values.
 */
#include "preview/depth/toolbox/disparity_ops.h"

#include <opencv2/core.hpp>

#include "basic/utils/saturate.h"
#include "preview/depth/disparity_checks.h"
#include "preview/depth/mask_fill.h"

namespace zolvic {
namespace {

// The lowest and the highest match; the first is above the second when there is none.
std::pair<int, int> MatchedRange(PlaneView<const uint8_t> disparity) {
  // Without a match these starting values stand, and the difference is -255: StretchDisparity then
  // returns early, while FallBackOnTags sees a range that is too small.
  int low = 255;
  int high = 0;
  ForEachPixel(
      [&](int code) {
        if (code != 0) low = std::min(low, code);
        high = std::max(high, code);
      },
      disparity);
  return {low, high};
}

// The commonest match within `reach` of a pixel and the runner-up, or 0.
std::array<uint8_t, 2> ModesAround(PlaneView<const uint8_t> disparity, int x, int y, int reach) {
  Histogram counts = CountValues(WindowAround(disparity, {x, y}, reach));
  counts[0] = 0;
  std::array<uint8_t, 2> modes{};
  for (uint8_t& mode : modes) {
    // The first of equal counts wins, so ties go to the lower code, and a window with no matches
    // left yields 0. Clearing the winner lets the next turn find the runner-up.
    mode = std::max_element(counts.begin(), counts.end()) - counts.begin();
    counts[mode] = 0;
  }
  return modes;
}

// Count, mean and variance of the codes from `begin` up to but not including `end`. The variance
// is the mean square less the squared mean: one 10 and three 20s give 325 - 306.25 = 18.75. An
// empty class gives three zeros.
ValueClass ClassOf(const Histogram& counts, int begin, int end) {
  uint64_t count = 0;
  double sum = 0;
  double squares = 0;
  for (int code = begin; code < end; ++code) {
    count += counts[code];
    sum += 1.0 * counts[code] * code;
    squares += 1.0 * counts[code] * code * code;
  }
  const auto divisor = static_cast<double>(std::max<uint64_t>(count, 1));
  const double mean = sum / divisor;
  return {count, mean, squares / divisor - mean * mean};
}

// Calls visit(x, y, code) for each pixel under the mask.
template <typename Visit>
void ForEachUnder(PlaneView<const uint8_t> mask, PlaneView<uint8_t> disparity, Visit visit) {
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      if (mask.row(y)[x] != 0) visit(x, y, disparity.row(y)[x]);
    }
  }
}

}  // namespace

void FixedPointToCodes(PlaneView<const int16_t> disparity, uint32_t fraction_bits, int offset,
                       PlaneView<uint8_t> codes) {
  ShiftedFixedPointToCodes(disparity, fraction_bits <= 8 ? fraction_bits : 4, offset, codes);
}

void ShiftedFixedPointToCodes(PlaneView<const int16_t> disparity, uint32_t shift, int offset,
                              PlaneView<uint8_t> codes) {
  // From 16 bits on, a 16-bit disparity's ceiling is 1 when it is positive and 0 otherwise.
  shift = std::min<uint32_t>(shift, 16);
  ForEachPixel(
      [=](int value, uint8_t& out) {
        // The disparity is rounded up to a whole step before it is subtracted. With a shift of 4
        // and no offset, 96 gives 255 - 6 = 249 and 100 gives 255 - 7 = 248; -20 would give 256,
        // which does not fit and becomes a hole.
        const int64_t code = int64_t{255} - ((value + (1 << shift) - 1) >> shift) + offset;
        out = code >= 0 && code <= 255 ? code : 0;
      },
      disparity, codes);
}

void StretchDisparity(PlaneView<uint8_t> disparity) {
  const std::pair range = MatchedRange(disparity);
  const int span = range.second - range.first;
  if (span < 1) return;
  ForEachPixel([&](uint8_t& code) { code = std::max(code - range.first, 0) * 255 / span; },
               disparity);
}

// The first pixel is settled before the scan, because it has neither a left nor an upper neighbour
// to copy. Its estimate reads the second column and row, so the image must be at least 2 x 2.
// After that a hole takes the pixel to its left, or in column 0 the one above, and no hole
// remains.
void PropagateIntoHoles(PlaneView<uint8_t> disparity) {
  if (uint8_t* first = disparity.row(0); *first == 0) {
    const int around = first[1] + disparity.row(1)[0] + disparity.row(1)[1];
    *first = around < 4 ? 128 : around / 4;
  }
  for (int y = 0; y < disparity.height; ++y) {
    uint8_t* row = disparity.row(y);
    for (int x = 0; x < disparity.width; ++x) {
      if (row[x] == 0) row[x] = x > 0 ? row[x - 1] : disparity.row(y - 1)[0];
    }
  }
}

void ReplaceByMode(PlaneView<uint8_t> disparity, const std::bitset<256>& flagged,
                   Histogram& counts) {
  for (int y = 0; y < disparity.height; ++y) {
    for (int x = 0; x < disparity.width; ++x) {
      uint8_t& code = disparity.row(y)[x];
      // Past this line the code has a count of at least one, so the decrement below cannot pass
      // zero.
      if (counts[code] == 0) code = 0;
      if (code == 0 || !flagged[code]) continue;

      std::array<uint8_t, 2> modes{};
      // The window widens until neither of its two modes is flagged. If that never happens, the
      // mode of the last one, reach 60, is taken even when flagged. Replacements are made in
      // place, so later pixels count them.
      for (int reach = 32; reach <= 60; reach += 4) {
        modes = ModesAround(disparity, x, y, reach);
        if (!flagged[modes[0]] && !flagged[modes[1]]) break;
      }
      --counts[code];
      code = modes[0];
      ++counts[code];
    }
  }
}

std::array<ValueClass, 2> SplitHistogram(const Histogram& counts, int split) {
  // A split of 1 leaves the first class empty, and 256 the second.
  split = std::clamp(split, 1, 256);
  return {ClassOf(counts, 1, split), ClassOf(counts, split, 256)};
}

void FallBackOnTags(PlaneView<uint8_t> disparity, PlaneView<const uint8_t> tags, int least_range,
                    PlaneView<int16_t> confidence) {
  const auto [low, high] = MatchedRange(disparity);
  if (high - low >= least_range) return;
  ForEachPixel(
      [](uint8_t& code, uint8_t tag, int16_t& weight) {
        // Outline pixels keep both their code and their confidence.
        if (tag == kTagBackgroundOutline) return;
        code = tag == kTagBackground ? 128 : tag == kTagPerson ? 64 : 0;
        weight = code != 0 ? kConfidenceValid : kConfidenceInvalid;
      },
      disparity, tags, confidence);
}

// Fits a plane to the matched pixels under the mask, as points (x, y, code), and reads the holes'
// codes off it. The fit is complete before the first hole is written, so filled values do not
// influence it.
void FillHolesWithPlane(PlaneView<uint8_t> disparity, PlaneView<const uint8_t> fill_mask,
                        PlaneView<int16_t> confidence) {
  double count = 0;
  cv::Vec3d sum;
  cv::Matx33d products;
  ForEachUnder(fill_mask, disparity, [&](int x, int y, uint8_t code) {
    if (code == 0) return;
    const cv::Vec3d point(x, y, code);
    ++count;
    sum += point;
    products += point * point.t();
  });
  if (count < 3) return;

  const cv::Vec3d centre = sum / count;
  cv::Vec3d spreads;  // Descending.
  cv::Matx33d axes;
  cv::eigen(products * (1 / count) - centre * centre.t(), spreads, axes);
  // The eigenvectors are rows in the order of `spreads`, so the last is the direction of least
  // spread: the plane's normal.
  const cv::Vec3d normal(axes.row(2).val);
  constexpr double kTiny = 1e-6;
  // A tiny second spread means the points lie on a line, which fixes no plane; a tiny third
  // component means a plane parallel to the code axis, and a division by almost zero below.
  if (spreads[1] < kTiny || std::abs(normal[2]) < kTiny) return;

  ForEachUnder(fill_mask, disparity, [&](int x, int y, uint8_t& code) {
    if (code != 0) return;
    code = RoundEven<uint8_t>(normal.dot(centre - cv::Vec3d(x, y, 0)) / normal[2]);
    confidence.row(y)[x] = kConfidenceFilled;
  });
}

std::pair<int, int> HistogramBounds(PlaneView<const uint8_t> disparity) {
  const Histogram counts = CountValues(disparity);
  const double pixels = 1.0 * disparity.width * disparity.height;
  // The first code at which the count so far is at least the share; 255 when none is.
  const auto reached = [&](double share) {
    uint64_t so_far = 0;
    for (int code = 1; code < 256; ++code) {
      so_far += counts[code];
      if (static_cast<double>(so_far) >= share * pixels) return code;
    }
    return 255;
  };
  // The shares are of all pixels, holes included, though only matches are counted: at 640 x 480
  // the bounds need 615 and 3072 matches. With too few, 255 is clamped to 100 and 200.
  return {std::clamp(reached(0.002), 20, 100), std::clamp(reached(0.01), 40, 200)};
}

void ClearRareValuesScaled(PlaneView<uint8_t> disparity, double size, double factor) {
  ClearRareValues(disparity, Saturate<uint32_t>(7000 / size * 0.6 * factor));
}

void ClearRareValuesInBand(PlaneView<uint8_t> disparity, PlaneView<const uint8_t> mask,
                           uint32_t scale) {
  // Clearing outside the mask comes first, so that the counts below cover only pixels inside it.
  ForEachPixel([](uint8_t& code, uint8_t inside) { code = inside == 255 ? code : 0; }, disparity,
               mask);
  // In unsigned integers, as the stereo job's clean-up; a scale of 0 clears nothing as rare.
  const uint32_t square = scale * scale;
  // A scale of 2 asks for 714 pixels of a code; at 54 the square exceeds 2856 and the quotient is
  // 0, leaving just the band's limits.
  const uint32_t least = square != 0 ? 2856 / square : 0;
  // 0.1 and 0.9 of 255 are 25.5 and 229.5.
  constexpr int kLowest = 26;
  constexpr int kHighest = 229;
  const Histogram counts = CountValues(disparity);
  ForEachPixel(
      [&](uint8_t& code) {
        if (counts[code] < least || code < kLowest || code > kHighest) code = 0;
      },
      disparity);
}

void ClearUncounted(PlaneView<uint8_t> disparity, const Histogram& counts) {
  ForEachPixel([&](uint8_t& code) { code = counts[code] == 0 ? 0 : code; }, disparity);
}

void ThresholdMask(PlaneView<uint8_t> mask) {
  ForEachPixel([](uint8_t& value) { value = value < 140 ? 0 : 6; }, mask);
}

}  // namespace zolvic
