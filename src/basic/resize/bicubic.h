// Bicubic resize: the choice between the fixed factors and the tables.
#pragma once

#include "basic/resize/arithmetic.h"
#include "basic/resize/bilinear.h"
#include "basic/resize/rows.h"

namespace zolvic {

// To at least 2 x 2 pixels.
template <int kImpl, typename T>
int HalveBicubic(PlaneView<const T> src, PlaneView<T> dst, const HeapFailure& failure) {
  using Kernel = CubicRows<kImpl, T>;
  using Cubic = Midway<T>;
  using Row = typename Cubic::Row;
  // Consecutive windows of HalveDown start two rows apart, as 1 to 4 and then 3 to 6, so
  // neighbours share two rows of sums.
  RowCache<Row, 4> cache(dst.width, src.height, failure.site);
  if (!cache) return FailHeap(failure);

  const auto across = [&](int y, Row* sums) {
    const T* row = src.row(y);
    const T* end = row + src.width;
    // Output x weighs source columns 2x - 1 to 2x + 2. At the first and last x one of the four
    // lies outside the row, so these two weigh three pixels.
    sums[0] = Cubic::First(row[0], row[1], row[2]);
    Kernel::HalveAcross(row + 1, sums + 1, dst.width - 2);
    sums[dst.width - 1] = Cubic::Last(end[-3], end[-2], end[-1]);
  };
  const auto edge_row = [&](int y, int first, auto weigh) {
    const Rows<Row, 4> rows = cache.Window(first, across);
    T* out = dst.row(y);
    for (int x = 0; x < dst.width; ++x) {
      out[x] = Cubic::Finish(weigh(rows[0][x], rows[1][x], rows[2][x]));
    }
  };

  edge_row(0, 0, Cubic::First);
  for (int y = 1; y < dst.height - 1; ++y) {
    Kernel::HalveDown(cache.Window(2 * y - 1, across), dst.row(y), dst.width);
  }
  // With 8 source rows the window starts at row 5, and rows 5, 6 and 7 are weighed; the four taps
  // of HalveDown would also need row 8.
  edge_row(dst.height - 1, src.height - 3, Cubic::Last);
  return ZOLVIC_OK;
}

template <int kImpl, typename T>
int ResizeBicubicByTaps(PlaneView<const T> src, PlaneView<T> dst, const HeapFailure& failure) {
  return ResizeByTaps<kImpl, 1, 4>(src, dst, failure);
}

// Reduction by 2 and by 4 when both sides shrink so; the halving path needs two pixels each way.
template <int kImpl, typename T>
int ChooseBicubic(PlaneView<const T> src, PlaneView<T> dst, PlaneKernel<T>* halve,
                  PlaneKernel<T>* generic) {
  // A 6 x 2 source shrinking to 3 x 1 fails the size test and goes on to `generic`: the first and
  // last output rows would be the same row.
  if (IsMultiple(src.size(), dst.size(), 2) && dst.width > 1 && dst.height > 1) {
    return halve(src, dst);
  }
  if (IsMultiple(src.size(), dst.size(), 4)) {
    for (int y = 0; y < dst.height; ++y) {
      CubicRows<kImpl, T>::Quarter(RowsFrom<4>(src, 4 * y), dst.row(y), dst.width);
    }
    return ZOLVIC_OK;
  }
  return generic(src, dst);
}

}  // namespace zolvic
