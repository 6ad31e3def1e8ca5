/*
 * Computes Laplacians of U8 images on the CPU, for apertures 1, 3, 5 and 7. The entry picks a
 * table row by the source's keys, the size and the `scale_abs` flag, and hands it to RunFilter
 * with the operands, the radius and the border. The row's kernel then applies the matching
 * Laplacian stencil.
 */
#include "basic/filter/none/laplacian.h"

#include "basic/filter/back_ends.h"

namespace zolvic {
namespace {

// The keys describe the source alone, so each kernel checks the destination's type itself: U8 for
// magnitudes, else S16, or S32 for aperture 7.
#define LAPLACIAN(name, aperture, scale_abs)                            \
  int name(const ZolvicMat* src, ZolvicMat* dst) {                      \
    return LaplacianKernel<Laplacian<aperture, scale_abs>>(*src, *dst); \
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

// The saturated magnitudes first, then the signed results.
constexpr FilterPointerRow<> kRows[8] = {
    {FilterKeys<uint8_t>(1), Laplacian1x1NoneU8C1ScaleAbs, "Laplacian1x1 scale&abs none impl"},
    {FilterKeys<uint8_t>(3), Laplacian3x3NoneU8C1ScaleAbs, "Laplacian3x3 scale&abs none impl"},
    {FilterKeys<uint8_t>(5), Laplacian5x5NoneU8C1ScaleAbs, "Laplacian5x5 scale&abs none impl"},
    {FilterKeys<uint8_t>(7), Laplacian7x7NoneU8C1ScaleAbs, "Laplacian7x7 scale&abs none impl"},
    {FilterKeys<uint8_t>(1), Laplacian1x1NoneU8C1, "Laplacian1x1 none impl"},
    {FilterKeys<uint8_t>(3), Laplacian3x3NoneU8C1, "Laplacian3x3 none impl"},
    {FilterKeys<uint8_t>(5), Laplacian5x5NoneU8C1, "Laplacian5x5 none impl"},
    {FilterKeys<uint8_t>(7), Laplacian7x7NoneU8C1, "Laplacian7x7 none impl"},
};

// Rows 1 to 4 when `scale_abs` is not 0, else rows 5 to 8.
const FilterPointerRow<>* FindLaplacianRow(const ZolvicMat& src, int ksize, uint8_t scale_abs) {
  // Both halves repeat the same four keys, so position alone separates the two forms, and each
  // half must keep four rows. A U8 source with size 5 and `scale_abs` 0 starts at 4 and matches at
  // index 6.
  const size_t first = scale_abs ? 0 : 4;
  for (size_t i = first; i < first + 4; ++i) {
    if (kRows[i].keys == FilterKeys(src, ksize)) return &kRows[i];
  }
  return nullptr;
}

}  // namespace

int ZolvicLaplacianNone(const ZolvicMat* src, ZolvicMat* dst, int ksize, uint8_t scale_abs,
                        ZolvicBorderType border, float value[4]) {
  if (!src || !dst) return FailNull();
  return RunFilter(
      {kDerivativeRules, *src, *dst, TableRadius(ksize, 1, 7), border, BorderValueOf(value)},
      FindLaplacianRow(*src, ksize, scale_abs));
}

}  // namespace zolvic
