// The NEON arithmetic of the blends, on 16 pixels at a time.
#pragma once

#include "basic/utils/neon.h"

namespace zolvic {

// DivideBy255 of 16 sums.
inline uint8x16_t NarrowBy255(uint16x8_t low, uint16x8_t high) {
#if defined(__aarch64__)
  // On arm64 the 128 is added as the sums narrow.
  return vrshrn_high_n_u16(vrshrn_n_u16(vsraq_n_u16(low, low, 8), 8), vsraq_n_u16(high, high, 8),
                           8);
#else
  const auto in_high_byte = [](uint16x8_t sum) {
    return vreinterpretq_u8_u16(vaddq_u16(vsraq_n_u16(sum, sum, 8), vdupq_n_u16(128)));
  };
  return vuzp2q_u8(in_high_byte(low), in_high_byte(high));
#endif
}

// FusePixel of 16 pixels.
inline uint8x16_t FuseVector(uint8x16_t a, uint8x16_t b, uint8x16_t weight) {
  const uint8x16_t rest = vmvnq_u8(weight);
  const uint16x8_t low = vmull_u8(vget_low_u8(a), vget_low_u8(weight));
  return NarrowBy255(vmlal_u8(low, vget_low_u8(b), vget_low_u8(rest)),
                     vmlal_high_u8(vmull_high_u8(a, weight), b, rest));
}

// 16 pixels, each in a 16-bit lane, the first eight in val[0].
inline uint16x8x2_t LoadWide(const uint8_t* from) {
  return {{vmovl_u8(vld1_u8(from)), vmovl_u8(vld1_u8(from + 8))}};
}

// FuseVector of 16 pixels that stand in 16-bit lanes, as LoadWide gives them.
inline uint8x16_t FuseWide(uint16x8x2_t a, uint16x8x2_t b, uint16x8x2_t weight) {
  const auto sum = [&](int half) {
    const uint16x8_t rest = vsubq_u16(vdupq_n_u16(255), weight.val[half]);
    return vmlaq_u16(vmulq_u16(a.val[half], weight.val[half]), b.val[half], rest);
  };
  return NarrowBy255(sum(0), sum(1));
}

}  // namespace zolvic
