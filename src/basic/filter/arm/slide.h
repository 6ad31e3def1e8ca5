// The driver of the bordered NEON filters. A kernel is a stencil with three more steps:
//
//   Samples Load(const Src*)                    kLanes pixels of one row
//   Columns Down(const Samples* rows)           what is kept of the kSize rows of these pixels
//   Across(Columns left, Columns right, Dst*)   the kLanes results whose windows begin in `left`
//
// So each pixel is loaded once for kRows output rows, and the windows slide in registers.
#pragma once

#include <algorithm>
#include <type_traits>

#include "basic/filter/stencil.h"
#include "basic/utils/neon.h"

namespace zolvic {

// Whether a kernel ends its rows with VectorTail: it has kVectorTail, and it is true.
template <typename Kernel, typename = void>
struct HasVectorTail : std::false_type {};
template <typename Kernel>
struct HasVectorTail<Kernel, std::void_t<decltype(Kernel::kVectorTail)>>
    : std::bool_constant<Kernel::kVectorTail> {};

// Whether a kernel leaves the scalar columns of its rows to Slide, which sums them with
// SeparableColumns: it has kSeparableTail, and it is true.
template <typename Kernel, typename = void>
struct HasSeparableTail : std::false_type {};
template <typename Kernel>
struct HasSeparableTail<Kernel, std::void_t<decltype(Kernel::kSeparableTail)>>
    : std::bool_constant<Kernel::kSeparableTail> {};

// The columns from `from` on of every row, in scalar code, for a kernel of one row of `taps` for
// both directions and Finish(sum): each source row is summed across once, and the rows of sums
// then down, so that a pixel costs two rows of taps rather than a window of them.
template <typename Kernel>
void SeparableColumns(SrcPlane<Kernel> src, DstPlane<Kernel> dst, int from, const Kernel& kernel) {
  constexpr int kSize = Kernel::kSize;
  constexpr int kMost = 2 * Kernel::kLanes;  // The scalar columns are fewer.
  const int count = dst.width - from;
  if (count <= 0 || dst.height <= 0) return;
  int across[kSize][kMost];
  const auto sum_across = [&](int y) {
    const auto* row = src.row(y) + from;
    int* sums = across[y % kSize];
    std::fill_n(sums, count, 0);
    for (int j = 0; j < kSize; ++j) {
      for (int i = 0; i < count; ++i) sums[i] += kernel.taps[j] * row[i + j];
    }
  };
  for (int y = 0; y < kSize - 1; ++y) sum_across(y);
  int down[kMost];
  for (int y = 0; y < dst.height; ++y) {
    sum_across(y + kSize - 1);
    std::fill_n(down, count, 0);
    for (int j = 0; j < kSize; ++j) {
      const int* sums = across[(y + j) % kSize];
      for (int i = 0; i < count; ++i) down[i] += kernel.taps[j] * sums[i];
    }
    auto* out = dst.row(y) + from;
    for (int i = 0; i < count; ++i) out[i] = Kernel::Finish(down[i]);
  }
}

// The columns that the steps of SlideRows leave, in steps that end at T (the width, or the width
// less kLanes) and then at the width. Each reads a window that begins kFrom pixels before its
// results' windows, so that none reads past the row. False for a row too narrow for them.
template <int kRows, typename Kernel, typename ColumnsAt>
bool VectorTail(DstPlane<Kernel> dst, const Kernel& kernel, ColumnsAt columns_at) {
  constexpr int kLanes = Kernel::kLanes;
  constexpr int kFrom = kLanes - Kernel::kSize + 1;
  const int first_end = dst.width % kLanes == 0 ? dst.width : dst.width - kLanes;
  if (first_end < kLanes + kFrom) return false;
  auto left = columns_at(first_end - kLanes - kFrom);
  for (int end = first_end; end <= dst.width; end += kLanes) {
    const auto right = columns_at(end - kFrom);
    Unrolled<kRows>([&](int j) {
      kernel.template Across<kFrom>(left[j], right[j], dst.row(j) + (end - kLanes));
      left[j] = right[j];
    });
  }
  return true;
}

// Whether a kernel sets where its vector steps end: it has BodyEnd(width), the first column that
// they leave to the scalar tail, a multiple of kLanes.
template <typename Kernel, typename = void>
struct HasBodyEnd : std::false_type {};
template <typename Kernel>
struct HasBodyEnd<Kernel, std::void_t<decltype(Kernel::BodyEnd(0))>> : std::true_type {};

// Returns the first column that it leaves to SeparableColumns, or the width.
template <int kRows, typename Kernel>
[[gnu::flatten]] int SlideRows(SrcPlane<Kernel> src, DstPlane<Kernel> dst, Kernel kernel) {
  constexpr int kLanes = Kernel::kLanes;
  constexpr int kLoads = kRows + Kernel::kSize - 1;
  using Src = typename Kernel::Src;
  // Pixels that would lie past the row are loaded as zeros from a copy: no step reads them.
  const auto columns_at = [&](int x) {
    decltype(Kernel::Load(nullptr)) samples[kLoads];
    if (x + kLanes <= src.width) {
      Unrolled<kLoads>(
          [&](int j) { samples[j] = Kernel::Load(src.row(j) + x * Kernel::kChannels); });
    } else {
      const int count = (src.width - x) * Kernel::kChannels;
      Unrolled<kLoads>([&](int j) {
        Src padded[kLanes * Kernel::kChannels] = {};
        std::copy_n(src.row(j) + x * Kernel::kChannels, count, padded);
        samples[j] = Kernel::Load(padded);
      });
    }
    std::array<decltype(kernel.Down(samples)), kRows> columns;
    Unrolled<kRows>([&](int j) { columns[j] = kernel.Down(samples + j); });
    return columns;
  };

  int x = 0;
  if constexpr (HasBodyEnd<Kernel>::value) {
    const int end = Kernel::BodyEnd(dst.width);
    if (end > 0) {
      auto left = columns_at(0);
      for (; x < end; x += kLanes) {
        const auto right = columns_at(x + kLanes);
        Unrolled<kRows>([&](int j) {
          kernel.Across(left[j], right[j], dst.row(j) + x * Kernel::kChannels);
          left[j] = right[j];
        });
      }
    }
  } else if (dst.width >= 2 * kLanes) {
    auto left = columns_at(0);
    for (; x + 2 * kLanes <= dst.width; x += kLanes) {
      const auto right = columns_at(x + kLanes);
      Unrolled<kRows>([&](int j) {
        kernel.Across(left[j], right[j], dst.row(j) + x * Kernel::kChannels);
        left[j] = right[j];
      });
    }
  }
  if constexpr (HasVectorTail<Kernel>::value) {
    if (VectorTail<kRows>(dst, kernel, columns_at)) return dst.width;
  }
  if constexpr (HasSeparableTail<Kernel>::value) return x;
  ApplyStencil(src.window(x, 0, src.width - x, kLoads), dst.window(x, 0, dst.width - x, kRows),
               kernel);
  return dst.width;
}

template <typename Kernel>
void Slide(SrcPlane<Kernel> src, DstPlane<Kernel> dst, Kernel kernel) {
  constexpr int kRows = Kernel::kRows;
  int y = 0, scalar = dst.width;
  for (; y + kRows <= dst.height; y += kRows) {
    scalar = SlideRows<kRows>(src.rows(y, src.height), dst.rows(y, y + kRows), kernel);
  }
  for (; y < dst.height; ++y) {
    scalar = SlideRows<1>(src.rows(y, src.height), dst.rows(y, y + 1), kernel);
  }
  if constexpr (HasSeparableTail<Kernel>::value) SeparableColumns(src, dst, scalar, kernel);
}

// The base of the kernels that read U8 into 16-bit lanes.
struct WidenedBytes {
  static constexpr int kLanes = 8;
  static constexpr int kChannels = 1;
  static uint16x8_t Load(const uint8_t* from) { return vmovl_u8(vld1_u8(from)); }
};

// The sum of kTaps[i] * term(i), modulo 2^16: it serves signed results too.
template <const auto& kTaps, typename Term>
uint16x8_t WeightedSum(Term term) {
  uint16x8_t sum = vdupq_n_u16(0);
  Unrolled<kTaps.size()>([&](auto i) {
    constexpr int kTap = kTaps[i];
    if constexpr (kTap > 0) sum = vaddq_u16(sum, vmulq_n_u16(term(i), kTap));
    if constexpr (kTap < 0) sum = vsubq_u16(sum, vmulq_n_u16(term(i), -kTap));
  });
  return sum;
}

template <const auto& kTaps>
uint16x8_t SumDown(const uint16x8_t* rows) {
  return WeightedSum<kTaps>([&](int j) { return rows[j]; });
}

template <const auto& kTaps>
uint16x8_t SumAcross(uint16x8_t left, uint16x8_t right) {
  return WeightedSum<kTaps>([&](auto i) { return Neon<uint16_t>::Extract<i>(left, right); });
}

// Eight lanes of 32 bits.
struct WideSums {
  void Add(uint16x8_t terms, int16_t tap) {
    const int16x8_t values = vreinterpretq_s16_u16(terms);
    low = vmlal_n_s16(low, vget_low_s16(values), tap);
    high = vmlal_n_s16(high, vget_high_s16(values), tap);
  }

  void Store(int32_t* out) const {
    vst1q_s32(out, low);
    vst1q_s32(out + 4, high);
  }

  int32x4_t low = vdupq_n_s32(0);
  int32x4_t high = vdupq_n_s32(0);
};

}  // namespace zolvic
