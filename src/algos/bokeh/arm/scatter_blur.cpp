/*
 * Runs the shared ScatterBlur with NEON row kernels. Byte rows become signed float differences,
 * float rows are summed into one another, and summed values are divided by their weights to give
 * bytes again. The kernels keep no state between calls, and each leaves the columns past its last
 * whole vector step to a scalar form.
 */
#include "algos/bokeh/arm/scatter_blur.h"

#include "algos/bokeh/none/scatter_blur.h"
#include "basic/utils/neon.h"

namespace zolvic {
namespace {

void Gradient(const uint8_t* row, const uint8_t* above, int count, float* difference) {
  const auto vector = [=](int x) {
    // The subtraction wraps in 16 bits and the signed view restores the sign: 3 - 5 gives 0xfffe,
    // read as -2.
    const int16x8_t step = vreinterpretq_s16_u16(vsubl_u8(vld1_u8(row + x), vld1_u8(above + x)));
    vst1q_f32(difference + x, vcvtq_f32_s32(vmovl_s16(vget_low_s16(step))));
    vst1q_f32(difference + x + 4, vcvtq_f32_s32(vmovl_high_s16(step)));
  };
  ForEachStep<8>(count, vector,
                 [=](int x) { difference[x] = static_cast<float>(row[x] - above[x]); });
}

void Accumulate(const float* above, int count, float* row) {
  ForEachStep<4>(
      count,
      [=](int x) { vst1q_f32(row + x, vaddq_f32(vld1q_f32(row + x), vld1q_f32(above + x))); },
      [=](int x) { row[x] += above[x]; });
}

// The first estimate is coarse, so two Newton steps refine it before the product is rounded to
// nearest. A zero weight gives no usable quotient; Normalize's mask discards that lane.
int16x4_t Quotient(float32x4_t value, float32x4_t weight) {
  float32x4_t reciprocal = vrecpeq_f32(weight);
  for (int i = 0; i < 2; ++i) reciprocal = vmulq_f32(reciprocal, vrecpsq_f32(weight, reciprocal));
  return vqmovn_s32(vcvtnq_s32_f32(vmulq_f32(value, reciprocal)));
}

void Normalize(const float* values, const float* weights, const uint8_t* src, int count,
               uint8_t* dst) {
  const float32x4_t least = vdupq_n_f32(static_cast<float>(kLeastScatterWeight));
  const auto vector = [=](int x) {
    const float32x4_t low = vld1q_f32(weights + x), high = vld1q_f32(weights + x + 4);
    const uint16x8_t reached =
        vcombine_u16(vmovn_u32(vcgtq_f32(low, least)), vmovn_u32(vcgtq_f32(high, least)));
    const int16x8_t mean = vcombine_s16(Quotient(vld1q_f32(values + x), low),
                                        Quotient(vld1q_f32(values + x + 4), high));
    // Where the weight is not above the least, the source byte stands; elsewhere the mean is
    // clamped to bytes, so -3 becomes 0.
    vst1_u8(dst + x, vbsl_u8(vmovn_u16(reached), vqmovun_s16(mean), vld1_u8(src + x)));
  };
  ForEachStep<8>(count, vector,
                 [=](int x) { dst[x] = NormalizeScattered(values[x], weights[x], src[x]); });
}

}  // namespace

int ScatterBlurWPNeon(ZolvicBokehHandle* handle, const ZolvicScatterTable* table, ZolvicMat* src,
                      ZolvicMat* weight, ZolvicMat* radius, ZolvicMat* kernel_map,
                      const ZolvicScatterBlurParam* param, ZolvicMat* dst) {
  return ScatterBlur(handle, CallSite(__LINE__, __func__), {Gradient, Accumulate, Normalize}, true,
                     table, src, weight, radius, kernel_map, param, dst);
}

}  // namespace zolvic
