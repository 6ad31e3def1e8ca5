// The colour equations on 16 pixels, in 16-bit lanes.
#pragma once

#include "basic/cvtcolor/none/arithmetic.h"
#include "basic/utils/neon.h"

namespace zolvic::cvt {

struct RgbVectors {
  uint8x16_t r, g, b;
};

// The chroma of 8 blocks.
struct ChromaVectors {
  uint16x8_t u, v;
};

// One term for each of 16 pixels.
struct Terms {
  int16x8_t low, high;
};

struct RgbTerms {
  Terms r, g, b;
};

inline uint16x8_t EvenBytes(uint8x16_t bytes) {
  return vandq_u16(vreinterpretq_u16_u8(bytes), vdupq_n_u16(255));
}
inline uint16x8_t OddBytes(uint8x16_t bytes) { return vshrq_n_u16(vreinterpretq_u16_u8(bytes), 8); }

// sum + weight * value, modulo 2^16.
inline uint16x8_t AddWeighted(uint16x8_t sum, int weight, uint16x8_t value) {
  return vmlaq_u16(sum, value, vdupq_n_u16(weight));
}

// A channel is (luma term + chroma term) >> 7 in full range, where a sum that saturates gives 255
// either way, and (luma term + chroma term) >> 6 in video range, as the halved sum, which cannot
// overflow, shifted by 5. The chroma terms' constants hold the offsets of the equations.
template <Range kRange>
struct VectorToRgb {
  static RgbTerms ChromaTerms(ChromaVectors chroma) {
    const auto term = [=](int constant, int u_weight, int v_weight) {
      const uint16x8_t with_u = AddWeighted(vdupq_n_u16(constant), u_weight, chroma.u);
      const int16x8_t sum = vreinterpretq_s16_u16(AddWeighted(with_u, v_weight, chroma.v));
      return Terms{vzip1q_s16(sum, sum), vzip2q_s16(sum, sum)};
    };
    if (kRange == kFull) return {term(-22987, 0, 180), term(17318, -44, -91), term(-29000, 227, 0)};
    return {term(-14216, 0, 102), term(8696, -25, -52), term(-17672, 129, 0)};
  }

  static int16x8_t LumaTerm(uint8x8_t luma) {
    if (kRange == kFull) {
      return vreinterpretq_s16_u16(vmlal_u8(vdupq_n_u16(64), luma, vdup_n_u8(128)));
    }
    const uint8x8_t legal = vmax_u8(luma, vdup_n_u8(16));
    return vreinterpretq_s16_u16(vshrq_n_u16(vmlal_u8(vdupq_n_u16(-1), legal, vdup_n_u8(149)), 1));
  }

  static RgbVectors Color(uint8x16_t luma, const RgbTerms& chroma) {
    const Terms base = {LumaTerm(vget_low_u8(luma)), LumaTerm(vget_high_u8(luma))};
    const auto channel = [=](Terms terms) {
      if constexpr (kRange == kFull) {
        return vcombine_u8(vqshrun_n_s16(vqaddq_s16(base.low, terms.low), 7),
                           vqshrun_n_s16(vqaddq_s16(base.high, terms.high), 7));
      } else {
        return vcombine_u8(vqshrun_n_s16(vhaddq_s16(base.low, terms.low), 5),
                           vqshrun_n_s16(vhaddq_s16(base.high, terms.high), 5));
      }
    };
    return {channel(chroma.r), channel(chroma.g), channel(chroma.b)};
  }
};

template <Range kRange>
struct VectorToYuv {
  static constexpr ToYuvWeights kW = kToYuv8[kRange];

  static uint8x16_t Luma(RgbVectors color) {
    const auto half = [](uint8x8_t r, uint8x8_t g, uint8x8_t b) {
      uint16x8_t sum = vmlal_u8(vdupq_n_u16(kW.Offset(kW.black)), r, vdup_n_u8(kW.y.r));
      sum = vmlal_u8(sum, g, vdup_n_u8(kW.y.g));
      return vreinterpretq_u8_u16(vmlal_u8(sum, b, vdup_n_u8(kW.y.b)));
    };
    return vuzp2q_u8(half(vget_low_u8(color.r), vget_low_u8(color.g), vget_low_u8(color.b)),
                     half(vget_high_u8(color.r), vget_high_u8(color.g), vget_high_u8(color.b)));
  }

  // Of the even pixels, in the lanes' high bytes.
  static ChromaVectors Chroma(RgbVectors color) {
    const uint16x8_t r = EvenBytes(color.r), g = EvenBytes(color.g), b = EvenBytes(color.b);
    const auto positive_part = [](int weight, uint16x8_t value) {
      return vqaddq_u16(vmulq_u16(value, vdupq_n_u16(weight)), vdupq_n_u16(kW.Offset(128)));
    };
    return {AddWeighted(AddWeighted(positive_part(kW.u.b, b), kW.u.r, r), kW.u.g, g),
            AddWeighted(AddWeighted(positive_part(kW.v.r, r), kW.v.g, g), kW.v.b, b)};
  }
};

}  // namespace zolvic::cvt
