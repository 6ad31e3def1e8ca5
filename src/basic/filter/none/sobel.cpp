/*
 * First derivatives in x or y on the CPU, from U8 to S16 or F32 and from F32 to F32, for apertures
 * 1 and 3. The entry finds a row by both element types, layout, size and axis, and hands it to
 * RunFilterOn with the border and the scale. The row's kernel checks its operands and then runs
 * the Sobel stencil over the plane.
 */
#include "basic/filter/none/sobel.h"

#include "basic/filter/back_ends.h"

namespace zolvic {
namespace {

// From U8 the kernels refuse a missing matrix; from F32 they need an F32 destination, and do not
// read a missing source. Without a border type they are given none.
template <typename Src>
int CheckSobelOperands(const ZolvicMat* src, const ZolvicMat* dst, CallSite site = {}) {
  if constexpr (std::is_same_v<Src, uint8_t>) {
    return src && dst ? ZOLVIC_OK : FailNull(site);
  } else {
    // The destination is read before the source is tested, so it must not be null here, and a
    // wrong destination type is reported ahead of a missing source.
    ZOLVIC_TRY(CheckDstType(*dst, ZOLVIC_MAT_F32, site));
    return src ? ZOLVIC_OK : ZOLVIC_ERR_NULL_PTR;
  }
}

// The order must be that of the array FindSobelRowOfAxis builds from the matrices, or no row would
// match.
template <typename Src, typename Dst>
constexpr std::array<int, 4> SobelKeys4(int ksize) {
  return {kElemTypeOf<Src>, kElemTypeOf<Dst>, ZOLVIC_LAYOUT_CH_LAST, ksize};
}

// The check comes first because the call after it dereferences both matrices.
#define SOBEL(name, Src, Dst, aperture, axis)                                \
  int name(const ZolvicMat* src, ZolvicMat* dst, float scale) {              \
    ZOLVIC_TRY(CheckSobelOperands<Src>(src, dst));                           \
    return kOnMats<SobelPlane<Src, Dst, aperture, axis>>(*src, *dst, scale); \
  }
// Aperture 1 still uses a 3x3 window and drops only the smoothing across the derivative. From F32,
// a middle row of 10, 20, 40 with scale 0.5 gives (40 - 10) * 0.5 = 15 in x.
SOBEL(SobelFilter3x3NoneU8C1S16Gx, uint8_t, int16_t, 3, kAxisX)
SOBEL(SobelFilter1x1NoneU8C1S16Gx, uint8_t, int16_t, 1, kAxisX)
SOBEL(SobelFilter3x3NoneU8C1F32Gx, uint8_t, float, 3, kAxisX)
SOBEL(SobelFilter1x1NoneU8C1F32Gx, uint8_t, float, 1, kAxisX)
SOBEL(SobelFilter3x3NoneF32C1F32Gx, float, float, 3, kAxisX)
SOBEL(SobelFilter1x1NoneF32C1F32Gx, float, float, 1, kAxisX)
SOBEL(SobelFilter3x3NoneU8C1S16Gy, uint8_t, int16_t, 3, kAxisY)
SOBEL(SobelFilter1x1NoneU8C1S16Gy, uint8_t, int16_t, 1, kAxisY)
SOBEL(SobelFilter3x3NoneU8C1F32Gy, uint8_t, float, 3, kAxisY)
SOBEL(SobelFilter1x1NoneU8C1F32Gy, uint8_t, float, 1, kAxisY)
SOBEL(SobelFilter3x3NoneF32C1F32Gy, float, float, 3, kAxisY)
SOBEL(SobelFilter1x1NoneF32C1F32Gy, float, float, 1, kAxisY)
#undef SOBEL

// By source type, destination type, layout and size: the x derivatives first, then the y ones.
using SobelRow4 = FilterPointerRow<float>;
// The halves hold the same six keys in the same order, so only the position tells the axis. The
// search splits the table at its middle, so a new x row needs a y row to go with it. U8 to F32
// with size 1 in y starts at index 6 and matches at 9.
constexpr SobelRow4 kRows[12] = {
    {SobelKeys4<uint8_t, int16_t>(3), SobelFilter3x3NoneU8C1S16Gx,
     "SobelFilter3x3_u8s16GX none impl"},
    {SobelKeys4<uint8_t, int16_t>(1), SobelFilter1x1NoneU8C1S16Gx,
     "SobelFilter1x1_u8s16GX none impl"},
    {SobelKeys4<uint8_t, float>(3), SobelFilter3x3NoneU8C1F32Gx, "SobelFilter3x3_u8GX none impl"},
    {SobelKeys4<uint8_t, float>(1), SobelFilter1x1NoneU8C1F32Gx, "SobelFilter1x1_u8GX none impl"},
    {SobelKeys4<float, float>(3), SobelFilter3x3NoneF32C1F32Gx, "SobelFilter3x3_f32GX none impl"},
    {SobelKeys4<float, float>(1), SobelFilter1x1NoneF32C1F32Gx, "SobelFilter1x1_f32GX none impl"},
    {SobelKeys4<uint8_t, int16_t>(3), SobelFilter3x3NoneU8C1S16Gy,
     "SobelFilter3x3_u8S16GY none impl"},
    {SobelKeys4<uint8_t, int16_t>(1), SobelFilter1x1NoneU8C1S16Gy,
     "SobelFilter1x1_u8S16GY none impl"},
    {SobelKeys4<uint8_t, float>(3), SobelFilter3x3NoneU8C1F32Gy, "SobelFilter3x3_u8GY none impl"},
    {SobelKeys4<uint8_t, float>(1), SobelFilter1x1NoneU8C1F32Gy, "SobelFilter1x1_u8GY none impl"},
    {SobelKeys4<float, float>(3), SobelFilter3x3NoneF32C1F32Gy, "SobelFilter3x3_f32GY none impl"},
    {SobelKeys4<float, float>(1), SobelFilter1x1NoneF32C1F32Gy, "SobelFilter1x1_f32GY none impl"},
};

// Rows 1 to 6 when dx is 1, else rows 7 to 12 when dy is 1, else none.
const SobelRow4* FindSobelRow(const ZolvicMat& src, const ZolvicMat& dst, int ksize, int dx,
                              int dy) {
  // With dx and dy both 1 the x derivative is taken; dx 2 with dy 0 finds nothing.
  return FindSobelRowOfAxis(kRows, src, dst, ksize, dx, dy);
}

}  // namespace

int ZolvicSobelFilterNone(const ZolvicMat* src, ZolvicMat* dst, int dx, int dy, int ksize,
                          ZolvicBorderType border, float scale, float value[4]) {
  // Must precede the call below, whose arguments dereference both matrices.
  if (!src || !dst) return FailNull();
  return RunFilterOn(
      {kDerivativeRules, *src, *dst, TableRadius(ksize, 1, 7), border, BorderValueOf(value)},
      FindSobelRow(*src, *dst, ksize, dx, dy), dst, scale);
}

}  // namespace zolvic
