#pragma once

#include <array>
#include <cstddef>

#include "basic/filter/front.h"

namespace zolvic {

enum SobelAxis : int { kNoAxis, kAxisX, kAxisY };

constexpr SobelAxis SobelAxisOf(int dx, int dy) {
  if (dx == 1) return kAxisX;
  return dy == 1 ? kAxisY : kNoAxis;
}

// The first row whose keys (source and destination types, layout, size) match in the derivative's
// half of a table whose first half is of the x derivative and second of the y derivative, or null.
template <typename Row, size_t kRowCount>
const Row* FindSobelRowOfAxis(const Row (&rows)[kRowCount], const ZolvicMat& src,
                              const ZolvicMat& dst, int ksize, int dx, int dy) {
  const SobelAxis axis = SobelAxisOf(dx, dy);
  if (axis == kNoAxis) return nullptr;
  constexpr size_t kHalf = kRowCount / 2;
  const std::array<int, 4> keys = {src.type(), dst.type(), src.layout(), ksize};
  for (size_t i = axis == kAxisX ? 0 : kHalf, end = i + kHalf; i < end; ++i) {
    if (rows[i].keys == keys) return &rows[i];
  }
  return nullptr;
}

inline constexpr Taps<3> kFirstDifference = {-1, 0, 1};

template <typename Source, typename Result, int kAperture, SobelAxis kAxis>
struct Sobel {
  using Src = Source;
  using Dst = Result;
  static constexpr int kSize = 3;
  static constexpr Taps<3> kAcross = kAxis == kAxisX ? kFirstDifference : kSmoothing<kAperture>;
  static constexpr Taps<3> kDown = kAxis == kAxisY ? kFirstDifference : kSmoothing<kAperture>;

  static float Derivative(PlaneView<const uint8_t> src, int x, int y) {
    return static_cast<float>(SeparableSum(src, x, y, kAcross, kDown));
  }

  // The order and the precision of these sums are part of the result.
  static float Derivative(PlaneView<const float> src, int x, int y) {
    const float* top = src.row(y) + x;
    const float* middle = src.row(y + 1) + x;
    const float* bottom = src.row(y + 2) + x;
    const float central = kAxis == kAxisX ? middle[2] - middle[0] : bottom[1] - top[1];
    if (kAperture == 1) return central;
    if (kAxis == kAxisY)
      return (-top[0] - top[2]) + ((bottom[0] + bottom[2]) + (central + central));
    return static_cast<float>(double{central} + (top[2] - top[0]) + (bottom[2] - bottom[0]) +
                              central);
  }

  // S16 takes the low 16 bits.
  Dst At(PlaneView<const Src> src, int x, int y) const {
    const float scaled = Derivative(src, x, y) * scale;
    if constexpr (std::is_same_v<Dst, float>) {
      return scaled;
    } else {
      return static_cast<int16_t>(RoundEven<int32_t>(scaled));
    }
  }

  float scale;
};

template <typename Src, typename Dst, int kAperture, SobelAxis kAxis>
void SobelPlane(PlaneView<const Src> src, PlaneView<Dst> dst, float scale) {
  ApplyStencil(src, dst, Sobel<Src, Dst, kAperture, kAxis>{scale});
}

}  // namespace zolvic
