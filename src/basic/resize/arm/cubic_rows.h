// Bicubic reduction by 2 and 4.
#pragma once

#include "basic/resize/arm/lanes.h"
#include "basic/resize/none/rows.h"

namespace zolvic {

// One vector of the sums of Midway<T>, and the arithmetic on it.
template <typename T>
struct MidwayLanes;

// Everything here is exact integer arithmetic with the taps in thirty-seconds, so only the ranges
// of the lanes need care.
template <>
struct MidwayLanes<uint8_t> {
  using Cubic = Midway<uint8_t>;

  // The even and the odd ones of 16 pixels.
  static std::array<int16x8_t, 2> LoadSplit(const uint8_t* from) {
    // In little-endian lanes pixel 2i is the low byte of lane i and pixel 2i + 1 the high byte, so
    // a mask and a shift both split the pixels and widen them.
    const uint16x8_t pairs = vreinterpretq_u16_u8(vld1q_u8(from));
    return {vreinterpretq_s16_u16(vandq_u16(pairs, vdupq_n_u16(0xff))),
            vreinterpretq_s16_u16(vshrq_n_u16(pairs, 8))};
  }
  // Each operand adds two pixels when halving, at most 510, or four when quartering, at most 1020.
  // The result stays between -3 x 1020 = -3060 and 19 x 1020 = 19380, so it fits the lanes.
  static int16x8_t FuseInner(int16x8_t inner, int16x8_t outer) {
    return vmlaq_n_s16(vmulq_n_s16(outer, Cubic::kOuter), inner, Cubic::kInner);
  }
  // Integer sums do not depend on the order of the products, which matters only for float.
  static int16x8_t FuseOuter(int16x8_t inner, int16x8_t outer) { return FuseInner(inner, outer); }

  // Horizontal sums are made in 16-bit lanes and kept in 32-bit rows.
  static void StoreRow(int32_t* to, int16x8_t sums) {
    vst1q_s32(to, vmovl_s16(vget_low_s16(sums)));
    vst1q_s32(to + 4, vmovl_high_s16(sums));
  }

  // Eight outputs from x on, from 32-bit rows of horizontal sums.
  static void StoreRowsDown(uint8_t* out, Rows<int32_t, 4> rows, int x) {
    const auto half = [&](int at) {
      const auto add = [&](int a, int b) {
        return vaddq_s32(vld1q_s32(rows[a] + at), vld1q_s32(rows[b] + at));
      };
      const int32x4_t total =
          vmlaq_n_s32(vmulq_n_s32(add(0, 3), Cubic::kOuter), add(1, 2), Cubic::kInner);
      // The taps of a pass add up to 32, so both passes scale by 1024 = 2^kBits. A flat 255 gives
      // 8160 across, 261120 down and 255 again after the shift.
      return vrshrn_n_s32(total, Cubic::kBits);
    };
    // The negative outer taps can push a result below 0 or above 255. It still fits signed 16
    // bits, and this narrowing clamps it.
    vst1_u8(out + x, vqmovun_s16(vcombine_s16(half(x), half(x + 4))));
  }

  // Two horizontal sums still fit 16 bits.
  static void StoreDown(uint8_t* out, int16x8_t inner, int16x8_t outer) {
    const auto half = [](int16x4_t in, int16x4_t around) {
      // The products must widen: an inner sum of 19380 times 19 is 368220.
      const int32x4_t total = vmlal_n_s16(vmull_n_s16(in, Cubic::kInner), around, Cubic::kOuter);
      return vrshrn_n_s32(total, Cubic::kBits);
    };
    vst1_u8(out, vqmovun_s16(vcombine_s16(half(vget_low_s16(inner), vget_low_s16(outer)),
                                          half(vget_high_s16(inner), vget_high_s16(outer)))));
  }
};

template <>
struct MidwayLanes<float> {
  using Cubic = Midway<float>;

