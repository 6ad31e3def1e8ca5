// The portable halving and doubling of a level, for the steps and the builds alike.
#pragma once

#include "basic/pyramids/step_back_ends.h"

namespace zolvic {

// The taps of one dimension, an odd number of them, which sum to about 2^shift.
struct PyramidTaps {
  const uint16_t* taps;
  int count;
  int shift;
};

// `count` taps and then their shift, as BuildPyrGaussKernel lays them out.
constexpr PyramidTaps TapsOf(const uint16_t* kernel, int count) {
  return {kernel, count, kernel[count]};
}

inline constexpr uint16_t kBinomial3[] = {1, 2, 1, 2};
inline constexpr uint16_t kBinomial5[] = {1, 4, 6, 4, 1, 4};

template <typename T>
T RoundSum(uint64_t sum, int shift) {
  return Saturate<T>((sum + (uint64_t{1} << (shift - 1))) >> shift);
}

// `bordered` is the source with count / 2 more pixels on each side.
template <typename T>
void ReducePlane(PlaneView<const T> bordered, PlaneView<T> dst, PyramidTaps kernel) {
  for (int y = 0; y < dst.height; ++y) {
    for (int x = 0; x < dst.width; ++x) {
      uint64_t sum = 0;
      for (int i = 0; i < kernel.count; ++i) {
        const T* in = bordered.row(2 * y + i) + 2 * x;
        uint32_t row_sum = 0;
        for (int j = 0; j < kernel.count; ++j) row_sum += uint32_t{kernel.taps[j]} * in[j];
        sum += uint64_t{kernel.taps[i]} * row_sum;
      }
      dst.row(y)[x] = RoundSum<T>(sum, 2 * kernel.shift);
    }
  }
}

// Filters `src` interleaved with zeros, so every other tap drops out and the gain is 4. `dst` is at
// most twice as large. `index` gives the row or column read for one outside the source.
template <typename T, typename Index = int (*)(int, int)>
void ExpandPlane(PlaneView<const T> src, PlaneView<T> dst, PyramidTaps kernel,
                 Index index = UpIndex) {
  const int radius = kernel.count / 2;
  for (int y = 0; y < dst.height; ++y) {
    for (int x = 0; x < dst.width; ++x) {
      uint64_t sum = 0;
      for (int i = (y + radius) % 2; i < kernel.count; i += 2) {
        const T* in = src.row(index((y + i - radius) / 2, src.height));
        for (int j = (x + radius) % 2; j < kernel.count; j += 2) {
          sum += uint64_t{kernel.taps[i]} * kernel.taps[j] *
                 in[index((x + j - radius) / 2, src.width)];
        }
      }
      dst.row(y)[x] = RoundSum<T>(sum, 2 * kernel.shift - 2);
    }
  }
}

}  // namespace zolvic
