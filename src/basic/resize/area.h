// Area resize: each pixel is the mean of the source under its footprint.
#pragma once

#include "basic/resize/rows.h"
#include "basic/utils/saturate.h"

namespace zolvic {

// Of weights and sums. For U8 a total is at most 255 << 24.
template <typename T>
using AreaSumOf = std::conditional_t<std::is_same_v<T, uint8_t>, uint32_t, float>;

// Sums down first, where the pixels lie side by side, and so goes across only once for each row.
// Each step that calls it takes it in whole: called, it runs an eighth slower.
template <int kImpl, typename T>
[[gnu::always_inline]] inline int ResizeAreaDownscale(PlaneView<const T> src, PlaneView<T> dst) {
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

// Both axes grow.
inline bool AreaGrows(ZolvicSize from, ZolvicSize to) { return to.w > from.w && to.h > from.h; }

// The shortcuts by 4, 2 and 8, in this order, else the tables.
template <int kImpl, typename T>
int AreaShortcut(PlaneView<const T> src, PlaneView<T> dst, bool* taken) {
  const ZolvicSize from = src.size(), to = dst.size();
  *taken = true;
  if (IsMultiple(from, to, 4)) return ShrinkByMeans<kImpl, 4, 4>(src, dst);
  if (IsMultiple(from, to, 2)) return ShrinkByMeans<kImpl, 2, 2>(src, dst);
  if (IsMultiple(from, to, 8)) return ShrinkByMeans<kImpl, 8, 8>(src, dst);
  *taken = false;
  return ZOLVIC_OK;
}

// The decimation of the portable back end.
template <typename T>
int AreaDecimate(PlaneView<const T> src, PlaneView<T> dst) {
  bool taken = false;
  const int status = AreaShortcut<ZOLVIC_IMPL_NONE>(src, dst, &taken);
  return taken ? status : ResizeAreaDownscale<ZOLVIC_IMPL_NONE>(src, dst);
}

// The vector kernel reads a fixed number of slots for each column, enough for factors up to 7.
inline bool AreaFitsSlots(ZolvicSize from, ZolvicSize to) {
  return DivideUp(from.w, to.w) < AreaTab<float>::kMinSlots;
}

// The whole of an area resize on one back end, for code that has the headers alone.
template <int kImpl, typename T>
int ResizeArea(PlaneView<const T> src, PlaneView<T> dst) {
  if (AreaGrows(src.size(), dst.size())) return ResizeAreaUpscale<kImpl>(src, dst);
  bool taken = false;
  const int status = AreaShortcut<kImpl>(src, dst, &taken);
  if (taken) return status;
  return AreaFitsSlots(src.size(), dst.size()) ? ResizeAreaDownscale<kImpl>(src, dst)
                                               : ResizeAreaDownscale<ZOLVIC_IMPL_NONE>(src, dst);
}

}  // namespace zolvic
