// The outermost rows and columns of a Gaussian blur: the pixels whose windows reach past the image.
#pragma once

#include <numeric>

#include "basic/filter/arm/slide.h"
#include "basic/filter/none/gaussian.h"
#include "basic/utils/memory.h"

namespace zolvic {

template <int kSize>
class GaussianFrameRows {
 public:
  static constexpr int kRadius = kSize / 2;

  // `outside` is a row of the border's constant. `sums` has room for a row and its border.
  GaussianFrameRows(PlaneView<const uint8_t> src, const Taps<kSize>& taps, ZolvicBorderType border,
                    const uint8_t* outside, int* sums)
      : src_(src), taps_(taps), border_(border), outside_(outside), sums_(sums + kRadius) {}

  // Writes the columns `begin` to `end` of row y.
  void Blur(int y, int begin, int end, uint8_t* out) const {
    SumColumns(y, std::max(begin - kRadius, 0), std::min(end + kRadius, src_.width));
    for (int x = begin - kRadius; x < 0; ++x) sums_[x] = OutsideSum(x);
    for (int x = src_.width; x < end + kRadius; ++x) sums_[x] = OutsideSum(x);
    for (int x = begin; x < end; ++x) {
      out[x] = Gaussian<kSize>::Finish(
          std::inner_product(taps_.begin(), taps_.end(), sums_ + x - kRadius, 0));
    }
  }

 private:
  const uint8_t* Row(int y) const {
    if (border_ == ZOLVIC_BORDER_CONSTANT && (y < 0 || y >= src_.height)) return outside_;
    return src_.row(BorderIndex(y, src_.height, border_));
  }

  int OutsideSum(int x) const {
    if (border_ != ZOLVIC_BORDER_CONSTANT) return sums_[BorderIndex(x, src_.width, border_)];
    return outside_[0] * std::accumulate(taps_.begin(), taps_.end(), 0);
  }

  void SumColumns(int y, int begin, int end) const {
    const uint8_t* rows[kSize];
    for (int j = 0; j < kSize; ++j) rows[j] = Row(y + j - kRadius) + begin;
    int* sums = sums_ + begin;
    const auto eight = [&](int x) {
      WideSums wide;
      wide.Add(vmovl_u8(vld1_u8(rows[kRadius] + x)), taps_[kRadius]);
      for (int j = 0; j < kRadius; ++j) {
        wide.Add(vaddl_u8(vld1_u8(rows[j] + x), vld1_u8(rows[kSize - 1 - j] + x)), taps_[j]);
      }
      wide.Store(sums + x);
    };
    ForEachStep<8>(end - begin, eight, [&](int x) {
      sums[x] = 0;
      for (int j = 0; j < kSize; ++j) sums[x] += taps_[j] * rows[j][x];
    });
  }

  PlaneView<const uint8_t> src_;
  Taps<kSize> taps_;
  ZolvicBorderType border_;
  const uint8_t* outside_;
  int* sums_;  // By column, from -kRadius.
};

// Reads the image itself, which is at least as large as a window, and leaves the interior alone.
template <int kSize>
int GaussianFrame(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst,
                  const Gaussian<kSize>& gaussian, ZolvicBorderType border,
                  ZolvicBorderValue value) {
  constexpr int r = kSize / 2;
  const auto [w, h] = dst.size();
  const auto sums = AllocateArray<int>(w + 2 * r);
  const auto outside = AllocateArray<uint8_t>(w);
  if (!sums || !outside) return Fail(ZOLVIC_ERR_UNKNOWN, "ZolvicAllocate fail...\n");
  std::fill_n(outside.get(), w, BorderConstant<uint8_t>(value.value[0]));

  const GaussianFrameRows<kSize> rows(src, gaussian.taps, border, outside.get(), sums.get());
  for (int y = 0; y < h; ++y) {
    if (y < r || y >= h - r) {
      rows.Blur(y, 0, w, dst.row(y));
    } else {
      rows.Blur(y, 0, r, dst.row(y));
      rows.Blur(y, w - r, w, dst.row(y));
    }
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
