#pragma once

#include "basic/filter/filter.h"
#include "basic/filter/stencil.h"
#include "basic/mat/core/operands.h"

namespace zolvic {

constexpr bool SigmaIsClose(double sigma, double to) {
  return sigma + 1e-5 > to && sigma - 1e-5 < to;
}

inline int CheckSigmas(float sigma_x, float sigma_y, CallSite site = {}) {
  return Require(SigmaIsClose(sigma_x, sigma_y), "not support sigma", site);
}

// The one sigma of a blur on the CPU. Close to 0, 1 or 2 counts as exactly that.
constexpr float SnapSigma(float sigma_x, float sigma_y) {
  for (const float whole : {0.0F, 1.0F, 2.0F}) {
    if (SigmaIsClose(sigma_x, whole) && SigmaIsClose(sigma_y, whole)) return whole;
  }
  return sigma_x;
}

// The taps are in 1/256. Each is rounded by itself, so their sum may miss 256 by a few.
template <int kSide>
struct Gaussian {
  using Src = uint8_t;
  using Dst = uint8_t;
  static constexpr int kSize = kSide;

  // A builder that fails leaves `built` non-zero and the taps 0.
  explicit Gaussian(float sigma) {
    float kernel[kSize];
    built = ZolvicGetGaussianKernel(kSize, kernel, sigma);
    if (built != ZOLVIC_OK) {
      taps = {};
      return;
    }
    for (int i = 0; i < kSize; ++i) taps[i] = RoundEven<int>(kernel[i] * 256);
  }
  explicit Gaussian(const Taps<kSize>& fixed) : taps(fixed) {}  // For both directions.

  static uint8_t Finish(int sum) { return std::min((sum + 32768) >> 16, 255); }
  uint8_t At(PlaneView<const uint8_t> src, int x, int y) const {
    return Finish(SeparableSum(src, x, y, taps, taps));
  }

  Taps<kSize> taps;
  int built = ZOLVIC_OK;  // The coefficient builder's status, for taps from a sigma.
};

}  // namespace zolvic
