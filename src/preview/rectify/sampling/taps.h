// Fetches the 2 x 2 neighbourhoods that the remap and the warp blend. With the fetch apart, their
// arithmetic is a straight loop over arrays, which the compiler vectorises.
#pragma once

#include <algorithm>
#include <cstdint>

#include "preview/rectify/common.h"

#if !defined(__AVX2__)
#include "basic/utils/neon.h"
#endif

namespace zolvic::rectify {

// Each entry holds a pixel in its low byte and the one to its right in its high byte.
struct Taps {
  static constexpr int kCapacity = 256;

  alignas(32) uint16_t upper[kCapacity];
  alignas(32) uint16_t lower[kCapacity];
};

// The pair of taps at (x, y) and to its right; what lies outside `src` reads as 0.
inline uint16_t PairAt(const GrayView& src, int x, int y) {
  if (y < 0 || y >= src.height) return 0;
  const uint8_t* row = src.row(y);
  const int left = x >= 0 && x < src.width ? row[x] : 0;
  const int right = x >= -1 && x < src.width - 1 ? row[x + 1] : 0;
  return left | right << 8;
}

// Positions whose taps are picked together, and the window they are picked from.
inline constexpr int kGroup = 8;
inline constexpr int kWindowWidth = 16;

#if !defined(__AVX2__)
// The constants of PickLanes, which a caller's loop may make once.
struct PickConstants {
  uint16x8_t last_dx = vdupq_n_u16(kWindowWidth - 2);  // The last x within the window,
  uint16x8_t last_dy = vdupq_n_u16(1);                 // and the last y.
  uint16x8_t right = vdupq_n_u16(0x100);               // Adds 1 to each pair's second byte.
};

// A map is smooth, so eight neighbours nearly always read within one window of 16 x 3 pixels, from
// which table look-ups pick their taps, a position a lane, into `upper` and `lower`: the positions
// (xs, ys) of the top left taps. False when they do not read within it.
inline bool PickLanes(const GrayView& src, int16x8_t xs, int16x8_t ys, uint16x8_t& upper,
                      uint16x8_t& lower, const PickConstants& constants = {}) {
  const int left = std::min<int>(vgetq_lane_s16(xs, 0), src.width - kWindowWidth);
  const int top = std::min(vgetq_lane_s16(ys, 0), vgetq_lane_s16(ys, kGroup - 1));
  if (left < 0 || top < 0 || top > src.height - 3) return false;

  const uint16x8_t dx = vreinterpretq_u16_s16(vqsubq_s16(xs, vdupq_n_s16(left)));
  const uint16x8_t dy = vreinterpretq_u16_s16(vqsubq_s16(ys, vdupq_n_s16(top)));
  const uint16x8_t beyond =
      vorrq_u16(vqsubq_u16(dx, constants.last_dx), vqsubq_u16(dy, constants.last_dy));
  if (vmaxvq_u16(beyond) != 0) return false;

  const uint8x16_t pairs =
      vreinterpretq_u8_u16(vaddq_u16(vorrq_u16(dx, vshlq_n_u16(dx, 8)), constants.right));
  const auto pick = [&](int row) {
    return vreinterpretq_u16_u8(vqtbl1q_u8(vld1q_u8(src.row(top + row) + left), pairs));
  };
  const uint16x8_t at_top = vceqq_u16(dy, vdupq_n_u16(0));
  const uint16x8_t middle = pick(1);
  upper = vbslq_u16(at_top, pick(0), middle);
  lower = vbslq_u16(at_top, middle, pick(2));
  return true;
}

// PickLanes for the eight positions at `xy`, x and y in turn.
inline bool PickGroup(const GrayView& src, const int16_t* xy, uint16x8_t& upper,
                      uint16x8_t& lower) {
  const int16x8_t first = vld1q_s16(xy);
  const int16x8_t second = vld1q_s16(xy + kGroup);
  return PickLanes(src, vuzp1q_s16(first, second), vuzp2q_s16(first, second), upper, lower);
}
#endif

// For `count` positions (x, y) of the top left tap. What lies outside `src` reads as 0.
void GatherTaps(GrayView src, const int16_t* xy, int count, Taps& taps);

#if defined(__AVX2__)
// GatherTaps for positions in fours: of each eight, x of the first four, their y, x of the last
// four and their y. The taps go in halves: of each eight positions, the 16 bytes of their entries
// hold their left pixels, then their right ones.
void GatherTapsInFours(GrayView src, const int16_t* fours, int count, Taps& taps);

// The pair of taps of position i from taps in halves, as GatherTaps holds it.
inline uint16_t PairInHalves(const uint16_t* taps, int i) {
  const auto* bytes =
      reinterpret_cast<const uint8_t*>(taps) + 2 * kGroup * (i / kGroup) + i % kGroup;
  return static_cast<uint16_t>(bytes[0] | bytes[kGroup] << 8);
}
#endif

// Calls span(x, y, count) for pieces of rows that fit Taps.
template <typename Span>
void ForEachSpan(ZolvicSize size, Span span) {
  for (int y = 0; y < size.h; ++y) {
    for (int x = 0; x < size.w; x += Taps::kCapacity) {
      span(x, y, std::min(Taps::kCapacity, size.w - x));
    }
  }
}

}  // namespace zolvic::rectify
