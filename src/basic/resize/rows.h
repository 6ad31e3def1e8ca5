// The row kernels from which the methods are put together. none/ specialises each for
// ZOLVIC_IMPL_NONE and arm/ for ZOLVIC_IMPL_NEON; all else is common to the two back ends.
#pragma once

#include <algorithm>
#include <array>
#include <utility>

#include "basic/mat/core/operands.h"
#include "basic/resize/taps.h"

namespace zolvic {

template <typename T, int kCount>
using Rows = std::array<const T*, kCount>;

// Interpolation by tables of taps: Across a source row into sums, then Down kTaps rows of sums.
template <int kImpl, typename T, int kTaps, int kChannels>
struct TapRows;

// The mean of the middle kSide x kSide pixels of each block of kStep x kStep.
template <int kImpl, typename T, int kStep, int kSide, int kChannels = 1>
struct MeanRows;

// Bilinear enlargement by a power of two: Across the gaps between source pixels, then Down.
template <int kImpl, typename T, int kFactor>
struct EnlargeRows;

// Bicubic reduction by 2, Across and Down, and by 4 in one step.
template <int kImpl, typename T>
struct CubicRows;

// Area resize where both axes grow.
template <int kImpl, typename T>
struct AreaRows;

template <int kCount, typename T>
Rows<T, kCount> RowsFrom(PlaneView<const T> plane, int first) {
  Rows<T, kCount> rows;
  for (int i = 0; i < kCount; ++i) rows[i] = plane.row(first + i);
  return rows;
}

// A sliding window over the horizontal pass, so that no source row goes through it twice: one
// block of kCount rows of `length` sums, allocated under `site`.
template <typename Sum, int kCount>
class RowCache {
 public:
  RowCache(int length, int source_height, CallSite site = {})
      : stride_(static_cast<size_t>(std::max(length, 0))),
        last_row_(source_height - 1),
        sums_(AllocateArray<Sum>(stride_ * kCount, site)) {
    held_.fill(-1);
  }
  explicit operator bool() const { return sums_ != nullptr; }

  // The rows from `first` on, clamped to the source. across(y, sums) computes one that is missing.
  template <typename Across>
  Rows<Sum, kCount> Window(int first, Across across) {
    Rows<Sum, kCount> rows;
    for (int i = 0; i < kCount; ++i) {
      const int y = std::clamp(first + i, 0, last_row_);
      Sum* sums = &sums_[y % kCount * stride_];
      if (std::exchange(held_[y % kCount], y) != y) across(y, sums);
      rows[i] = sums;
    }
    return rows;
  }

 private:
  size_t stride_;
  int last_row_;
  Block<Sum[]> sums_;
  std::array<int, kCount> held_;
};

// By a table of kTaps taps for each axis: the table, filled, then the rows of sums, each block
// refused as `failure` says, the table given back before the rows' refusal is reported.
template <int kImpl, int kChannels, int kTaps, typename T>
int ResizeByTaps(PlaneView<const T> src, PlaneView<T> dst, const HeapFailure& failure) {
  using Kernel = TapRows<kImpl, T, kTaps, kChannels>;
  using Weight = WeightOf<T, kTaps>;
  TapTable<Weight, kTaps> table = MakeTapTable<Weight, kTaps>(src.size(), dst.size(), failure.site);
  if (!table) return FailHeap(failure);
  // kChannels elements of each destination pixel, whatever channels more the destination has.
  const int length = kChannels * dst.width;
  RowCache<Weight, kTaps> cache(length, src.height, failure.site);
  if (!cache) {
    table.block.reset();
    return FailHeap(failure);
  }

  // The rows that the last two source rows are needed for go across with vectors only below the
  // kernel's limit; it is the row's whole length elsewhere.
  const Taps<Weight, kTaps>& columns = table.columns;
  const Taps<Weight, kTaps>& rows = table.rows;
  const int near_end = Kernel::ColumnLimit(src.width, dst.width);
  int limit = dst.width;
  const auto across = [&](int y, Weight* sums) {
    if (src.width >= kTaps) return Kernel::Across(src.row(y), columns, sums, limit);
    // Room for the widest load of a vector step, which a row this narrow never takes.
    T padded[std::max(kTaps * kChannels, 16)] = {};
    std::copy_n(src.row(y), src.row_length(), padded);
    Kernel::Across(padded, columns, sums, limit);
  };
  for (int y = 0; y < dst.height; ++y) {
    limit = rows.first[y] < src.height - 2 ? dst.width : near_end;
    Kernel::Down(cache.Window(rows.first[y], across), rows.weights_of(y), dst.row(y), length);
  }
  return ZOLVIC_OK;
}

template <int kImpl, int kStep, int kSide, int kChannels = 1, typename T>
int ShrinkByMeans(PlaneView<const T> src, PlaneView<T> dst) {
  for (int y = 0; y < dst.height; ++y) {
    MeanRows<kImpl, T, kStep, kSide, kChannels>::Run(
        RowsFrom<kSide>(src, kStep * y + (kStep - kSide) / 2), dst.row(y), dst.width);
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
