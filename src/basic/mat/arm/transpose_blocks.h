// Blocks transposed in registers. Each takes the source block of rows y.. and columns x.. and
// writes it to destination rows x.. at column y; pitches are in bytes, x and y in elements. One
// load per source row and one store per destination row; in between, rounds of interleaving.
#pragma once

#include <cstddef>
#include <cstdint>

#include "basic/utils/neon.h"

namespace zolvic {
namespace transpose_detail {

inline const uint8_t* At(const uint8_t* base, uint32_t pitch, uint32_t row, uint32_t byte) {
  return base + static_cast<size_t>(row) * pitch + byte;
}
inline uint8_t* At(uint8_t* base, uint32_t pitch, uint32_t row, uint32_t byte) {
  return base + static_cast<size_t>(row) * pitch + byte;
}

// kRounds rounds of interleaving register i with register i + kRegs/2. Each round rotates the bits
// of an element's address (register, then lane) left by one; so rows loaded one per register come
// out one column per register once the rounds equal the address bits of the row.
template <typename T, int kRegs, int kRounds>
inline void ZipRounds(typename Neon<T>::Vector (&r)[kRegs]) {
#pragma GCC unroll 4
  for (int round = 0; round < kRounds; ++round) {
    typename Neon<T>::Vector zipped[kRegs];
    for (int i = 0; i < kRegs / 2; ++i) {
      zipped[2 * i] = Neon<T>::ZipLow(r[i], r[i + kRegs / 2]);
      zipped[2 * i + 1] = Neon<T>::ZipHigh(r[i], r[i + kRegs / 2]);
    }
    for (int i = 0; i < kRegs; ++i) r[i] = zipped[i];
  }
}

inline const int16_t* Elements(const uint8_t* base, uint32_t pitch, uint32_t row, uint32_t x) {
  return reinterpret_cast<const int16_t*>(At(base, pitch, row, 2 * x));
}
inline int16_t* Elements(uint8_t* base, uint32_t pitch, uint32_t row, uint32_t x) {
  return reinterpret_cast<int16_t*>(At(base, pitch, row, 2 * x));
}

}  // namespace transpose_detail

inline int TransposeU8Neon8x8(const uint8_t* src, uint8_t* dst, uint32_t src_pitch,
                              uint32_t dst_pitch, uint32_t x, uint32_t y) {
  using transpose_detail::At;
  uint8x16_t r[4];
  for (uint32_t i = 0; i < 4; ++i) {
    r[i] = vcombine_u8(vld1_u8(At(src, src_pitch, y + 2 * i, x)),
                       vld1_u8(At(src, src_pitch, y + 2 * i + 1, x)));
  }
  // Rows two to a register; afterwards register m holds columns 2m and 2m + 1.
  transpose_detail::ZipRounds<uint8_t, 4, 3>(r);
  for (uint32_t m = 0; m < 4; ++m) {
    vst1_u8(At(dst, dst_pitch, x + 2 * m, y), vget_low_u8(r[m]));
    vst1_u8(At(dst, dst_pitch, x + 2 * m + 1, y), vget_high_u8(r[m]));
  }
  return 0;
}

inline int TransposeU8Neon16x8(const uint8_t* src, uint8_t* dst, uint32_t src_pitch,
                               uint32_t dst_pitch, uint32_t x, uint32_t y) {
  using transpose_detail::At;
  uint8x16_t r[8];
  for (uint32_t i = 0; i < 8; ++i) {
    r[i] = vcombine_u8(vld1_u8(At(src, src_pitch, y + 2 * i, x)),
                       vld1_u8(At(src, src_pitch, y + 2 * i + 1, x)));
  }
  transpose_detail::ZipRounds<uint8_t, 8, 4>(r);
  for (uint32_t k = 0; k < 8; ++k) vst1q_u8(At(dst, dst_pitch, x + k, y), r[k]);
  return 0;
}

inline int TransposeU8Neon8x16(const uint8_t* src, uint8_t* dst, uint32_t src_pitch,
                               uint32_t dst_pitch, uint32_t x, uint32_t y) {
  using transpose_detail::At;
  uint8x16_t r[8];
  for (uint32_t i = 0; i < 8; ++i) r[i] = vld1q_u8(At(src, src_pitch, y + i, x));
  transpose_detail::ZipRounds<uint8_t, 8, 3>(r);
  for (uint32_t m = 0; m < 8; ++m) {
    vst1_u8(At(dst, dst_pitch, x + 2 * m, y), vget_low_u8(r[m]));
    vst1_u8(At(dst, dst_pitch, x + 2 * m + 1, y), vget_high_u8(r[m]));
  }
  return 0;
}

inline int TransposeU8Neon16x16(const uint8_t* src, uint8_t* dst, uint32_t src_pitch,
                                uint32_t dst_pitch, uint32_t x, uint32_t y) {
  using transpose_detail::At;
  uint8x16_t r[16];
  for (uint32_t i = 0; i < 16; ++i) r[i] = vld1q_u8(At(src, src_pitch, y + i, x));
  transpose_detail::ZipRounds<uint8_t, 16, 4>(r);
  for (uint32_t k = 0; k < 16; ++k) vst1q_u8(At(dst, dst_pitch, x + k, y), r[k]);
  return 0;
}

inline int TransposeS16Neon4x4(const uint8_t* src, uint8_t* dst, uint32_t src_pitch,
                               uint32_t dst_pitch, uint32_t x, uint32_t y) {
  using transpose_detail::Elements;
  int16x8_t r[2];
  for (uint32_t i = 0; i < 2; ++i) {
    r[i] = vcombine_s16(vld1_s16(Elements(src, src_pitch, y + 2 * i, x)),
                        vld1_s16(Elements(src, src_pitch, y + 2 * i + 1, x)));
  }
  transpose_detail::ZipRounds<int16_t, 2, 2>(r);
  for (uint32_t m = 0; m < 2; ++m) {
    vst1_s16(Elements(dst, dst_pitch, x + 2 * m, y), vget_low_s16(r[m]));
    vst1_s16(Elements(dst, dst_pitch, x + 2 * m + 1, y), vget_high_s16(r[m]));
  }
  return 0;
}

inline int TransposeS16Neon8x4(const uint8_t* src, uint8_t* dst, uint32_t src_pitch,
                               uint32_t dst_pitch, uint32_t x, uint32_t y) {
  using transpose_detail::Elements;
  int16x8_t r[4];
  for (uint32_t i = 0; i < 4; ++i) {
    r[i] = vcombine_s16(vld1_s16(Elements(src, src_pitch, y + 2 * i, x)),
                        vld1_s16(Elements(src, src_pitch, y + 2 * i + 1, x)));
  }
  transpose_detail::ZipRounds<int16_t, 4, 3>(r);
  for (uint32_t k = 0; k < 4; ++k) vst1q_s16(Elements(dst, dst_pitch, x + k, y), r[k]);
  return 0;
}

inline int TransposeS16Neon4x8(const uint8_t* src, uint8_t* dst, uint32_t src_pitch,
                               uint32_t dst_pitch, uint32_t x, uint32_t y) {
  using transpose_detail::Elements;
  int16x8_t r[4];
  for (uint32_t i = 0; i < 4; ++i) r[i] = vld1q_s16(Elements(src, src_pitch, y + i, x));
  transpose_detail::ZipRounds<int16_t, 4, 2>(r);
  for (uint32_t m = 0; m < 4; ++m) {
    vst1_s16(Elements(dst, dst_pitch, x + 2 * m, y), vget_low_s16(r[m]));
    vst1_s16(Elements(dst, dst_pitch, x + 2 * m + 1, y), vget_high_s16(r[m]));
  }
  return 0;
}

inline int TransposeS16Neon8x8(const uint8_t* src, uint8_t* dst, uint32_t src_pitch,
                               uint32_t dst_pitch, uint32_t x, uint32_t y) {
  using transpose_detail::Elements;
  int16x8_t r[8];
  for (uint32_t i = 0; i < 8; ++i) r[i] = vld1q_s16(Elements(src, src_pitch, y + i, x));
  transpose_detail::ZipRounds<int16_t, 8, 3>(r);
  for (uint32_t k = 0; k < 8; ++k) vst1q_s16(Elements(dst, dst_pitch, x + k, y), r[k]);
  return 0;
}

}  // namespace zolvic
