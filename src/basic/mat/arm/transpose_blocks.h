// Blocks transposed in registers. Each takes the source block of rows y.. and columns x.. and
// writes it to destination rows x.. at column y; pitches are in bytes, x and y in elements. One
// load per source row and one store per destination row; in between, rounds of interleaving.
#pragma once

#include <cstddef>
#include <cstdint>

#include "basic/utils/neon.h"

namespace zolvic {
namespace transpose_detail {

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

// Element x of a row, with pitches in bytes.
template <typename T>
inline const T* Row(const uint8_t* base, uint32_t pitch, uint32_t row, uint32_t x) {
  return reinterpret_cast<const T*>(base + static_cast<size_t>(row) * pitch + sizeof(T) * x);
}
template <typename T>
inline T* Row(uint8_t* base, uint32_t pitch, uint32_t row, uint32_t x) {
  return reinterpret_cast<T*>(base + static_cast<size_t>(row) * pitch + sizeof(T) * x);
}

// kRows source rows of kCols elements, each a whole vector or half of one. Half rows go two to a
// register, so that every block takes as many rounds as its row count has address bits.
template <typename T, int kRows, int kCols>
inline int Block(const uint8_t* src, uint8_t* dst, uint32_t src_pitch, uint32_t dst_pitch,
                 uint32_t x, uint32_t y) {
  constexpr int kLanes = Neon<T>::kLanes;
  static_assert((kRows == kLanes || 2 * kRows == kLanes) &&
                (kCols == kLanes || 2 * kCols == kLanes));
  constexpr bool kHalfIn = 2 * kCols == kLanes;
  constexpr bool kHalfOut = 2 * kRows == kLanes;
  constexpr int kRegs = kHalfIn ? kRows / 2 : kRows;
  constexpr int kRounds = kRows == 4 ? 2 : kRows == 8 ? 3 : 4;
  typename Neon<T>::Vector r[kRegs];
  for (int i = 0; i < kRegs; ++i) {
    if constexpr (kHalfIn) {
      r[i] = Neon<T>::Join(Row<T>(src, src_pitch, y + 2 * i, x),
                           Row<T>(src, src_pitch, y + 2 * i + 1, x));
    } else {
      r[i] = Neon<T>::Load(Row<T>(src, src_pitch, y + i, x));
    }
  }
  ZipRounds<T, kRegs, kRounds>(r);
  for (int m = 0; m < kRegs; ++m) {
    if constexpr (kHalfOut) {
      Neon<T>::Split(r[m], Row<T>(dst, dst_pitch, x + 2 * m, y),
                     Row<T>(dst, dst_pitch, x + 2 * m + 1, y));
    } else {
      Neon<T>::Store(Row<T>(dst, dst_pitch, x + m, y), r[m]);
    }
  }
  return 0;
}

}  // namespace transpose_detail

// The named blocks, rows by columns.
inline constexpr auto TransposeU8Neon8x8 = transpose_detail::Block<uint8_t, 8, 8>;
inline constexpr auto TransposeU8Neon16x8 = transpose_detail::Block<uint8_t, 16, 8>;
inline constexpr auto TransposeU8Neon8x16 = transpose_detail::Block<uint8_t, 8, 16>;
inline constexpr auto TransposeU8Neon16x16 = transpose_detail::Block<uint8_t, 16, 16>;
inline constexpr auto TransposeS16Neon4x4 = transpose_detail::Block<int16_t, 4, 4>;
inline constexpr auto TransposeS16Neon8x4 = transpose_detail::Block<int16_t, 8, 4>;
inline constexpr auto TransposeS16Neon4x8 = transpose_detail::Block<int16_t, 4, 8>;
inline constexpr auto TransposeS16Neon8x8 = transpose_detail::Block<int16_t, 8, 8>;

}  // namespace zolvic
