#include "basic/filter/none/gaussian.h"

#include "basic/filter/back_ends.h"
#include "basic/filter/front.h"

namespace zolvic {
namespace {

// The kernels of the table, one for each size.
#define GAUSSIAN_NONE(name, size)                                                           \
  int name(const ZolvicMat& src, const ZolvicMat& dst, float sigma_x, float sigma_y) {      \
    return GaussianPlane<size>(PlaneOf<const uint8_t>(src), PlaneOf<uint8_t>(dst), sigma_x, \
                               sigma_y);                                                    \
  }
GAUSSIAN_NONE(Gaussian3x3NoneU8C1, 3)
GAUSSIAN_NONE(Gaussian5x5NoneU8C1, 5)
GAUSSIAN_NONE(Gaussian7x7NoneU8C1, 7)
GAUSSIAN_NONE(Gaussian9x9NoneU8C1, 9)
GAUSSIAN_NONE(Gaussian11x11NoneU8C1, 11)
GAUSSIAN_NONE(Gaussian13x13NoneU8C1, 13)
GAUSSIAN_NONE(Gaussian15x15NoneU8C1, 15)
#undef GAUSSIAN_NONE

constexpr FilterRow<float, float> kRows[] = {
    {FilterKeys<uint8_t>(3), Gaussian3x3NoneU8C1, "Gaussian3x3 impl"},
    {FilterKeys<uint8_t>(5), Gaussian5x5NoneU8C1, "Gaussian5x5 impl"},
    {FilterKeys<uint8_t>(7), Gaussian7x7NoneU8C1, "Gaussian7x7 impl"},
    {FilterKeys<uint8_t>(9), Gaussian9x9NoneU8C1, "Gaussian9x9 impl"},
    {FilterKeys<uint8_t>(11), Gaussian11x11NoneU8C1, "Gaussian11x11 impl"},
    {FilterKeys<uint8_t>(13), Gaussian13x13NoneU8C1, "Gaussian13x13 impl"},
    {FilterKeys<uint8_t>(15), Gaussian15x15NoneU8C1, "Gaussian15x15 impl"},
};

}  // namespace

int ZolvicGaussianBlurNone(const ZolvicMat& src, const ZolvicMat& dst, int ksize, float sigma_x,
                           float sigma_y, ZolvicBorderType border, ZolvicBorderValue value) {
  return RunFilter({kSmoothingRules, src, dst, RadiusOf(ksize), border, value},
                   FindRow(kRows, FilterKeys(src, ksize)), sigma_x, sigma_y);
}

}  // namespace zolvic
