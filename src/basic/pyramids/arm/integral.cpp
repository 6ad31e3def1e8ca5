/*
 * Builds the integral image of one-channel bytes, eight pixels at a time. Each output row after
 * the first is the running sum of its source row plus the output row above it, so the rows have to
 * be made from the top down. The matrices are checked before the first row is touched.
 */
#include "basic/pyramids/integral_back_ends.h"
#include "basic/utils/log.h"
#include "basic/utils/neon.h"

namespace zolvic {
namespace {

// Lane k gets the sum of lanes 0 to k.
uint16x8_t PrefixSums(uint16x8_t v) {
  const uint16x8_t zero = vdupq_n_u16(0);
  // Adding copies shifted by 1, 2 and then 4 lanes takes three additions: eight ones become 1 2 2
  // 2 2 2 2 2, then 1 2 3 4 4 4 4 4, then 1 to 8. Sums of bytes reach at most 8 * 255 = 2040.
  v = vaddq_u16(v, vextq_u16(zero, v, 7));
  v = vaddq_u16(v, vextq_u16(zero, v, 6));
  return vaddq_u16(v, vextq_u16(zero, v, 4));
}

template <bool kHasAbove>
void IntegrateRow(const uint8_t* in, const uint32_t* above, uint32_t* out, int width) {
  uint32_t sum = 0;
  const auto store = [&](int x, uint16x4_t prefix) {
    const uint32x4_t sums = vaddq_u32(vdupq_n_u32(sum), vmovl_u16(prefix));
    vst1q_u32(out + x, kHasAbove ? vaddq_u32(sums, vld1q_u32(above + x)) : sums);
  };
  ForEachStep<8>(
      width,
      [&](int x) {
        const uint16x8_t prefix = PrefixSums(vmovl_u8(vld1_u8(in + x)));
        store(x, vget_low_u16(prefix));
        store(x + 4, vget_high_u16(prefix));
        // Lane 7 is the total of these eight pixels. It is added after both stores, which need the
        // sum of the pixels before x.
        sum += vgetq_lane_u16(prefix, 7);
      },
      [&](int x) {
        sum += in[x];
        out[x] = kHasAbove ? sum + above[x] : sum;
      });
}

int IntegralSumU8Neon(const ZolvicMat* src_mat, ZolvicMat* dst_mat) {
  if (!src_mat || !dst_mat) {
    return LOG_FAIL(ZOLVIC_ERR_NULL_PTR, kBasicTag, "NULL POINTER ERROR!\n");
  }
  if (src_mat->channels() != 1 || dst_mat->channels() != 1) {
    return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kBasicTag, "channel of src and dst should be 1\n");
  }
  ZOLVIC_TRY(CheckIntegralMats(*src_mat, *dst_mat));
  const PlaneView<const uint8_t> src = PlaneOf<const uint8_t>(*src_mat);
  const PlaneView<uint32_t> dst = PlaneOf<uint32_t>(*dst_mat);
  ZOLVIC_TRY(CheckIntegralSizes(src.size(), dst.size()));
  if (src.height > 0) IntegrateRow<false>(src.row(0), nullptr, dst.row(0), src.width);
  for (int y = 1; y < src.height; ++y) {
    IntegrateRow<true>(src.row(y), dst.row(y - 1), dst.row(y), src.width);
  }
  return ZOLVIC_OK;
}

constexpr IntegralRowNeon kRows[] = {
    {kIntegralSumKeys, IntegralSumU8Neon, "Integral sum u8 C impl"},
};

}  // namespace

int ZolvicIntegralNeon(const ZolvicMat* src, ZolvicMat* dst, int mode) {
  return RunIntegral(kRows, src, dst, mode, {});
}

}  // namespace zolvic