  static std::array<float32x4_t, 2> LoadSplit(const float* from) {
    const float32x4_t a = vld1q_f32(from), b = vld1q_f32(from + 4);
    return {vuzp1q_f32(a, b), vuzp2q_f32(a, b)};
  }
  static float32x4_t FuseInner(float32x4_t inner, float32x4_t outer) {
    // The outer product is rounded first and the inner one fused onto it; FuseOuter does the
    // reverse. The results can differ in the last bit, so the two are not interchangeable.
    return vfmaq_n_f32(vmulq_n_f32(outer, Cubic::kOuter), inner, Cubic::kInner);
  }
  static float32x4_t FuseOuter(float32x4_t inner, float32x4_t outer) {
    return vfmaq_n_f32(vmulq_n_f32(inner, Cubic::kInner), outer, Cubic::kOuter);
  }
  static void StoreDown(float* out, float32x4_t inner, float32x4_t outer) {
    // The float taps already add up to 1 a pass, so there is no shift, and overshoot is kept.
    vst1q_f32(out, FuseOuter(inner, outer));
  }
  static void StoreRow(float* to, float32x4_t sums) { vst1q_f32(to, sums); }
  static void StoreRowsDown(float* out, Rows<float, 4> rows, int x) {
    const auto add = [&](int a, int b) {
      return vaddq_f32(vld1q_f32(rows[a] + x), vld1q_f32(rows[b] + x));
    };
    StoreDown(out + x, add(1, 2), add(0, 3));
  }
};

// Halving stores rows of horizontal sums and weighs four of them down in a second pass. Quartering
// needs no such rows: each output has its own 4 by 4 pixels, so both passes run within one step.
template <typename T>
struct CubicRows<ZOLVIC_IMPL_NEON, T> {
  using Portable = CubicRows<ZOLVIC_IMPL_NONE, T>;
  using Lanes = MidwayLanes<T>;
  using Sum = typename Midway<T>::Sum;
  using Row = typename Midway<T>::Row;
  using V = Neon<Sum>;

  static void HalveAcross(const T* taps, Row* sums, int count) {
    const auto step = [=](int x) {
      // Output x weighs taps[2x] to taps[2x + 3], and a, b, c and d hold these four in order for
      // each lane. The second load ends exactly at the last lane's fourth tap.
      const auto [a, b] = Lanes::LoadSplit(taps + 2 * x);
      const auto [c, d] = Lanes::LoadSplit(taps + 2 * x + 2);
      Lanes::StoreRow(sums + x, Lanes::FuseInner(V::Add(b, c), V::Add(a, d)));
    };
    if (!CoverRow<V::kLanes>(count, step)) Portable::HalveAcross(taps, sums, count);
  }

  static void HalveDown(Rows<Row, 4> rows, T* out, int length) {
    const auto step = [=](int x) { Lanes::StoreRowsDown(out, rows, x); };
    if (!CoverRow<V::kLanes>(length, step)) Portable::HalveDown(rows, out, length);
  }

  // The horizontal pass over the sum of two rows.
  static VectorOf<Sum> QuarterAcross(const T* upper, const T* lower) {
    const auto load = [=](int at) -> std::array<VectorOf<Sum>, 2> {
      const auto a = Lanes::LoadSplit(upper + at), b = Lanes::LoadSplit(lower + at);
      return {V::Add(a[0], b[0]), V::Add(a[1], b[1])};
    };
    const auto [even, odd] = load(0);
    const auto [next_even, next_odd] = load(2 * V::kLanes);
    // Splitting the even and odd pixels once more separates them by position modulo 4: pixels 4i +
    // 1 and 4i + 2 are the inner pair of output i, 4i and 4i + 3 the outer.
    return Lanes::FuseOuter(V::Add(V::Even(odd, next_odd), V::Odd(even, next_even)),
                            V::Add(V::Even(even, next_even), V::Odd(odd, next_odd)));
  }

  static void Quarter(Rows<T, 4> rows, T* out, int length) {
    const auto step = [=](int x) {
      // The vertical taps are symmetric too, so rows 1 and 2 are added before the horizontal pass,
      // as are rows 0 and 3.
      Lanes::StoreDown(out + x, QuarterAcross(rows[1] + 4 * x, rows[2] + 4 * x),
                       QuarterAcross(rows[0] + 4 * x, rows[3] + 4 * x));
    };
    if constexpr (std::is_floating_point_v<T>) {
      // The vector and the portable forms round differently: the columns after the last whole
      // vector take the portable one.
      int x = 0;
      for (; x + V::kLanes <= length; x += V::kLanes) step(x);
      // Source pointers move four pixels an output: with 10 columns x stops at 8, the rows advance
      // by 32 and the portable form makes the last 2.
      for (const T*& row : rows) row += 4 * x;
      Portable::Quarter(rows, out + x, length - x);
    } else if (!CoverRow<V::kLanes>(length, step)) {
      Portable::Quarter(rows, out, length);
    }
  }
};

}  // namespace zolvic
