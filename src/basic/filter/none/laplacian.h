#pragma once

#include <cstdlib>

#include "basic/filter/front.h"

namespace zolvic {

template <int kAperture>
inline constexpr auto kSecondDifference = Taps<3>{1, -2, 1};
template <>
inline constexpr auto kSecondDifference<5> = Taps<5>{1, 0, -2, 0, 1};
template <>
inline constexpr auto kSecondDifference<7> = Taps<7>{1, 2, -1, -4, -1, 2, 1};

// The kernels of the magnitude, saturated to U8 and not scaled, carry its name at their end.
enum LaplacianForm : bool { Plain = false, ScaleAbs = true };

constexpr int LaplacianDstType(int aperture, bool scale_abs) {
  if (scale_abs) return ZOLVIC_MAT_U8;
  return aperture == 7 ? ZOLVIC_MAT_S32 : ZOLVIC_MAT_S16;
}

// Signed results always fit; U8 holds the saturated magnitude.
template <int kAperture, bool kScaleAbs>
struct Laplacian {
  using Src = uint8_t;
  using Dst =
      std::conditional_t<kScaleAbs, uint8_t, std::conditional_t<kAperture == 7, int32_t, int16_t>>;
  static constexpr int kSize = 2 * RadiusOf(kAperture) + 1;

  Dst At(PlaneView<const uint8_t> src, int x, int y) const {
    const int sum = SeparableSum(src, x, y, kSecondDifference<kAperture>, kSmoothing<kAperture>) +
                    SeparableSum(src, x, y, kSmoothing<kAperture>, kSecondDifference<kAperture>);
    return static_cast<Dst>(kScaleAbs ? std::min(std::abs(sum), 255) : sum);
  }
};

// The kernel of a table whose keys do not hold the destination's type.
template <typename Stencil, auto kApply = ApplyStencil<Stencil>>
int LaplacianKernel(const ZolvicMat& src, const ZolvicMat& dst, CallSite site = {}) {
  ZOLVIC_TRY(CheckDstType(dst, kElemTypeOf<typename Stencil::Dst>, site));
  if (!src.data) return ZOLVIC_ERR_NULL_PTR;  // No source: no border type was given.
  return kOnMats<kApply>(src, dst, Stencil());
}

}  // namespace zolvic
