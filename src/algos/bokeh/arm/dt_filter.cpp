#include "algos/bokeh/arm/dt_filter.h"

#include "algos/bokeh/none/dt_filter.h"
#include "basic/utils/neon.h"

namespace zolvic {
namespace {

// The steps between neighbours of one line, summed into their coordinates.
void GradXYNeon(const uint8_t* row, int count, int ratio, int32_t* coordinates) {
  // Stores the four coordinates after `from`.
  const auto advance = [=](int32_t* from, int16x4_t changes) {
    const int32x4_t zero = vdupq_n_s32(0);
    int32x4_t sums = vmlaq_n_s32(vdupq_n_s32(1), vmovl_s16(changes), ratio);
    sums = vaddq_s32(sums, vextq_s32(zero, sums, 3));
    sums = vaddq_s32(sums, vextq_s32(zero, sums, 2));
    vst1q_s32(from + 1, vaddq_s32(sums, vdupq_n_s32(*from)));
  };
  const auto vector = [=](int x) {
    const int16x8_t changes =
        vreinterpretq_s16_u16(vabdl_u8(vld1_u8(row + x + 1), vld1_u8(row + x)));
    advance(coordinates + x, vget_low_s16(changes));
    advance(coordinates + x + 4, vget_high_s16(changes));
  };
  ForEachStep<8>(count - 1, vector, [=](int x) {
    coordinates[x + 1] = coordinates[x] + 1 + ratio * std::abs(row[x + 1] - row[x]);
  });
}

// Windows of up to 100 pixels by the Q15 reciprocal, larger ones by a rounded division.
void Divide(const int32_t* sums, const int32_t* counts, int count, uint8_t* means) {
  const auto four = [=](int x) {
    const int32x4_t n = vld1q_s32(counts + x), sum = vld1q_s32(sums + x);
    // Exact: 32768 / n is an integer or at least 1 / n from one.
    const int32x4_t reciprocal =
        vbslq_s32(vceqq_s32(n, vdupq_n_s32(0)), vdupq_n_s32(32768),
                  vcvtq_s32_f32(vdivq_f32(vdupq_n_f32(32768), vcvtq_f32_s32(n))));
    const int32x4_t small = vshrq_n_s32(vmulq_s32(reciprocal, sum), 15);
    const float32x4_t rounded = vcvtq_f32_s32(vsraq_n_s32(sum, n, 1));
    const int32x4_t large = vcvtq_s32_f32(vdivq_f32(rounded, vcvtq_f32_s32(n)));
    return vmovn_s32(vbslq_s32(vcleq_s32(n, vdupq_n_s32(100)), small, large));
  };
  ForEachStep<8>(
      count, [=](int x) { vst1_u8(means + x, vqmovun_s16(vcombine_s16(four(x), four(x + 4)))); },
      [=](int x) { means[x] = DtWindowMean(sums[x], counts[x]); });
}

int TransformedDomainBoxFilterNeon(const DTFilterTask& task) { return FilterDtStripe(task); }

int TransformedDomainBoxFilterWPNeon(const ZolvicBokehHandle& handle, const DtSteps& steps,
                                     const DtLines& lines, const DtLines& across, int radius) {
  return RunDtPass(handle, steps, lines, across, radius);
}

constexpr DtSteps kNeonSteps = {
    {GradXYNeon, Divide}, TransformedDomainBoxFilterWPNeon, TransformedDomainBoxFilterNeon};

int DtFilterIntWPNeon(ZolvicBokehHandle& handle, const DtSteps& steps, MatRef src, MatRef dst,
                      uint32_t iterations, float sigma_s, float ratio) {
  return FilterDomainTransform(handle, steps, src, dst, iterations, sigma_s, ratio,
                               CallSite(__LINE__, __func__));
}

}  // namespace

int DtFilterWPNeon(ZolvicBokehHandle& handle, MatRef src, MatRef dst, uint32_t iterations,
                   float sigma_s, float sigma_r) {
  return DtFilter(handle, kNeonSteps, src, dst, iterations, sigma_s, sigma_r,
                  CallSite(__LINE__, __func__), DtFilterIntWPNeon);
}

}  // namespace zolvic
