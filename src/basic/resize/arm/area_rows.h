// Area resize where both axes grow.
#pragma once

#include "basic/resize/arm/lanes.h"
#include "basic/resize/none/rows.h"

namespace zolvic {

template <typename T>
struct AreaRows<ZOLVIC_IMPL_NEON, T> {
  using Portable = AreaRows<ZOLVIC_IMPL_NONE, T>;
  static constexpr int kLanes = Neon<T>::kLanes;  // 8 for the 16-bit kinds.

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
    if constexpr (sizeof(T) == 1) {
      // Eight bytes a block, rounded to even and saturated to 16 bits, then to 8.
      const auto block = [&](int x) {
        const uint16x8_t wide = vcombine_u16(vqmovun_s32(vcvtnq_s32_f32(quad(x, false))),
                                             vqmovun_s32(vcvtnq_s32_f32(quad(x + 4, false))));
        vst1_u8(out + x, vqmovn_u16(wide));
      };
      if (CoverRow<8>(length, block)) return;
    } else {
      const auto block = [&](int x) { StoreQuads(out, x, [&](int i) { return quad(i, i != x); }); };
      if (CoverRow<kLanes>(length, block)) return;
    }
    Portable::Blend(rows, fy, columns, out, length);
  }
};

}  // namespace zolvic
