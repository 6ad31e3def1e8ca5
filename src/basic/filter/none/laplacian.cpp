#include "basic/filter/none/laplacian.h"

#include "basic/filter/back_ends.h"

namespace zolvic {
namespace {

#define LAPLACIAN(name, aperture, scale_abs)                          \
  int name(const ZolvicMat& src, const ZolvicMat& dst) {              \
    return LaplacianKernel<Laplacian<aperture, scale_abs>>(src, dst); \
  }
LAPLACIAN(Laplacian1x1NoneU8C1ScaleAbs, 1, ScaleAbs)
LAPLACIAN(Laplacian3x3NoneU8C1ScaleAbs, 3, ScaleAbs)
LAPLACIAN(Laplacian5x5NoneU8C1ScaleAbs, 5, ScaleAbs)
LAPLACIAN(Laplacian7x7NoneU8C1ScaleAbs, 7, ScaleAbs)
LAPLACIAN(Laplacian1x1NoneU8C1, 1, Plain)
LAPLACIAN(Laplacian3x3NoneU8C1, 3, Plain)
LAPLACIAN(Laplacian5x5NoneU8C1, 5, Plain)
LAPLACIAN(Laplacian7x7NoneU8C1, 7, Plain)
#undef LAPLACIAN

constexpr FilterRow<> kScaleAbsRows[] = {
    {FilterKeys<uint8_t>(1), Laplacian1x1NoneU8C1ScaleAbs, "Laplacian1x1 scale&abs none impl"},
    {FilterKeys<uint8_t>(3), Laplacian3x3NoneU8C1ScaleAbs, "Laplacian3x3 scale&abs none impl"},
    {FilterKeys<uint8_t>(5), Laplacian5x5NoneU8C1ScaleAbs, "Laplacian5x5 scale&abs none impl"},
    {FilterKeys<uint8_t>(7), Laplacian7x7NoneU8C1ScaleAbs, "Laplacian7x7 scale&abs none impl"},
};

constexpr FilterRow<> kSignedRows[] = {
    {FilterKeys<uint8_t>(1), Laplacian1x1NoneU8C1, "Laplacian1x1 none impl"},
    {FilterKeys<uint8_t>(3), Laplacian3x3NoneU8C1, "Laplacian3x3 none impl"},
    {FilterKeys<uint8_t>(5), Laplacian5x5NoneU8C1, "Laplacian5x5 none impl"},
    {FilterKeys<uint8_t>(7), Laplacian7x7NoneU8C1, "Laplacian7x7 none impl"},
};

}  // namespace

int ZolvicLaplacianNone(const ZolvicMat& src, const ZolvicMat& dst, int ksize, uint8_t scale_abs,
                        ZolvicBorderType border, ZolvicBorderValue value) {
  return RunFilter({kDerivativeRules, src, dst, TableRadius(ksize, 1, 7), border, value},
                   FindRow(scale_abs ? kScaleAbsRows : kSignedRows, FilterKeys(src, ksize)));
}

}  // namespace zolvic
