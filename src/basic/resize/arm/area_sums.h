// The general area decimation of the NEON kernels. Every destination column owns eight slots of
// consecutive source columns from its first one. For 16-bit pixels it also owns four lanes of sums,
// and each source row of a destination row's footprint adds its pixels to them by one 8-wide
// multiply-accumulate a column; bytes sum the source rows down first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "basic/resize/area_tabs.h"
#include "basic/resize/arithmetic.h"
#include "basic/resize/arm/lanes.h"
#include "basic/utils/plane_view.h"

namespace zolvic {

inline constexpr int kAreaSlots = 8;

// 16-bit pixels sum in single precision, four lanes a destination column.
template <typename T>
struct NeonAreaFloatSums {
  using Weight = float;
  using Sum = float;
  using Lanes = float32x4_t;

  static Lanes Load(const Sum* from) { return vld1q_f32(from); }
  static void Store(Sum* to, Lanes lanes) { vst1q_f32(to, lanes); }
  static float32x4_t Floats(const T* from) {
    if constexpr (std::is_signed_v<T>) {
      return vcvtq_f32_s32(vmovl_s16(vld1_s16(from)));
    } else {
      return vcvtq_f32_u32(vmovl_u16(vld1_u16(from)));
    }
  }
  // Lane l gains fma(w[l + 4], p[l + 4], w[l] p[l]) wy, fused.
  static Lanes Add(Lanes lanes, const T* pixels, const Weight* w, Weight wy) {
    const float32x4_t both =
        vfmaq_f32(vmulq_f32(vld1q_f32(w), Floats(pixels)), vld1q_f32(w + 4), Floats(pixels + 4));
    return vfmaq_n_f32(lanes, both, wy);
  }
  static Sum AddOne(Sum lane, T pixel, Weight w, Weight wy) {
    return std::fma(wy * static_cast<float>(pixel), w, lane);
  }
  // (lane 0 + lane 2) + (lane 1 + lane 3), rounded to even and saturated.
  static T Pixel(const Sum* lanes) {
    return FromFloat<T>((lanes[0] + lanes[2]) + (lanes[1] + lanes[3]));
  }
  static void StoreEight(T* out, const Sum* lanes) {
    const auto four = [&](const Sum* at) {
      const auto halves = [&](const Sum* column) {
        return vadd_f32(vld1_f32(column), vld1_f32(column + 2));
      };
      const float32x4_t totals = vpaddq_f32(vcombine_f32(halves(at), halves(at + 4)),
                                            vcombine_f32(halves(at + 8), halves(at + 12)));
      return vcvtnq_s32_f32(totals);
    };
    if constexpr (std::is_signed_v<T>) {
      vst1q_s16(out, vcombine_s16(vqmovn_s32(four(lanes)), vqmovn_s32(four(lanes + 16))));
    } else {
      vst1q_u16(out, vcombine_u16(vqmovun_s32(four(lanes)), vqmovun_s32(four(lanes + 16))));
    }
  }
};

// Bytes sum down first, in integers, weighted in 1/4096 each way.
struct NeonAreaByteSums {
  using Weight = uint16_t;
  using Sum = uint32_t;
};

template <typename T>
using NeonAreaSums =
    std::conditional_t<std::is_same_v<T, uint8_t>, NeonAreaByteSums, NeonAreaFloatSums<T>>;

// The tables of one decimation, in one block: eight slots of source columns and weights for each
// destination column, the entries of all destination rows in order, and each row's range of them.
template <typename T, typename Column, typename Row>
struct NeonAreaTabs {
  using Weight = typename NeonAreaSums<T>::Weight;

