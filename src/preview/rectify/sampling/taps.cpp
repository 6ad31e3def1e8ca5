#include "preview/rectify/sampling/taps.h"

#include "basic/utils/neon.h"

namespace zolvic::rectify {
namespace {

constexpr int kGroup = 8;
constexpr int kWindowWidth = 16;

uint16_t PairAt(const GrayView& src, int x, int y) {
  if (y < 0 || y >= src.height) return 0;
  const uint8_t* row = src.row(y);
  const int left = x >= 0 && x < src.width ? row[x] : 0;
  const int right = x >= -1 && x < src.width - 1 ? row[x + 1] : 0;
  return left | right << 8;
}

// A map is smooth, so eight neighbours nearly always read within one window of 16 x 3 pixels, from
// which table look-ups pick their taps. False when they do not.
bool GatherGroup(const GrayView& src, const int16_t* xy, uint16_t* upper, uint16_t* lower) {
  const int left = std::min<int>(xy[0], src.width - kWindowWidth);
  const int top = std::min(xy[1], xy[2 * kGroup - 1]);
  if (left < 0 || top < 0 || top > src.height - 3) return false;

  const int16x8_t first = vld1q_s16(xy);
  const int16x8_t second = vld1q_s16(xy + kGroup);
  const uint16x8_t dx =
      vreinterpretq_u16_s16(vqsubq_s16(vuzp1q_s16(first, second), vdupq_n_s16(left)));
  const uint16x8_t dy =
      vreinterpretq_u16_s16(vqsubq_s16(vuzp2q_s16(first, second), vdupq_n_s16(top)));
  const uint64x2_t beyond = vreinterpretq_u64_u16(
      vorrq_u16(vqsubq_u16(dx, vdupq_n_u16(kWindowWidth - 2)), vqsubq_u16(dy, vdupq_n_u16(1))));
  if ((vgetq_lane_u64(beyond, 0) | vgetq_lane_u64(beyond, 1)) != 0) return false;

  const uint8x16_t pairs =
      vreinterpretq_u8_u16(vaddq_u16(vorrq_u16(dx, vshlq_n_u16(dx, 8)), vdupq_n_u16(0x100)));
  const auto pick = [&](int row) {
    return vreinterpretq_u16_u8(vqtbl1q_u8(vld1q_u8(src.row(top + row) + left), pairs));
  };
  const uint16x8_t at_top = vceqq_u16(dy, vdupq_n_u16(0));
  const uint16x8_t middle = pick(1);
  vst1q_u16(upper, vbslq_u16(at_top, pick(0), middle));
  vst1q_u16(lower, vbslq_u16(at_top, middle, pick(2)));
  return true;
}

}  // namespace

void GatherTaps(GrayView src, const int16_t* xy, int count, Taps& taps) {
  const GrayView plane = src;  // A local, which the vector stores cannot alias.
  for (int begin = 0; begin < count; begin += kGroup) {
    const int end = std::min(begin + kGroup, count);
    if (end - begin == kGroup &&
        GatherGroup(plane, xy + 2 * begin, taps.upper + begin, taps.lower + begin)) {
      continue;
    }
    for (int i = begin; i < end; ++i) {
      taps.upper[i] = PairAt(plane, xy[2 * i], xy[2 * i + 1]);
      taps.lower[i] = PairAt(plane, xy[2 * i], xy[2 * i + 1] + 1);
    }
  }
}

}  // namespace zolvic::rectify
