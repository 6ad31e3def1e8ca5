#include "basic/filter/none/sobel.h"

#include "basic/filter/back_ends.h"

namespace zolvic {
namespace {

template <typename Src, typename Dst, int kAperture, SobelAxis kAxis>
constexpr SobelRow Row(const char* name) {
  return {SobelKeys<Src, Dst>(kAperture, kAxis), kOnMats<SobelPlane<Src, Dst, kAperture, kAxis>>,
          name};
}

constexpr SobelRow kRows[] = {
    Row<uint8_t, int16_t, 3, kAxisX>("SobelFilter3x3_u8s16GX none impl"),
    Row<uint8_t, int16_t, 1, kAxisX>("SobelFilter1x1_u8s16GX none impl"),
    Row<uint8_t, float, 3, kAxisX>("SobelFilter3x3_u8GX none impl"),
    Row<uint8_t, float, 1, kAxisX>("SobelFilter1x1_u8GX none impl"),
    Row<float, float, 3, kAxisX>("SobelFilter3x3_f32GX none impl"),
    Row<float, float, 1, kAxisX>("SobelFilter1x1_f32GX none impl"),
    Row<uint8_t, int16_t, 3, kAxisY>("SobelFilter3x3_u8S16GY none impl"),
    Row<uint8_t, int16_t, 1, kAxisY>("SobelFilter1x1_u8S16GY none impl"),
    Row<uint8_t, float, 3, kAxisY>("SobelFilter3x3_u8GY none impl"),
    Row<uint8_t, float, 1, kAxisY>("SobelFilter1x1_u8GY none impl"),
    Row<float, float, 3, kAxisY>("SobelFilter3x3_f32GY none impl"),
    Row<float, float, 1, kAxisY>("SobelFilter1x1_f32GY none impl"),
};

}  // namespace

int ZolvicSobelFilterNone(const ZolvicMat& src, const ZolvicMat& dst, int dx, int dy, int ksize,
                          ZolvicBorderType border, float scale, ZolvicBorderValue value) {
  return RunFilter({kDerivativeRules, src, dst, RadiusOf(ksize), border, value},
                   FindRow(kRows, SobelKeys(src, dst, ksize, dx, dy)), scale);
}

}  // namespace zolvic