  Column* columns;
  Weight* column_weights;
  Row* rows;
  Weight* row_weights;
  Row* ranges;
};

// 16-bit pixels, each destination row: every entry of its range adds its source row to every
// column's lanes, and the lanes give the row's pixels. `lanes` holds four for each destination
// column, all zero.
template <typename T, typename Column, typename Row>
void SumAreaRows(PlaneView<const T> src, PlaneView<T> dst, const NeonAreaTabs<T, Column, Row>& tabs,
                 typename NeonAreaSums<T>::Sum* lanes) {
  using S = NeonAreaSums<T>;
  const int dw = dst.width;
  const int64_t stride = src.pitch / static_cast<int>(sizeof(T));
  // Elements from the first row's start to the image's end.
  const int64_t image_end = (src.height - 1) * stride + src.width;
  for (int dy = 0; dy < dst.height; ++dy) {
    for (Row e = tabs.ranges[2 * dy]; e < tabs.ranges[2 * dy + 1]; ++e) {
      const int sy = static_cast<int>(tabs.rows[e]);
      const auto wy = tabs.row_weights[e];
      const T* row = src.row(sy);
      // Eight pixels that would pass the image's end are taken one by one, into lane 0; the slots
      // past the row's last pixel weigh nothing.
      const int64_t reach = image_end - sy * stride;
      for (int dx = 0; dx < dw; ++dx) {
        const int first = static_cast<int>(tabs.columns[size_t{kAreaSlots} * dx]);
        const auto* w = &tabs.column_weights[size_t{kAreaSlots} * dx];
        typename S::Sum* at = lanes + 4 * size_t(dx);
        if (first + kAreaSlots <= reach) {
          S::Store(at, S::Add(S::Load(at), row + first, w, wy));
        } else {
          for (int k = first; k < src.width; ++k)
            at[0] = S::AddOne(at[0], row[k], w[k - first], wy);
        }
      }
    }
    T* out = dst.row(dy);
    if (!CoverRow<8>(dw, [&](int x) { S::StoreEight(out + x, lanes + 4 * size_t(x)); })) {
      for (int x = 0; x < dw; ++x) out[x] = S::Pixel(lanes + 4 * size_t(x));
    }
    std::fill_n(lanes, 4 * size_t(dw), typename S::Sum{0});
  }
}

// Bytes: a destination row's source rows are summed down, weighted by their entries, into `down`,
// a row of the source's width and kAreaSlots more that stay 0; then each column weighs its eight
// slots across it, and (sum + 2^23) >> 24 is its pixel. The integer sums are those that four lanes
// a column would hold, at a third of the instructions.
template <typename Column, typename Row>
void SumAreaRowsDownFirst(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst,
                          const NeonAreaTabs<uint8_t, Column, Row>& tabs, uint32_t* down) {
  const int sw = src.width, dw = dst.width;
  const auto column = [&](int x) {
    const uint32_t* from = down + tabs.columns[size_t{kAreaSlots} * x];
    const uint16x8_t w = vld1q_u16(&tabs.column_weights[size_t{kAreaSlots} * x]);
    return vmlaq_u32(vmulq_u32(vld1q_u32(from), vmovl_u16(vget_low_u16(w))), vld1q_u32(from + 4),
                     vmovl_u16(vget_high_u16(w)));
  };
  const auto four = [&](int x) {
    const uint32x4_t sums =
        vpaddq_u32(vpaddq_u32(column(x), column(x + 1)), vpaddq_u32(column(x + 2), column(x + 3)));
    return vmovn_u32(vrshrq_n_u32(sums, 2 * kAreaWeightBits));
  };
  for (int dy = 0; dy < dst.height; ++dy) {
    std::fill_n(down, sw + kAreaSlots, 0U);
    for (Row e = tabs.ranges[2 * dy]; e < tabs.ranges[2 * dy + 1]; ++e) {
      const uint8_t* row = src.row(static_cast<int>(tabs.rows[e]));
      const uint32_t wy = tabs.row_weights[e];
      int x = 0;
      for (; x + 8 <= sw; x += 8) {
        const uint16x8_t p = vmovl_u8(vld1_u8(row + x));
        vst1q_u32(down + x, vmlaq_n_u32(vld1q_u32(down + x), vmovl_u16(vget_low_u16(p)), wy));
        vst1q_u32(down + x + 4,
                  vmlaq_n_u32(vld1q_u32(down + x + 4), vmovl_u16(vget_high_u16(p)), wy));
      }
      for (; x < sw; ++x) down[x] += row[x] * wy;
    }
    uint8_t* out = dst.row(dy);
    const auto eight = [&](int x) {
      vst1_u8(out + x, vmovn_u16(vcombine_u16(four(x), four(x + 4))));
    };
    if (CoverRow<8>(dw, eight)) continue;
    for (int x = 0; x < dw; ++x) {
      const uint32x4_t lanes = column(x);
      const uint32_t total = vgetq_lane_u32(lanes, 0) + vgetq_lane_u32(lanes, 1) +
                             vgetq_lane_u32(lanes, 2) + vgetq_lane_u32(lanes, 3);
      out[x] = static_cast<uint8_t>((total + (1U << 23)) >> 24);
    }
  }
}

}  // namespace zolvic
