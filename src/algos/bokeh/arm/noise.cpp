#include "algos/bokeh/arm/noise.h"

#include "algos/bokeh/none/noise.h"
#include "basic/utils/neon.h"

namespace zolvic {
namespace {

int16x8_t Dup(int value) { return vdupq_n_s16(static_cast<int16_t>(value)); }

void Lift(LiftingStep step, const int16_t* a, const int16_t* b, int count, int16_t* x) {
  const auto vector = [=](int i) {
    const int16x8_t sum = vaddq_s16(vaddq_s16(vld1q_s16(a + i), vld1q_s16(b + i)), Dup(step.bias));
    const int16x8_t lifted =
        vmlaq_s16(vld1q_s16(x + i), vshlq_s16(sum, Dup(-step.shift)), Dup(step.sign));
    vst1q_s16(x + i, vmaxq_s16(lifted, Dup(step.floor)));
  };
  ForEachStep<8>(count, vector, [=](int i) { x[i] = step.Apply(x[i], a[i], b[i]); });
}

void Combine(DetailRows own, DetailRows donor, int count, int threshold, int portion) {
  const int16x8_t half = Dup(threshold >> 1), once = Dup(threshold), twice = Dup(2 * threshold);
  const auto vector = [=](int i) {
    const auto difference = [&](int band) {
      return vabsq_s16(vsubq_s16(vld1q_s16(own.band[band] + i), vld1q_s16(donor.band[band] + i)));
    };
    const int16x8_t straight = vmaxq_s16(difference(0), difference(1)), diagonal = difference(2);
    const uint16x8_t strong = vorrq_u16(vcgtq_s16(straight, once), vcgtq_s16(diagonal, twice));
    const uint16x8_t moderate = vorrq_u16(vcgtq_s16(straight, half), vcgtq_s16(diagonal, once));
    for (int band = 0; band < 3; ++band) {
      const int16x8_t a = vld1q_s16(own.band[band] + i), b = vld1q_s16(donor.band[band] + i);
      const int16x8_t sign = vorrq_s16(vshrq_n_s16(b, 15), Dup(1));
      const int16x8_t clipped = vbslq_s16(vcleq_s16(vabsq_s16(b), twice), b, vmulq_s16(sign, once));
      const int16x8_t eighths = vmlaq_s16(vmulq_s16(a, Dup(portion)), clipped, Dup(8 - portion));
      const int16x8_t shifted = vmlsq_s16(vaddq_s16(a, b), sign, half);
      vst1q_s16(own.band[band] + i,
                vbslq_s16(strong, vshrq_n_s16(eighths, 3), vbslq_s16(moderate, shifted, b)));
    }
  };
  ForEachStep<8>(count, vector, [=](int i) { CombineDetail(own, donor, i, threshold, portion); });
}

int ForwardWaveletTrans53Neon(PlaneView<int16_t> plane);
int InverseWaveletTrans53Neon(PlaneView<int16_t> plane);

constexpr NoiseRowLoops kNeonLoops = {Lift, Combine, ForwardWaveletTrans53Neon,
                                      InverseWaveletTrans53Neon};

int ForwardWaveletTrans53Neon(PlaneView<int16_t> plane) {
  return ForwardWaveletTrans53(kNeonLoops, plane);
}

int InverseWaveletTrans53Neon(PlaneView<int16_t> plane) {
  return InverseWaveletTrans53(kNeonLoops, plane);
}

}  // namespace

int BokehNoiseProcNeon(ZolvicBokehHandle& /*handle*/, MatRef first, MatRef second,
                       const ZolvicBokehNoiseParam& param) {
  return BokehNoiseProc(kNeonLoops, first, second, param, CallSite(__LINE__, __func__));
}

}  // namespace zolvic
