#include "basic/filter/none/filter2d.h"

#include "basic/filter/arm/filter2d_block.h"
#include "basic/filter/arm/slide.h"
#include "basic/filter/back_ends.h"

namespace zolvic {
namespace {

struct FloatSums {
  void Add(uint16x8_t pixels, float tap) {
    low = vfmaq_n_f32(low, vcvtq_f32_u32(vmovl_u16(vget_low_u16(pixels))), tap);
    high = vfmaq_n_f32(high, vcvtq_f32_u32(vmovl_high_u16(pixels)), tap);
  }

  float32x4_t low = vdupq_n_f32(-0.0F);
  float32x4_t high = vdupq_n_f32(-0.0F);
};

int16x8_t Rounded(WideSums sums) {
  return vcombine_s16(vqrshrn_n_s32(sums.low, kFilter2DShift),
                      vqrshrn_n_s32(sums.high, kFilter2DShift));
}

void Store(uint8_t* out, WideSums sums) { vst1_u8(out, vqmovun_s16(Rounded(sums))); }
void Store(int16_t* out, WideSums sums) { vst1q_s16(out, Rounded(sums)); }
void Store(float* out, FloatSums sums) {
  vst1q_f32(out, sums.low);
  vst1q_f32(out + 4, sums.high);
}

template <typename T, int kSize>
struct CorrelationNeon : Correlation<T, kSize, kFilter2DRound>, WidenedBytes {
  using Correlation<T, kSize, kFilter2DRound>::Correlation;
  using Columns = std::array<uint16x8_t, kSize>;
  static constexpr int kRows = 4 - kSize / 2;
  // The 7x7 kernel ends each row with vector steps too.
  static constexpr bool kVectorTail = kSize == 7;

  static Columns Down(const uint16x8_t* rows) {
    Columns columns;
    for (int j = 0; j < kSize; ++j) columns[j] = rows[j];
    return columns;
  }

