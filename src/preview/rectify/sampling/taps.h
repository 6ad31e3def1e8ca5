// Fetches the 2 x 2 neighbourhoods that the remap and the warp blend. With the fetch apart, their
// arithmetic is a straight loop over arrays, which the compiler vectorises.
#pragma once

#include <cstdint>

#include "preview/rectify/common.h"

namespace zolvic::rectify {

// Each entry holds a pixel in its low byte and the one to its right in its high byte.
struct Taps {
  static constexpr int kCapacity = 256;

  alignas(32) uint16_t upper[kCapacity];
  alignas(32) uint16_t lower[kCapacity];
};

// For `count` positions (x, y) of the top left tap. What lies outside `src` reads as 0.
void GatherTaps(GrayView src, const int16_t* xy, int count, Taps& taps);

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
