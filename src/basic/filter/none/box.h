/*
 * Turns the sum of a square window into its mean. Box does so in integers, with a multiplication
 * and a shift in place of the division, and BoxF32 in floats, with the reciprocal of the area.
 * BoxPlane chooses between them by element type; BoxByRows makes its own sums but ends in Box's
 * Finish, so both integer paths scale alike.
 */
#pragma once

#include "basic/filter/stencil.h"
#include "basic/utils/saturate.h"

namespace zolvic {

// Stands for the division by a window's area. It is not exact, and only the largest two round.
struct BoxScale {
  int multiplier;
  int bias;
  int shift;
};

// Takes the odd sizes 3 to 11 only, as ksize / 2 - 1 is the index. Size 7 gives index 2, and 21 /
// 1024 stands for 1 / 49.
constexpr BoxScale BoxScaleOf(int ksize) {
  constexpr BoxScale kScales[] = {
      {57, 0, 9}, {41, 0, 10}, {21, 0, 10}, {405, 16384, 15}, {271, 16384, 15}};
  return kScales[ksize / 2 - 1];
}

template <int kSize>
inline constexpr Taps<kSize> kOnes = [] {
  Taps<kSize> taps = {};
  for (int& tap : taps) tap = 1;
  return taps;
}();

template <typename T, int kSide>
struct Box {
  using Src = T;
  using Dst = T;
  static constexpr int kSize = kSide;
  static constexpr BoxScale kScale = BoxScaleOf(kSize);
  static constexpr Taps<kSize> taps = kOnes<kSize>;

  static T Finish(int sum) {
    // The scale can overshoot: a 7x7 window of 255 sums to 12495, and 12495 * 21 >> 10 is 256,
    // which must be clamped to 255.
    return Saturate<T>((sum * kScale.multiplier + kScale.bias) >> kScale.shift);
  }
  T At(PlaneView<const T> src, int x, int y) const {
    return Finish(SeparableSum(src, x, y, taps, taps));
  }
};

// On three interleaved channels.
template <int kSide>
struct BoxF32 {
  using Src = float;
  using Dst = float;
  static constexpr int kSize = kSide;

  // `i` counts floats, not pixels, so steps of 3 stay on one channel.
  float At(PlaneView<const float> src, int i, int y) const {
    const auto column = [&](int x) {
      float sum = src.row(y)[i + 3 * x];
      for (int j = 1; j < kSize; ++j) sum += src.row(y + j)[i + 3 * x];
      return sum;
    };
    float sum = column(0);
    for (int x = 1; x < kSize; ++x) sum += column(x);
    return sum * weight;
  }

  float weight = 1.0F / (kSize * kSize);
};

template <typename T, int kSize>
void BoxPlane(PlaneView<const T> src, PlaneView<T> dst) {
  if constexpr (std::is_same_v<T, float>) {
    ApplyStencil(src, dst, BoxF32<kSize>());
  } else {
    ApplySeparable(src, dst, Box<T, kSize>());
  }
}

}  // namespace zolvic
