#include "basic/filter/none/gaussian.h"

#include "basic/filter/back_ends.h"
#include "basic/filter/front.h"

namespace zolvic {
namespace {

constexpr FilterRow<float, float> kRows[] = {
    {FilterKeys<uint8_t>(3), kOnMats<GaussianPlane<3>>, "Gaussian3x3 impl"},
    {FilterKeys<uint8_t>(5), kOnMats<GaussianPlane<5>>, "Gaussian5x5 impl"},
    {FilterKeys<uint8_t>(7), kOnMats<GaussianPlane<7>>, "Gaussian7x7 impl"},
    {FilterKeys<uint8_t>(9), kOnMats<GaussianPlane<9>>, "Gaussian9x9 impl"},
    {FilterKeys<uint8_t>(11), kOnMats<GaussianPlane<11>>, "Gaussian11x11 impl"},
    {FilterKeys<uint8_t>(13), kOnMats<GaussianPlane<13>>, "Gaussian13x13 impl"},
    {FilterKeys<uint8_t>(15), kOnMats<GaussianPlane<15>>, "Gaussian15x15 impl"},
};

}  // namespace

int ZolvicGaussianBlurNone(const ZolvicMat& src, const ZolvicMat& dst, int ksize, float sigma_x,
                           float sigma_y, ZolvicBorderType border, ZolvicBorderValue value) {
  return RunFilter({kSmoothingRules, src, dst, RadiusOf(ksize), border, value},
                   FindRow(kRows, FilterKeys(src, ksize)), sigma_x, sigma_y);
}

}  // namespace zolvic
