/*
 * Converts six rows of pixels to float once, then sums two output rows from them, the middle four
 * rows serving both.
 */
#include "basic/filter/arm/filter2d_block.h"

#include "basic/filter/stencil.h"

namespace zolvic {

void Filter2D5x5NeonF32Block2x4(float* out0, float* out1, const float* kernel, uint8x8_t row0,
                                uint8x8_t row1, uint8x8_t row2, uint8x8_t row3, uint8x8_t row4,
                                uint8x8_t row5) {
  const uint8x8_t bytes[] = {row0, row1, row2, row3, row4, row5};
  float32x4x2_t pixels[6];
  for (int j = 0; j < 6; ++j) {
    const uint16x8_t wide = vmovl_u8(bytes[j]);
    pixels[j] = {
        {vcvtq_f32_u32(vmovl_u16(vget_low_u16(wide))), vcvtq_f32_u32(vmovl_high_u16(wide))}};
  }
  // Adding a product to -0.0 keeps it unchanged, even a -0.0, which a start at +0.0 would turn
  // into +0.0.
  float32x4_t sums[2] = {vdupq_n_f32(-0.0F), vdupq_n_f32(-0.0F)};
  for (int j = 0; j < 5; ++j) {
    Unrolled<5>([&](auto i) {
      const float tap = kernel[j * 5 + i];
      for (int out = 0; out < 2; ++out) {
        const float32x4x2_t& row = pixels[j + out];
        // Pixels i to i + 3 of the eight; the last tap, i = 4, takes 4 to 7.
        const float32x4_t window = Neon<float>::Extract<i>(row.val[0], row.val[1]);
        sums[out] = vfmaq_n_f32(sums[out], window, tap);
      }
    });
  }
  vst1q_f32(out0, sums[0]);
  vst1q_f32(out1, sums[1]);
}

}  // namespace zolvic
