#include "basic/filter/none/laplacian.h"

#include "basic/filter/back_ends.h"

namespace zolvic {
namespace {

template <int kAperture, bool kScaleAbs>
constexpr auto kKernel = LaplacianKernel<Laplacian<kAperture, kScaleAbs>>;

constexpr FilterRow<> kScaleAbsRows[] = {
    {FilterKeys<uint8_t>(1), kKernel<1, true>, "Laplacian1x1 scale&abs none impl"},
    {FilterKeys<uint8_t>(3), kKernel<3, true>, "Laplacian3x3 scale&abs none impl"},
    {FilterKeys<uint8_t>(5), kKernel<5, true>, "Laplacian5x5 scale&abs none impl"},
    {FilterKeys<uint8_t>(7), kKernel<7, true>, "Laplacian7x7 scale&abs none impl"},
};

constexpr FilterRow<> kSignedRows[] = {
    {FilterKeys<uint8_t>(1), kKernel<1, false>, "Laplacian1x1 none impl"},
    {FilterKeys<uint8_t>(3), kKernel<3, false>, "Laplacian3x3 none impl"},
    {FilterKeys<uint8_t>(5), kKernel<5, false>, "Laplacian5x5 none impl"},
    {FilterKeys<uint8_t>(7), kKernel<7, false>, "Laplacian7x7 none impl"},
};

}  // namespace

int ZolvicLaplacianNone(const ZolvicMat& src, const ZolvicMat& dst, int ksize, uint8_t scale_abs,
                        ZolvicBorderType border, ZolvicBorderValue value) {
  return RunFilter({kDerivativeRules, src, dst, RadiusOf(ksize), border, value},
                   FindRow(scale_abs ? kScaleAbsRows : kSignedRows, FilterKeys(src, ksize)));
}

}  // namespace zolvic
