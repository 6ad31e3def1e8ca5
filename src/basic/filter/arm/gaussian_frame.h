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
  // `origin` on: room for a row and its border from -kRadius, or for the columns that one call
  // of Blur reaches.
  GaussianFrameRows(PlaneView<const uint8_t> src, const Taps<kSize>& taps, ZolvicBorderType border,
                    FrameConstant constant, const uint8_t* outside, uint32_t* sums,
                    int origin = -kRadius)
      : src_(src),
        taps_(taps),
        border_(border),
        constant_(constant),
        outside_(outside),
        sums_(sums - origin) {}

  // Writes the columns `begin` to `end` of row y. The sums wrap as 32-bit unsigned integers.
  void Blur(int y, int begin, int end, uint8_t* out) const {
    SumColumns(y, std::max(begin - kRadius, 0), std::min(end + kRadius, src_.width));
    for (int x = begin - kRadius; x < 0; ++x) sums_[x] = OutsideSum(x);
    for (int x = src_.width; x < end + kRadius; ++x) sums_[x] = OutsideSum(x);
    for (int x = begin; x < end; ++x) {
      uint32_t sum = 0;
      for (int i = 0; i < kSize; ++i)
        sum += static_cast<uint32_t>(taps_[i]) * sums_[x - kRadius + i];
      out[x] = static_cast<uint8_t>(std::min<uint32_t>((sum + 32768) >> 16, 255));
    }
  }

 private:
  const uint8_t* Row(int y) const {
    if (border_ == ZOLVIC_BORDER_CONSTANT && (y < 0 || y >= src_.height)) return outside_;
    return src_.row(BorderIndex(y, src_.height, border_));
  }

  uint32_t OutsideSum(int x) const {
    if (border_ != ZOLVIC_BORDER_CONSTANT) return sums_[BorderIndex(x, src_.width, border_)];
    return constant_.column_sum;
  }

  void SumColumns(int y, int begin, int end) const {
    const uint8_t* rows[kSize];
    for (int j = 0; j < kSize; ++j) rows[j] = Row(y + j - kRadius) + begin;
    uint32_t* sums = sums_ + begin;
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
  uint32_t* sums_;          // By column, from -kRadius.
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
  const auto sums = scratch(sizeof(uint32_t) * (w + 2 * r));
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

  const GaussianFrameRows<kSize> rows(src, gaussian.taps, border, fill,
                                      static_cast<const uint8_t*>(outside.get()),
                                      static_cast<uint32_t*>(sums.get()));
  for (int y = 0; y < h; ++y) {
    if (y < r || y >= h - r) rows.Blur(y, 0, w, dst.row(y));
  }
  // The 9x9 members sum the middle rows' edge columns into an array of their own, made once the
  // top and bottom rows are written; the 11x11 members reuse the row of sums.
  decltype(scratch(0)) middle;
  if (kSize == 9 && h > 2 * r) {
    middle = scratch(sizeof(uint32_t) * 3 * r);
    if (!middle) {
      Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicAllocate fail...\n", site);
      return ZOLVIC_ERR_UNKNOWN;
    }
  }
  auto* const edge = middle ? static_cast<uint32_t*>(middle.get()) : nullptr;
  const auto middle_rows = [&](int origin) {
    return edge ? GaussianFrameRows<kSize>(src, gaussian.taps, border, fill,
                                           static_cast<const uint8_t*>(outside.get()), edge, origin)
                : rows;
  };
  const GaussianFrameRows<kSize> left = middle_rows(-r), right = middle_rows(w - 2 * r);
  for (int y = r; y < h - r; ++y) {
    left.Blur(y, 0, r, dst.row(y));
    right.Blur(y, w - r, w, dst.row(y));
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
