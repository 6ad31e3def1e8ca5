// The operators' arithmetic on one pixel.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "basic/utils/saturate.h"

namespace zolvic {

// sum / 255, rounded, for a sum of at most 255 * 255. Equal to (257 * sum + 32768) >> 16, but it
// stays within 16 bits.
constexpr uint8_t DivideBy255(uint16_t sum) {
  return static_cast<uint16_t>(sum + (sum >> 8) + 128) >> 8;
}

// Weight 255 takes a, 0 takes b.
constexpr uint8_t FusePixel(uint8_t a, uint8_t b, uint8_t weight) {
  return DivideBy255(a * weight + b * (255 - weight));
}

// 255 * 256 / i, the single-precision quotient rounded to even, and 0 for 0: num * R[den] / 256
// approximates 255 * num / den. Built on every call of a back end.
using ReciprocalTable = std::array<uint16_t, 256>;

inline ReciprocalTable Reciprocals() {
  ReciprocalTable table;
  table[0] = 0;
  for (int i = 1; i < 256; ++i) table[i] = RoundEven<uint16_t>(65280.0F / static_cast<float>(i));
  return table;
}

inline uint8_t DividePixel(uint8_t num, uint8_t den, const ReciprocalTable& reciprocals) {
  return Saturate<uint8_t>((num * reciprocals[den] + 128) >> 8);
}

inline std::array<uint8_t, 256> GammaTable(float gamma) {
  std::array<uint8_t, 256> table;
  for (int i = 0; i < 256; ++i) {
    const double value = std::pow(i * (1.0 / 255), static_cast<double>(gamma)) * 255;
    table[i] = value >= 255 ? 255 : RoundEven<uint8_t>(static_cast<float>(value));
  }
  return table;
}

}  // namespace zolvic
