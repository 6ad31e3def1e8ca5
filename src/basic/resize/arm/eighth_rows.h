// The reduction by 8 of the NEON area kernels, through a row of partial sums.
#pragma once

#include <algorithm>
#include <cstdint>

#include "basic/resize/taps.h"
#include "basic/utils/neon.h"
#include "basic/utils/plane_view.h"

namespace zolvic {

// The sums of 8 by 2 pixels of two source rows, a block of destination pixels a step: 8 for bytes,
// whose sums of 64 stay below 2^16, and 4 for 16-bit pixels, summed in 32 bits.
template <typename T>
struct EighthSums;

template <>
struct EighthSums<uint8_t> {
  using Sum = uint16_t;
  using Vector = uint16x8_t;
  static constexpr int kBlock = 8;

  static Vector Pair(const uint8_t* upper, const uint8_t* lower) {
    const auto quarter = [&](int i) {
      return vpadalq_u8(vpaddlq_u8(vld1q_u8(upper + 16 * i)), vld1q_u8(lower + 16 * i));
    };
    return vpaddq_u16(vpaddq_u16(quarter(0), quarter(1)), vpaddq_u16(quarter(2), quarter(3)));
  }
  static Vector Load(const Sum* from) { return vld1q_u16(from); }
  static void Store(Sum* to, Vector sums) { vst1q_u16(to, sums); }
  static Vector Add(Vector a, Vector b) { return vaddq_u16(a, b); }
  // Lanes below `count` become 0.
  static Vector DropFirst(Vector sums, int count) {
    const uint16x8_t lanes = {0, 1, 2, 3, 4, 5, 6, 7};
    return vbicq_u16(sums, vcltq_u16(lanes, vdupq_n_u16(static_cast<uint16_t>(count))));
  }
  // (sum + 32) >> 6.
  static void Finish(uint8_t* to, Vector sums) { vst1_u8(to, vqrshrn_n_u16(sums, 6)); }
};

template <>
struct EighthSums<uint16_t> {
  using Sum = uint32_t;
  using Vector = uint32x4_t;
  static constexpr int kBlock = 4;

  static Vector Pair(const uint16_t* upper, const uint16_t* lower) {
    const auto quarter = [&](int i) {
      return vpadalq_u16(vpaddlq_u16(vld1q_u16(upper + 8 * i)), vld1q_u16(lower + 8 * i));
    };
    return vpaddq_u32(vpaddq_u32(quarter(0), quarter(1)), vpaddq_u32(quarter(2), quarter(3)));
  }
  static Vector Load(const Sum* from) { return vld1q_u32(from); }
  static void Store(Sum* to, Vector sums) { vst1q_u32(to, sums); }
  static Vector Add(Vector a, Vector b) { return vaddq_u32(a, b); }
  static Vector DropFirst(Vector sums, int count) {
    const uint32x4_t lanes = {0, 1, 2, 3};
    return vbicq_u32(sums, vcltq_u32(lanes, vdupq_n_u32(static_cast<uint32_t>(count))));
  }
  static void Finish(uint16_t* to, Vector sums) { vst1_u16(to, vqrshrn_n_u32(sums, 6)); }
};

template <>
struct EighthSums<int16_t> {
  using Sum = int32_t;
  using Vector = int32x4_t;
  static constexpr int kBlock = 4;

  static Vector Pair(const int16_t* upper, const int16_t* lower) {
    const auto quarter = [&](int i) {
      return vpadalq_s16(vpaddlq_s16(vld1q_s16(upper + 8 * i)), vld1q_s16(lower + 8 * i));
    };
    return vpaddq_s32(vpaddq_s32(quarter(0), quarter(1)), vpaddq_s32(quarter(2), quarter(3)));
  }
  static Vector Load(const Sum* from) { return vld1q_s32(from); }
  static void Store(Sum* to, Vector sums) { vst1q_s32(to, sums); }
  static Vector Add(Vector a, Vector b) { return vaddq_s32(a, b); }
  static Vector DropFirst(Vector sums, int count) {
    const uint32x4_t lanes = {0, 1, 2, 3};
    return vbicq_s32(
        sums, vreinterpretq_s32_u32(vcltq_u32(lanes, vdupq_n_u32(static_cast<uint32_t>(count)))));
  }
  // The shift is arithmetic: halves round toward +infinity.
  static void Finish(int16_t* to, Vector sums) { vst1_s16(to, vqrshrn_n_s32(sums, 6)); }
};

// Each destination row from its eight source rows in the pairs 0-1, 2-3, 4-5 and 6-7: the first
// pair stores its sums in `buffer`, the next two add theirs, and the last adds its own and writes
// (sum + 32) >> 6. A row ends with a block at the last columns; in the pairs that add to the
// buffer its lanes that the block before it covered are zeroed, so that each column counts once.
// A destination narrower than a block is summed pixel by pixel the same way.
template <typename T>
void ShrinkByEighths(PlaneView<const T> src, PlaneView<T> dst,
                     typename EighthSums<T>::Sum* buffer) {
  using E = EighthSums<T>;
  using Sum = typename E::Sum;
  constexpr int kBlock = E::kBlock;
  const int width = dst.width;
  for (int y = 0; y < dst.height; ++y) {
    T* out = dst.row(y);
    for (int pair = 0; pair < 4; ++pair) {
      const T* upper = src.row(8 * y + 2 * pair);
      const T* lower = src.row(8 * y + 2 * pair + 1);
      if (width < kBlock) {
        for (int x = 0; x < width; ++x) {
          Sum sum = 0;
          for (int i = 8 * x; i < 8 * x + 8; ++i) sum = static_cast<Sum>(sum + upper[i] + lower[i]);
          if (pair == 0) {
            buffer[x] = sum;
          } else if (pair < 3) {
            buffer[x] = static_cast<Sum>(buffer[x] + sum);
          } else {
            out[x] = static_cast<T>((buffer[x] + sum + 32) >> 6);
          }
        }
        continue;
      }
      int covered = 0;  // The columns that the blocks before this one wrote.
      const auto block = [&](int x) {
        typename E::Vector sums = E::Pair(upper + 8 * x, lower + 8 * x);
        if (pair == 3) return E::Finish(out + x, E::Add(E::Load(buffer + x), sums));
        if (pair > 0) {
          sums = E::Add(E::Load(buffer + x), E::DropFirst(sums, std::max(covered - x, 0)));
        }
        E::Store(buffer + x, sums);
        covered = x + kBlock;
      };
      int x = 0;
      for (; x + kBlock < width; x += kBlock) block(x);
      block(width - kBlock);
    }
  }
}

}  // namespace zolvic
