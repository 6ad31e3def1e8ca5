#pragma once

#include <cmath>

#include "basic/filter/front.h"

namespace zolvic {

inline constexpr int kFilter2DShift = 12;
inline constexpr int kFilter2DFloor = 0;
inline constexpr int kFilter2DRound = 1 << (kFilter2DShift - 1);

constexpr int32_t FixedTap(float tap) { return Saturate<int32_t>(tap * (1 << kFilter2DShift)); }

// Into U8 or S16. `kBias` is added before the shift. The sum has 64 bits so that no taps wrap it.
template <typename T, int kSide, int kBias>
struct Correlation {
  using Src = uint8_t;
  using Dst = T;
  static constexpr int kSize = kSide;

  explicit Correlation(const float* kernel) {
    std::transform(kernel, kernel + kSize * kSize, taps, FixedTap);
  }

  T At(PlaneView<const uint8_t> src, int x, int y) const {
    int64_t sum = kBias;
    for (int j = 0; j < kSize; ++j) {
      for (int i = 0; i < kSize; ++i) sum += int64_t{taps[j * kSize + i]} * src.row(y + j)[x + i];
    }
    return Saturate<T>(sum >> kFilter2DShift);
  }

  int32_t taps[kSize * kSize];
};

// Into F32: one chain of fused multiply-adds, row by row.
template <int kSide, int kBias>
struct Correlation<float, kSide, kBias> {
  using Src = uint8_t;
  using Dst = float;
  static constexpr int kSize = kSide;

  explicit Correlation(const float* kernel) { std::copy_n(kernel, kSize * kSize, taps); }

  float At(PlaneView<const uint8_t> src, int x, int y) const {
    float sum = -0.0F;  // Adds nothing to the first product, not even to a zero's sign.
    for (int j = 0; j < kSize; ++j) {
      for (int i = 0; i < kSize; ++i) {
        sum = std::fma(taps[j * kSize + i], static_cast<float>(src.row(y + j)[x + i]), sum);
      }
    }
    return sum;
  }

  float taps[kSize * kSize];
};

// Calls run(plane) with the destination as a plane of its element type.
template <typename Run>
int OnFilter2DResult(const ZolvicMat& dst, Run run, CallSite site = {}) {
  if (dst.type() == ZOLVIC_MAT_U8) {
    run(PlaneOf<uint8_t>(dst));
  } else if (dst.type() == ZOLVIC_MAT_S16) {
    run(PlaneOf<int16_t>(dst));
  } else if (dst.type() == ZOLVIC_MAT_F32) {
    run(PlaneOf<float>(dst));
  } else {
    return Fail(ZOLVIC_ERR_BAD_ARG, "unsupport elemtype", site);
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
