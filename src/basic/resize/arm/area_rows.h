// Area resize by factors that have no shortcut.
#pragma once

#include "basic/resize/arm/lanes.h"
#include "basic/resize/none/rows.h"

namespace zolvic {

template <typename T>
struct AreaRows<ZOLVIC_IMPL_NEON, T> {
  using Portable = AreaRows<ZOLVIC_IMPL_NONE, T>;
  using Sum = AreaSumOf<T>;
  using V = Products<Sum>;
  static constexpr int kLanes = Neon<T>::kLanes;
  static constexpr int kSlots = AreaTab<Sum>::kMinSlots;

  // Eight pixels.
  static std::array<VectorOf<Sum>, 2> Load(const T* from) {
    if constexpr (std::is_same_v<T, uint8_t>) {
      const uint16x8_t wide = Widening<T>::Load(from), zero = vdupq_n_u16(0);
      return {vreinterpretq_u32_u16(vzip1q_u16(wide, zero)),
              vreinterpretq_u32_u16(vzip2q_u16(wide, zero))};
    } else if constexpr (std::is_signed_v<T>) {
      return {vcvtq_f32_s32(Widening<T>::Load(from)), vcvtq_f32_s32(Widening<T>::Load(from + 4))};
    } else {
      return {vcvtq_f32_u32(Widening<T>::Load(from)), vcvtq_f32_u32(Widening<T>::Load(from + 4))};
    }
  }

  static void Accumulate(const T* row, Sum weight, Sum* sums, int length) {
    int x = 0;
    for (; x + 8 <= length; x += 8) {
      const auto [low, high] = Load(row + x);
      V::Store(sums + x, V::MulAdd(low, V::Dup(weight), V::Load(sums + x)));
      V::Store(sums + x + 4, V::MulAdd(high, V::Dup(weight), V::Load(sums + x + 4)));
    }
    Portable::Accumulate(row + x, weight, sums + x, length - x);
  }

  // Every column weighs kSlots sums, which may run into the spare entries.
  static void Reduce(const Sum* sums, const AreaTab<Sum>& tab, T* out, int length) {
    const auto column = [=, first = tab.first.get(), slots = tab.weights.get()](int x) {
      const Sum* from = sums + first[x];
      const Sum* weights = slots + size_t{kSlots} * x;
      return V::MulAdd(V::Load(from + 4), V::Load(weights + 4),
                       V::Mul(V::Load(from), V::Load(weights)));
    };
    const auto quad = [=](int x) {
      const auto totals = V::AddPairs(V::AddPairs(column(x), column(x + 1)),
                                      V::AddPairs(column(x + 2), column(x + 3)));
      if constexpr (std::is_integral_v<Sum>) {
        return vreinterpretq_s32_u32(vrshrq_n_u32(totals, 2 * kAreaWeightBits));
      } else {
        return totals;
      }
    };
    if (CoverRow<kLanes>(length, [=](int x) { StoreQuads(out, x, quad); })) return;
    Portable::Reduce(sums, tab, out, length);
  }

  // Across first, then down; but the 16-bit kinds take the upper half of each block down first.
  static void Blend(Rows<T, 2> rows, float fy, const AreaBlends& columns, T* out, int length) {
    const auto quad = [&](int x, bool down_first) {
      const int* left = &columns.first[x];
      const int* right = &columns.second[x];
      const float32x4_t fx = vld1q_f32(&columns.fraction[x]);
      const float32x4_t top_left = GatherFloats(rows[0], left);
      const float32x4_t top_right = GatherFloats(rows[0], right);
      const float32x4_t bottom_left = GatherFloats(rows[1], left);
      const float32x4_t bottom_right = GatherFloats(rows[1], right);
      if (down_first) {
        const float32x4_t on_left = vfmaq_n_f32(vmulq_n_f32(top_left, 1 - fy), bottom_left, fy);
        const float32x4_t on_right = vfmaq_n_f32(vmulq_n_f32(top_right, 1 - fy), bottom_right, fy);
        return vfmaq_f32(vfmsq_f32(on_left, fx, on_left), on_right, fx);
      }
      const float32x4_t rest = vsubq_f32(vdupq_n_f32(1), fx);
      const float32x4_t top = vfmaq_f32(vmulq_f32(top_right, fx), top_left, rest);
      const float32x4_t bottom = vfmaq_f32(vmulq_f32(bottom_left, rest), bottom_right, fx);
      return vfmaq_n_f32(vmulq_n_f32(top, 1 - fy), bottom, fy);
    };
    const auto block = [&](int x) {
      StoreQuads(out, x, [&](int i) { return quad(i, sizeof(T) == 2 && i != x); });
    };
    if (CoverRow<kLanes>(length, block)) return;
    Portable::Blend(rows, fy, columns, out, length);
  }
};

}  // namespace zolvic
