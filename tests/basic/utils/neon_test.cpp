#include "basic/utils/neon.h"

#include <gtest/gtest.h>

#include <array>

namespace zolvic {
namespace {

using Bytes = std::array<uint8_t, 16>;
using Words = std::array<uint16_t, 8>;

Words WordsOf(uint16x8_t v) {
  Words words;
  vst1q_u16(words.data(), v);
  return words;
}

// The widening products of bytes, against plain arithmetic, for every pair of byte values: each
// vector holds 16 values of a and 16 of b, and sums that wrap past 16 bits.
TEST(NeonTest, WideningProductsOfBytesMatchArithmetic) {
  for (int a0 = 0; a0 < 256; a0 += 16) {
    for (int b = 0; b < 256; ++b) {
      Bytes as, bs;
      Words sums;
      for (int i = 0; i < 16; ++i) {
        as[i] = static_cast<uint8_t>(a0 + i);
        bs[i] = static_cast<uint8_t>(b ^ (i * 37));
      }
      for (int i = 0; i < 8; ++i) sums[i] = static_cast<uint16_t>(65535 - 997 * (b + i));
      const uint8x16_t va = vld1q_u8(as.data()), vb = vld1q_u8(bs.data());
      const uint16x8_t vsum = vld1q_u16(sums.data());
      const Words low = WordsOf(vmull_u8(vget_low_u8(va), vget_low_u8(vb)));
      const Words high = WordsOf(vmull_high_u8(va, vb));
      const Words low_sum = WordsOf(vmlal_u8(vsum, vget_low_u8(va), vget_low_u8(vb)));
      const Words high_sum = WordsOf(vmlal_high_u8(vsum, va, vb));
      for (int i = 0; i < 8; ++i) {
        const int lo = as[i] * bs[i], hi = as[i + 8] * bs[i + 8];
        ASSERT_EQ(low[i], lo) << a0 << " " << b << " " << i;
        ASSERT_EQ(high[i], hi) << a0 << " " << b << " " << i;
        ASSERT_EQ(low_sum[i], static_cast<uint16_t>(sums[i] + lo)) << a0 << " " << b << " " << i;
        ASSERT_EQ(high_sum[i], static_cast<uint16_t>(sums[i] + hi)) << a0 << " " << b << " " << i;
      }
    }
  }
}

// The rounding shift against plain arithmetic, for every 16-bit value and the shifts that the
// kernels use, at both ends of the range.
TEST(NeonTest, RoundingShiftOfWordsMatchesArithmetic) {
  const auto check = [](auto shift, int bits) {
    for (int first = 0; first < 65536; first += 8) {
      Words values, shifted;
      for (int i = 0; i < 8; ++i) values[i] = static_cast<uint16_t>(first + i);
      vst1q_u16(shifted.data(), shift(vld1q_u16(values.data())));
      for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(shifted[i], (values[i] + (1 << (bits - 1))) >> bits) << values[i] << " " << bits;
      }
    }
  };
  check([](uint16x8_t v) { return vrshrq_n_u16(v, 1); }, 1);
  check([](uint16x8_t v) { return vrshrq_n_u16(v, 2); }, 2);
  check([](uint16x8_t v) { return vrshrq_n_u16(v, 4); }, 4);
  check([](uint16x8_t v) { return vrshrq_n_u16(v, 6); }, 6);
  check([](uint16x8_t v) { return vrshrq_n_u16(v, 16); }, 16);
}

}  // namespace
}  // namespace zolvic
