/*
 * Supplies the NEON row loops of the bokeh noise step: two lifting loops and a blend of detail
 * samples, gathered in one table with the two wavelet entry points. The exported function hands
 * that table to the shared BokehNoiseProc, and the entry points hand it to the shared transforms.
 * The loops work on 16-bit lanes, eight at a time, each with a scalar form beside it.
 */
#include "algos/bokeh/arm/noise.h"

#include "algos/bokeh/none/noise.h"
#include "basic/utils/neon.h"

namespace zolvic {
namespace {

int16x8_t Dup(int value) { return vdupq_n_s16(static_cast<int16_t>(value)); }

void Lift(LiftingStep step, const int16_t* a, const int16_t* b, int count, int16_t* x) {
  const auto vector = [=](int i) {
    const int16x8_t sum = vaddq_s16(vaddq_s16(vld1q_s16(a + i), vld1q_s16(b + i)), Dup(step.bias));
    // A negative count makes vshlq_s16 shift right, keeping the sign and rounding down: a sum of
    // -3 shifted by 1 gives -2.
    const int16x8_t lifted =
        vmlaq_s16(vld1q_s16(x + i), vshlq_s16(sum, Dup(-step.shift)), Dup(step.sign));
    vst1q_s16(x + i, vmaxq_s16(lifted, Dup(step.floor)));
  };
  ForEachStep<8>(count, vector, [=](int i) { x[i] = step.Apply(x[i], a[i], b[i]); });
}

// Eight of every other sample a step: the targets and their right neighbours from one pair of
// lanes, their left neighbours from the pair one sample before.
void LiftAlternate(LiftingStep step, int count, int16_t* x) {
  // Here `i` counts targets, which sit at x[2 * i]. The sample before the first target is read, so
  // `x` must have one in front of it.
  const auto vector = [=](int i) {
    int16x8x2_t pairs = vld2q_s16(x + 2 * i);
    const int16x8_t before = vld2q_s16(x + 2 * i - 1).val[0];
    const int16x8_t sum = vaddq_s16(vaddq_s16(before, pairs.val[1]), Dup(step.bias));
    const int16x8_t lifted =
        vmlaq_s16(pairs.val[0], vshlq_s16(sum, Dup(-step.shift)), Dup(step.sign));
    // Only the target lane changes; the neighbours are stored back as loaded, so the next step
    // still reads its left neighbour unlifted.
    pairs.val[0] = vmaxq_s16(lifted, Dup(step.floor));
    vst2q_s16(x + 2 * i, pairs);
  };
  ForEachStep<8>(count, vector,
                 [=](int i) { x[2 * i] = step.Apply(x[2 * i], x[2 * i - 1], x[2 * i + 1]); });
}

// Eight blocks a step, as pairs of their two rows' samples.
void Combine(DetailRows own, DetailRows donor, int count, int threshold, int portion) {
  const int16x8_t half = Dup(threshold >> 1), once = Dup(threshold), twice = Dup(2 * threshold);
  const auto vector = [=](int i) {
    int16x8x2_t mine_top = vld2q_s16(own.top + 2 * i), mine_bottom = vld2q_s16(own.bottom + 2 * i);
    const int16x8x2_t given_top = vld2q_s16(donor.top + 2 * i),
                      given_bottom = vld2q_s16(donor.bottom + 2 * i);
    // The first sample of each block's top row is not among the three bands and goes back
    // unchanged.
    int16x8_t* const a[3] = {&mine_top.val[1], &mine_bottom.val[0], &mine_bottom.val[1]};
    const int16x8_t b[3] = {given_top.val[1], given_bottom.val[0], given_bottom.val[1]};
    const auto difference = [&](int band) { return vabsq_s16(vsubq_s16(*a[band], b[band])); };
    const int16x8_t straight = vmaxq_s16(difference(0), difference(1)), diagonal = difference(2);
    // With a threshold of 10, a straight difference above 10 or a diagonal one above 20 is strong.
    // Both masks are made before the loop below overwrites the bands they compare.
    const uint16x8_t strong = vorrq_u16(vcgtq_s16(straight, once), vcgtq_s16(diagonal, twice));
    const uint16x8_t moderate = vorrq_u16(vcgtq_s16(straight, half), vcgtq_s16(diagonal, once));
    for (int band = 0; band < 3; ++band) {
      const int16x8_t mine = *a[band], given = b[band];
      // The shift gives -1 or 0, and the OR turns that into -1 or 1, so zero counts as positive.
      const int16x8_t sign = vorrq_s16(vshrq_n_s16(given, 15), Dup(1));
      const int16x8_t clipped =
          vbslq_s16(vcleq_s16(vabsq_s16(given), twice), given, vmulq_s16(sign, once));
      // A weighted mean in eighths: portion 6 with 16 of its own and 8 given makes (96 + 16) >> 3
      // = 14.
      const int16x8_t eighths = vmlaq_s16(vmulq_s16(mine, Dup(portion)), clipped, Dup(8 - portion));
      const int16x8_t shifted = vmlsq_s16(vaddq_s16(mine, given), sign, half);
      *a[band] = vbslq_s16(strong, vshrq_n_s16(eighths, 3), vbslq_s16(moderate, shifted, given));
    }
    vst2q_s16(own.top + 2 * i, mine_top);
    vst2q_s16(own.bottom + 2 * i, mine_bottom);
  };
  ForEachStep<8>(count, vector, [=](int i) { CombineDetail(own, donor, i, threshold, portion); });
}

// Declared ahead because the table names these functions and their bodies use the table.
int ForwardWaveletTrans53Neon(ZolvicMat* mat);
int InverseWaveletTrans53Neon(ZolvicMat* mat);

constexpr NoiseRowLoops kNeonLoops = {Lift, LiftAlternate, Combine, ForwardWaveletTrans53Neon,
                                      InverseWaveletTrans53Neon};

int ForwardWaveletTrans53Neon(ZolvicMat* mat) {
  return ForwardWaveletTrans53(kNeonLoops, mat, CallSite(__LINE__, __func__));
}

// A constant of its own, so that the transform and BokehNoiseProcNeon pass the same call site.
constexpr CallSite kInverseSite(__LINE__, "InverseWaveletTrans53Neon");

int InverseWaveletTrans53Neon(ZolvicMat* mat) {
  return InverseWaveletTrans53(kNeonLoops, mat, kInverseSite);
}
}  // namespace

// Returns 0 once the image is rebuilt, whatever the forward transforms returned.
int BokehNoiseProcNeon(ZolvicBokehHandle* handle, ZolvicMat* first, ZolvicMat* second,
                       const ZolvicBokehNoiseParam* param) {
  return BokehNoiseProc(kNeonLoops, handle, first, second, param,
                        {CallSite(__LINE__, __func__), kInverseSite, false});
}

}  // namespace zolvic
