// Bilinear enlargement of F32 by 2 and 4 with whole weights: quarters or eighths of a pixel, and
// one scaling at the end. The order of the operations is part of the result.
#pragma once

#include <cmath>
#include <vector>

#include "basic/resize/taps.h"
#include "basic/utils/memory.h"
#include "basic/utils/plane_view.h"

namespace zolvic {

// Doubling weighs the samples in quarters. Source row 0 fuses its products into the sums; the
// later rows round them first.
inline void DoubleAcrossF32(const float* s, int source_width, bool first_row, float* h) {
  const int wd = 2 * source_width;
  h[0] = 4 * s[0];
  for (int i = 0; i + 1 < source_width; ++i) {
    if (first_row) {
      h[2 * i + 1] = std::fma(s[i], 3.0F, s[i + 1]);
      h[2 * i + 2] = std::fma(s[i + 1], 3.0F, s[i]);
    } else {
      const float left = 3 * s[i], right = 3 * s[i + 1];
      h[2 * i + 1] = s[i + 1] + left;
      h[2 * i + 2] = right + s[i];
    }
  }
  h[wd - 1] = 4 * s[source_width - 1];
}

// Quadrupling weighs them in eighths, every row alike.
inline void QuadrupleAcrossF32(const float* s, int source_width, bool /*first_row*/, float* h) {
  const int wd = 4 * source_width;
  h[0] = h[1] = 8 * s[0];
  for (int i = 0; i + 1 < source_width; ++i) {
    h[4 * i + 2] = std::fma(s[i], 7.0F, s[i + 1]);
    h[4 * i + 3] = std::fma(s[i + 1], 3.0F, 5 * s[i]);
    h[4 * i + 4] = std::fma(s[i + 1], 5.0F, 3 * s[i]);
    h[4 * i + 5] = std::fma(s[i + 1], 7.0F, s[i]);
  }
  h[wd - 2] = h[wd - 1] = 8 * s[source_width - 1];
}

// Row j (of kFactor) between the sums of two source rows.
template <int kFactor>
float DownF32(float upper, float lower, int j) {
  if constexpr (kFactor == 2) {
    return (j == 0 ? std::fma(upper, 3.0F, lower) : std::fma(lower, 3.0F, upper)) * 0.0625F;
  } else {
    switch (j) {
      case 0:
        return std::fma(upper, 7.0F, lower) * 0.015625F;
      case 1:
        return std::fma(lower, 3.0F, 5 * upper) * 0.015625F;
      case 2:
        return std::fma(lower, 5.0F, 3 * upper) * 0.015625F;
      default:
        return std::fma(lower, 7.0F, upper) * 0.015625F;
    }
  }
}

// The destination is kFactor times the source in both directions. -1 without memory.
template <int kFactor>
int EnlargeBilinearF32(PlaneView<const float> src, PlaneView<float> dst,
                       const HeapFailure& failure) {
  constexpr int kMargin = kFactor / 2;  // Edge rows and columns that repeat the edge.
  constexpr float kEdge = kFactor == 2 ? 0.25F : 0.125F;
  const auto across = kFactor == 2 ? DoubleAcrossF32 : QuadrupleAcrossF32;
  const int wd = dst.width, hd = dst.height;
  const auto buffer = AllocateArray<float>(2 * size_t{static_cast<size_t>(wd)}, failure.site);
  if (!buffer) return FailHeap(failure);
  float* rows[2] = {buffer.get(), buffer.get() + wd};
  const auto edge_row = [&](const float* h, int y) {
    for (int x = 0; x < wd; ++x) dst.row(y)[x] = h[x] * kEdge;
  };

  across(src.row(0), src.width, true, rows[0]);
  for (int y = 0; y < kMargin; ++y) edge_row(rows[0], y);
  int k = 0;
  for (int t = kMargin; t < hd - kMargin; t += kFactor, ++k) {
    across(src.row(k + 1), src.width, false, rows[1]);
    for (int j = 0; j < kFactor; ++j) {
      for (int x = 0; x < wd; ++x) dst.row(t + j)[x] = DownF32<kFactor>(rows[0][x], rows[1][x], j);
    }
    std::swap(rows[0], rows[1]);
  }
  for (int y = hd - kMargin; y < hd; ++y) edge_row(rows[0], y);
  return ZOLVIC_OK;
}

}  // namespace zolvic
