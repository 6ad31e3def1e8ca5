// The outermost rows and columns of a Gaussian blur: the pixels whose windows reach past the image.
#pragma once

#include <cmath>
#include <numeric>

#include "basic/filter/arm/slide.h"
#include "basic/filter/none/gaussian.h"
#include "basic/utils/memory.h"
#include "basic/utils/saturate.h"

namespace zolvic {

// What a constant border puts outside the image: whole rows of `byte`, and whole columns whose
// vertical sum is `column_sum`.
struct FrameConstant {
  uint8_t byte;
  uint32_t column_sum;
};

// The rows take the low 8 bits of the value's whole part, the columns the value itself times the
// sum of the taps, in single precision.
template <size_t kSize>
FrameConstant FrameConstantOf(const Taps<kSize>& taps, float value) {
  const float whole = std::isfinite(value) ? std::fmod(std::trunc(value), 256.0F) : 0;
  const int byte = static_cast<int>(whole);
  const auto sum = static_cast<float>(std::accumulate(taps.begin(), taps.end(), 0));
  return {static_cast<uint8_t>(byte & 0xFF), Saturate<uint32_t>(sum * value)};
}

template <int kSize>
class GaussianFrameRows {
 public:
  static constexpr int kRadius = kSize / 2;

  // `outside` is a row of the border's constant. `sums` holds the sums of the columns from
  // `origin` on: a whole row, or the 2 * kRadius columns at one side that a middle row reaches.
  // A constant border's columns outside take `*lead`, or without it the constant's column sum.
  GaussianFrameRows(PlaneView<const uint8_t> src, const Taps<kSize>& taps, ZolvicBorderType border,
                    FrameConstant constant, const uint8_t* outside, uint32_t* sums,
                    const uint32_t* lead, int origin = 0)
      : src_(src),
        taps_(taps),
        border_(border),
        constant_(constant),
        outside_(outside),
        sums_(sums),
        lead_(lead),
        origin_(origin) {}

  // Writes the columns `begin` to `end` of row y. The sums wrap as 32-bit unsigned integers.
  void Blur(int y, int begin, int end, uint8_t* out) const {
    SumColumns(y, std::max(begin - kRadius, 0), std::min(end + kRadius, src_.width));
    for (int x = begin; x < end; ++x) {
      uint32_t sum = 0;
      for (int i = 0; i < kSize; ++i) sum += static_cast<uint32_t>(taps_[i]) * Sum(x - kRadius + i);
      out[x] = static_cast<uint8_t>(std::min<uint32_t>((sum + 32768) >> 16, 255));
    }
  }

 private:
  const uint8_t* Row(int y) const {
    if (border_ == ZOLVIC_BORDER_CONSTANT && (y < 0 || y >= src_.height)) return outside_;
    return src_.row(BorderIndex(y, src_.height, border_));
  }

  // The vertical sum of column x, inside the image or by the border rule.
  uint32_t Sum(int x) const {
    if (x >= 0 && x < src_.width) return sums_[x - origin_];
    if (border_ != ZOLVIC_BORDER_CONSTANT)
      return sums_[BorderIndex(x, src_.width, border_) - origin_];
    return lead_ ? *lead_ : constant_.column_sum;
  }

  void SumColumns(int y, int begin, int end) const {
    const uint8_t* rows[kSize];
    for (int j = 0; j < kSize; ++j) rows[j] = Row(y + j - kRadius) + begin;
    uint32_t* sums = sums_ + (begin - origin_);
    const auto eight = [&](int x) {
      WideSums wide;
      wide.Add(vmovl_u8(vld1_u8(rows[kRadius] + x)), taps_[kRadius]);
      for (int j = 0; j < kRadius; ++j) {
        wide.Add(vaddl_u8(vld1_u8(rows[j] + x), vld1_u8(rows[kSize - 1 - j] + x)), taps_[j]);
      }
      wide.Store(reinterpret_cast<int32_t*>(sums + x));
    };
    ForEachStep<8>(end - begin, eight, [&](int x) {
      sums[x] = 0;
      for (int j = 0; j < kSize; ++j) sums[x] += taps_[j] * rows[j][x];
    });
  }

  PlaneView<const uint8_t> src_;
  Taps<kSize> taps_;
  ZolvicBorderType border_;
  FrameConstant constant_;
  const uint8_t* outside_;  // Only a constant border reads it.
  uint32_t* sums_;          // Of the columns from origin_ on.
  const uint32_t* lead_;
  int origin_;
};

// Reads the image itself, which is at least as large as a window, and leaves the interior alone.
// `scratch` allocates the scratch rows: ION or heap.
template <int kSize, typename Scratch>
int GaussianFrame(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst,
                  const Gaussian<kSize>& gaussian, ZolvicBorderType border, float value,
                  Scratch scratch, CallSite site = {}) {
  constexpr int r = kSize / 2;
  const auto [w, h] = dst.size();
  const bool constant = border == ZOLVIC_BORDER_CONSTANT;
  // The 9x9 constant member keeps the outside columns' sum in a leading slot of its sums.
  const int lead = kSize == 9 && constant ? 1 : 0;
  const auto sums = scratch(sizeof(uint32_t) * (w + lead));
  // The 9x9 members keep a constant row of a source pitch, the 11x11 ones of the width.
  const auto outside = constant ? scratch(kSize == 9 ? src.pitch : w) : decltype(scratch(0))();
  if (!sums || (constant && !outside)) {
    Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicAllocate fail...\n", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  const FrameConstant fill = FrameConstantOf(gaussian.taps, value);
  if (constant) {
    std::fill_n(static_cast<uint8_t*>(outside.get()), kSize == 9 ? src.pitch : w, fill.byte);
  }
  const auto* const outside_row = static_cast<const uint8_t*>(outside.get());
  // A row of sums with its leading slot, if any, filled.
  const auto sums_from = [&](void* block, int origin) {
    auto* const slots = static_cast<uint32_t*>(block);
    if (lead) slots[0] = fill.column_sum;
    return GaussianFrameRows<kSize>(src, gaussian.taps, border, fill, outside_row, slots + lead,
                                    lead ? slots : nullptr, origin);
  };

  const GaussianFrameRows<kSize> rows = sums_from(sums.get(), 0);
  for (int y = 0; y < h; ++y) {
    if (y < r || y >= h - r) rows.Blur(y, 0, w, dst.row(y));
  }
  // The 9x9 members sum the middle rows' edge columns into an array of their own, made once the
  // top and bottom rows are written; the 11x11 members reuse the row of sums.
  decltype(scratch(0)) middle;
  if (kSize == 9) {
    middle = scratch(sizeof(uint32_t) * (2 * r + lead));
    if (!middle) {
      Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicAllocate fail...\n", site);
      return ZOLVIC_ERR_UNKNOWN;
    }
  }
  if (h < kSize) return ZOLVIC_OK;
  const GaussianFrameRows<kSize> left = middle ? sums_from(middle.get(), 0) : rows,
                                 right = middle ? sums_from(middle.get(), w - 2 * r) : rows;
  for (int y = r; y < h - r; ++y) {
    left.Blur(y, 0, r, dst.row(y));
    right.Blur(y, w - r, w, dst.row(y));
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
