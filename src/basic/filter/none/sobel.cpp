#include "basic/filter/none/sobel.h"

#include "basic/filter/back_ends.h"

namespace zolvic {
namespace {

#define SOBEL(name, Src, Dst, aperture, axis)                              \
  int name(const ZolvicMat& src, const ZolvicMat& dst, float scale) {      \
    return kOnMats<SobelPlane<Src, Dst, aperture, axis>>(src, dst, scale); \
  }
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

constexpr SobelRow kRows[] = {
    {SobelKeys<uint8_t, int16_t>(3, kAxisX), SobelFilter3x3NoneU8C1S16Gx,
     "SobelFilter3x3_u8s16GX none impl"},
    {SobelKeys<uint8_t, int16_t>(1, kAxisX), SobelFilter1x1NoneU8C1S16Gx,
     "SobelFilter1x1_u8s16GX none impl"},
    {SobelKeys<uint8_t, float>(3, kAxisX), SobelFilter3x3NoneU8C1F32Gx,
     "SobelFilter3x3_u8GX none impl"},
    {SobelKeys<uint8_t, float>(1, kAxisX), SobelFilter1x1NoneU8C1F32Gx,
     "SobelFilter1x1_u8GX none impl"},
    {SobelKeys<float, float>(3, kAxisX), SobelFilter3x3NoneF32C1F32Gx,
     "SobelFilter3x3_f32GX none impl"},
    {SobelKeys<float, float>(1, kAxisX), SobelFilter1x1NoneF32C1F32Gx,
     "SobelFilter1x1_f32GX none impl"},
    {SobelKeys<uint8_t, int16_t>(3, kAxisY), SobelFilter3x3NoneU8C1S16Gy,
     "SobelFilter3x3_u8S16GY none impl"},
    {SobelKeys<uint8_t, int16_t>(1, kAxisY), SobelFilter1x1NoneU8C1S16Gy,
     "SobelFilter1x1_u8S16GY none impl"},
    {SobelKeys<uint8_t, float>(3, kAxisY), SobelFilter3x3NoneU8C1F32Gy,
     "SobelFilter3x3_u8GY none impl"},
    {SobelKeys<uint8_t, float>(1, kAxisY), SobelFilter1x1NoneU8C1F32Gy,
     "SobelFilter1x1_u8GY none impl"},
    {SobelKeys<float, float>(3, kAxisY), SobelFilter3x3NoneF32C1F32Gy,
     "SobelFilter3x3_f32GY none impl"},
    {SobelKeys<float, float>(1, kAxisY), SobelFilter1x1NoneF32C1F32Gy,
     "SobelFilter1x1_f32GY none impl"},
};

}  // namespace

int ZolvicSobelFilterNone(const ZolvicMat& src, const ZolvicMat& dst, int dx, int dy, int ksize,
                          ZolvicBorderType border, float scale, ZolvicBorderValue value) {
  return RunFilter({kDerivativeRules, src, dst, RadiusOf(ksize), border, value},
                   FindRow(kRows, SobelKeys(src, dst, ksize, dx, dy)), scale);
}

}  // namespace zolvic
