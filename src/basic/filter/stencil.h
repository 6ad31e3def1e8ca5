// A stencil is the arithmetic of one filter. It has the types Src and Dst, the side kSize of its
// window, and At(src, i, y): the result for the window whose top left is element i of row y of a
// bordered source.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "basic/utils/plane_view.h"

namespace zolvic {

// The derivatives of size 1 still reach one pixel to each side.
constexpr int RadiusOf(int ksize) { return std::max(ksize / 2, 1); }

template <size_t kSize>
using Taps = std::array<int, kSize>;

// Pascal's triangle, the cheapest smoothing.
template <int kSize>
inline constexpr Taps<kSize> kBinomial = [] {
  Taps<kSize> taps = {1};
  for (int i = 1; i < kSize; ++i) taps[i] = taps[i - 1] * (kSize - i) / i;
  return taps;
}();

// A derivative along one axis goes with this smoothing along the other.
template <int kAperture>
inline constexpr auto kSmoothing = kBinomial<kAperture>;
template <>
inline constexpr auto kSmoothing<1> = Taps<3>{0, 1, 0};

template <int kValue>
using Constant = std::integral_constant<int, kValue>;

template <typename Step, int... kIndex>
void Unrolled(Step step, std::integer_sequence<int, kIndex...>) {
  (step(Constant<kIndex>()), ...);
}

// Calls step(0) to step(kCount - 1), with each index as a constant expression.
template <int kCount, typename Step>
void Unrolled(Step step) {
  Unrolled(step, std::make_integer_sequence<int, kCount>());
}

// The sum over a window of one channel, weighted by the products of two rows of taps.
template <typename T, size_t kSize>
int SeparableSum(PlaneView<const T> src, int x, int y, const Taps<kSize>& across,
                 const Taps<kSize>& down) {
  int sum = 0;
  for (size_t j = 0; j < kSize; ++j) {
    const T* row = src.row(y + static_cast<int>(j)) + x;
    int row_sum = 0;
    for (size_t i = 0; i < kSize; ++i) row_sum += across[i] * row[i];
    sum += down[j] * row_sum;
  }
  return sum;
}

template <typename Stencil>
using SrcPlane = PlaneView<const typename Stencil::Src>;
template <typename Stencil>
using DstPlane = PlaneView<typename Stencil::Dst>;

// The stencil is taken by value so that the stores cannot alias its taps.
template <typename Stencil>
void ApplyStencil(SrcPlane<Stencil> src, DstPlane<Stencil> dst, Stencil stencil) {
  for (int y = 0; y < dst.height; ++y) {
    auto* out = dst.row(y);
    for (int i = 0; i < dst.row_length(); ++i) out[i] = stencil.At(src, i, y);
  }
}

// The same for a stencil that has one row of `taps` for both directions, and a Finish(sum).
// Its cost grows with the window's side, not with its area.
template <typename Stencil>
void ApplySeparable(SrcPlane<Stencil> src, DstPlane<Stencil> dst, Stencil stencil) {
  constexpr int kSize = Stencil::kSize;
  constexpr int kChunk = 256;
  int columns[kChunk + kSize - 1];
  for (int y = 0; y < dst.height; ++y) {
    for (int x = 0; x < dst.width; x += kChunk) {
      const int count = std::min(kChunk, dst.width - x);
      for (int i = 0; i < count + kSize - 1; ++i) {
        int sum = 0;
        for (int j = 0; j < kSize; ++j) sum += stencil.taps[j] * src.row(y + j)[x + i];
        columns[i] = sum;
      }
      for (int i = 0; i < count; ++i) {
        int sum = 0;
        for (int j = 0; j < kSize; ++j) sum += stencil.taps[j] * columns[i + j];
        dst.row(y)[x + i] = Stencil::Finish(sum);
      }
    }
  }
}

}  // namespace zolvic
