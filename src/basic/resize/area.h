// Area resize: each pixel is the mean of the source under its footprint.
#pragma once

#include "basic/resize/rows.h"
#include "basic/utils/saturate.h"

namespace zolvic {

// Of weights and sums. For U8 a total is at most 255 << 24.
template <typename T>
using AreaSumOf = std::conditional_t<std::is_same_v<T, uint8_t>, uint32_t, float>;

// Sums down first, where the pixels lie side by side, and so goes across only once for each row.
template <int kImpl, typename T>
int ResizeAreaDownscale(PlaneView<const T> src, PlaneView<T> dst) {
  using Sum = AreaSumOf<T>;
  const AreaTab<Sum> columns = ComputeAreaTab<Sum>(src.width, dst.width);
  const AreaTab<Sum> rows = ComputeAreaTab<Sum>(src.height, dst.height);
  const Block<Sum[]> sums = AllocateEntries<Sum>(src.width);
  if (!columns || !rows || !sums) return FailHeap(ZOLVIC_ERR_NULL_PTR);

  for (int y = 0; y < dst.height; ++y) {
    std::fill_n(sums.get(), src.width, 0);
    for (int t = 0; t < rows.count[y]; ++t) {
      AreaRows<kImpl, T>::Accumulate(src.row(rows.first[y] + t), rows.weights_of(y)[t], sums.get(),
                                     src.width);
    }
    AreaRows<kImpl, T>::Reduce(sums.get(), columns, dst.row(y), dst.width);
  }
  return ZOLVIC_OK;
}

template <int kImpl, typename T>
int ResizeAreaUpscale(PlaneView<const T> src, PlaneView<T> dst) {
  const AreaBlends columns = ComputeAreaBlends(src.width, dst.width);
  const AreaBlends rows = ComputeAreaBlends(src.height, dst.height);
  if (!columns || !rows) return FailHeap(ZOLVIC_ERR_NULL_PTR);
  for (int y = 0; y < dst.height; ++y) {
    AreaRows<kImpl, T>::Blend({src.row(rows.first[y]), src.row(rows.second[y])}, rows.fraction[y],
                              columns, dst.row(y), dst.width);
  }
  return ZOLVIC_OK;
}

template <int kImpl, typename T>
int ResizeArea(PlaneView<const T> src, PlaneView<T> dst) {
  const ZolvicSize from = src.size(), to = dst.size();
  if (to.w > from.w && to.h > from.h) return ResizeAreaUpscale<kImpl>(src, dst);
  if (IsMultiple(from, to, 4)) return ShrinkByMeans<kImpl, 4, 4>(src, dst);
  if (IsMultiple(from, to, 2)) return ShrinkByMeans<kImpl, 2, 2>(src, dst);
  if (IsMultiple(from, to, 8)) return ShrinkByMeans<kImpl, 8, 8>(src, dst);
  // The vector kernel reads a fixed number of slots for each column.
  const bool fits_slots = DivideUp(from.w, to.w) < AreaTab<float>::kMinSlots;
  return fits_slots ? ResizeAreaDownscale<kImpl>(src, dst)
                    : ResizeAreaDownscale<ZOLVIC_IMPL_NONE>(src, dst);
}

}  // namespace zolvic