  // The results whose windows begin at lane kFrom of `left`.
  template <int kFrom = 0>
  void Across(const Columns& left, const Columns& right, T* out) const {
    std::conditional_t<std::is_same_v<T, float>, FloatSums, WideSums> sums;
    for (int j = 0; j < kSize; ++j) {
      Unrolled<kSize>([&](auto i) {
        sums.Add(Neon<uint16_t>::Extract<i + kFrom>(left[j], right[j]), this->taps[j * kSize + i]);
      });
    }
    Store(out, sums);
  }
};

// The 3x3 and 5x5 results, `kRows` rows a pass. Each step loads eight pixels of every source
// row; the first gives results 0 to 3, each later one at x the results x - 4 to x + 3 from its
// pixels and the last four of the step before, and the columns after the last step are scalar. A
// lone row of 3x3 S16 results takes one more step of eight when at least eight columns are left.
template <int kSize, int kRows, typename T>
void CorrelateRows(PlaneView<const uint8_t> src, PlaneView<T> dst,
                   const CorrelationNeon<T, kSize>& stencil) {
  using Columns = typename CorrelationNeon<T, kSize>::Columns;
  constexpr int kLoads = kRows + kSize - 1;
  const int w = dst.width, w8 = w & ~7;
  const auto columns_at = [&](int x) {
    uint16x8_t samples[kLoads];
    for (int j = 0; j < kLoads; ++j) samples[j] = WidenedBytes::Load(src.row(j) + x);
    std::array<Columns, kRows> columns;
    for (int j = 0; j < kRows; ++j) columns[j] = stencil.Down(samples + j);
    return columns;
  };
  auto last = columns_at(0);
  for (int j = 0; j < kRows; ++j) {
    T first[8];
    stencil.Across(last[j], last[j], first);
    std::copy_n(first, 4, dst.row(j));
  }
  for (int x = 8; x < w8; x += 8) {
    const auto next = columns_at(x);
    for (int j = 0; j < kRows; ++j)
      stencil.template Across<4>(last[j], next[j], dst.row(j) + x - 4);
    last = next;
  }
  int tail = std::max(w8, 8) - 4;
  if (kSize == 3 && kRows == 1 && std::is_same_v<T, int16_t> && w >= 12 && w % 8 >= 4) {
    // The two pixels past the step's eight come from a load that ends inside the row.
    const auto from = columns_at(tail)[0], ahead = columns_at(tail + 2)[0];
    Columns past;
    for (int j = 0; j < kSize; ++j) past[j] = vextq_u16(ahead[j], ahead[j], 6);
    stencil.Across(from, past, dst.row(0) + tail);
    tail += 8;
  }
  for (int j = 0; j < kRows; ++j) {
    for (int x = tail; x < w; ++x) dst.row(j)[x] = stencil.At(src, x, j);
  }
}

// The 5x5 results in F32: rows in pairs, each step of eight source columns giving two block steps
// of four results, and the columns after the last step one at a time; a lone last row in steps of
// eight, as the integer results.
void Correlate5x5F32(PlaneView<const uint8_t> src, PlaneView<float> dst, const float* kernel) {
  const Correlation<float, 5, kFilter2DFloor> scalar(kernel);
  const int w = dst.width, h = dst.height, w8 = w & ~7;
  const int tail = w < 4 ? 0 : std::max(w8, 8) - 4;
  uint8x8_t last[6], next[6], window[6];
  const auto load = [&](int y, int x, uint8x8_t* rows) {
    for (int j = 0; j < 6; ++j) rows[j] = vld1_u8(src.row(y + j) + x);
  };
  const auto block = [&](int y, int c, const uint8x8_t* rows) {
    Filter2D5x5NeonF32Block2x4(dst.row(y) + c, dst.row(y + 1) + c, kernel, rows[0], rows[1],
                               rows[2], rows[3], rows[4], rows[5]);
  };
  for (int y = 0; y + 1 < h; y += 2) {
    if (tail > 0) {
      load(y, 0, last);
      block(y, 0, last);
      for (int x = 8; x < w8; x += 8) {
        load(y, x, next);
        for (int j = 0; j < 6; ++j) {
          window[j] = vext_u8(last[j], next[j], 4);
          last[j] = next[j];
        }
        block(y, x - 4, window);
        block(y, x, next);
      }
    }
    for (int x = tail; x < w; ++x) {
      dst.row(y)[x] = scalar.At(src, x, y);
      dst.row(y + 1)[x] = scalar.At(src, x, y + 1);
    }
  }
  if (h % 2 == 1) {
    const auto lone_src = src.rows(h - 1, h + 4);
    const auto lone_dst = dst.rows(h - 1, h);
    if (w < 4) return ApplyStencil(lone_src, lone_dst, scalar);
    CorrelateRows<5, 1>(lone_src, lone_dst, CorrelationNeon<float, 5>(kernel));
  }
}

// Rows in passes of three (3x3) or two (5x5), then one at a time.
template <int kSize, typename T>
void CorrelateInPasses(PlaneView<const uint8_t> src, PlaneView<T> dst,
                       const CorrelationNeon<T, kSize>& stencil) {
  constexpr int kPass = kSize == 3 ? 3 : 2;
  if (dst.width < 8) return ApplyStencil(src, dst, stencil);
  int y = 0;
  for (; y + kPass <= dst.height; y += kPass) {
    CorrelateRows<kSize, kPass>(src.rows(y, y + kPass + kSize - 1), dst.rows(y, y + kPass),
                                stencil);
  }
  for (; y < dst.height; ++y) {
    CorrelateRows<kSize, 1>(src.rows(y, y + kSize), dst.rows(y, y + 1), stencil);
  }
}

template <int kSize, typename T>
void Correlate(PlaneView<const uint8_t> src, PlaneView<T> dst, const float* kernel) {
  if constexpr (kSize == 5 && std::is_same_v<T, float>) {
    return Correlate5x5F32(src, dst, kernel);
  }
  const CorrelationNeon<T, kSize> stencil(kernel);
  if constexpr (std::is_integral_v<T>) {
    // A tap of 8 or more does not fit a 16-bit lane.
    const auto too_large = [](int32_t tap) { return tap != Saturate<int16_t>(tap); };
    if (std::any_of(stencil.taps, std::end(stencil.taps), too_large)) {
      return ApplyStencil(src, dst, stencil);
    }
  }
  if constexpr (kSize == 3 || kSize == 5) {
    CorrelateInPasses(src, dst, stencil);
  } else {
    Slide(src, dst, stencil);
  }
}

template <int kSize>
int Filter2D(const ZolvicMat& src, const ZolvicMat& dst, const float* kernel, CallSite site) {
  if (!kernel) return Fail(ZOLVIC_ERR_BAD_ARG, "nullptr", site);
  // The destination's type is checked before the source, which is missing without a border type.
  bool has_source = true;
  ZOLVIC_TRY(OnFilter2DResult(
      dst,
      [&](auto plane) {
        has_source = src.data != nullptr;
        if (has_source) Correlate<kSize>(PlaneOf<const uint8_t>(src), plane, kernel);
      },
      site));
  return has_source ? ZOLVIC_OK : ZOLVIC_ERR_NULL_PTR;
}

int Filter2D3x3NeonU8C1(const ZolvicMat* src, ZolvicMat* dst, const float* kernel) {
  return Filter2D<3>(*src, *dst, kernel, {});
}

int Filter2D5x5NeonU8C1(const ZolvicMat* src, ZolvicMat* dst, const float* kernel) {
  return Filter2D<5>(*src, *dst, kernel, {});
}

int Filter2D7x7NeonU8C1(const ZolvicMat* src, ZolvicMat* dst, const float* kernel) {
  return Filter2D<7>(*src, *dst, kernel, {});
}

constexpr FilterPointerRow<const float*> kRows[] = {
    {FilterKeys<uint8_t>(3), Filter2D3x3NeonU8C1, "filter2d 3x3 neon impl"},
    {FilterKeys<uint8_t>(5), Filter2D5x5NeonU8C1, "filter2d 5x5 neon impl"},
    {FilterKeys<uint8_t>(7), Filter2D7x7NeonU8C1, "filter2d 7x7 neon impl"},
};

}  // namespace

int Filter2DNeon(const ZolvicMat* src, ZolvicMat* dst, int ksize, const float* kernel,
                 ZolvicBorderType border, ZolvicBorderValue value) {
  if (!src || !dst || !kernel) return FailNull();
  return RunFilter({kFilter2DRules, *src, *dst, TableRadius(ksize, 3, 7), border, value},
                   FindRow(kRows, FilterKeys(*src, ksize)), kernel);
}

}  // namespace zolvic
