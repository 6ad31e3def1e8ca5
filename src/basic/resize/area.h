// Area resize: each pixel is the mean of the source under its footprint.
#pragma once

#include "basic/resize/area_tabs.h"
#include "basic/resize/rows.h"
#include "basic/utils/saturate.h"

namespace zolvic {

// Of weights and sums. For U8 a total is at most 255 << 24.
template <typename T>
using AreaSumOf = std::conditional_t<std::is_same_v<T, uint8_t>, uint32_t, float>;

// The column and row tables of a decimation. NEON builds its own, which fail for sizes beyond their
// fields; the failures are reported under `site`.
template <int kImpl, typename T>
int ComputeAreaTabs(ZolvicSize from, ZolvicSize to, AreaTab<AreaSumOf<T>>* columns,
                    AreaTab<AreaSumOf<T>>* rows, CallSite site) {
  using Sum = AreaSumOf<T>;
  if constexpr (kImpl == ZOLVIC_IMPL_NEON) {
    constexpr bool kU8 = std::is_same_v<T, uint8_t>;
    NeonAreaTabs<Sum> tabs = ComputeNeonAreaTabs<Sum>(from, to);
    if (!tabs.columns_fit) {
      return Fail(ZOLVIC_ERR_UNKNOWN,
                  kU8 ? "ComputeAreaXTabNeon fail..." : "ComputeAreaXTabU16Neon fail...", site);
    }
    if (!tabs.rows_fit) {
      return Fail(ZOLVIC_ERR_UNKNOWN,
                  kU8 ? "ComputeAreaYTabNeon fail..." : "ComputeAreaYTabU16Neon fail...", site);
    }
    *columns = std::move(tabs.columns);
    *rows = std::move(tabs.rows);
  } else {
    *columns = MakeAreaTab<Sum>(from.w, to.w);
    *rows = MakeAreaTab<Sum>(from.h, to.h);
  }
  return ZOLVIC_OK;
}

// Sums down first, where the pixels lie side by side, and so goes across only once for each row.
// Each step that calls it takes it in whole: called, it runs an eighth slower.
template <int kImpl, typename T>
[[gnu::always_inline]] inline int ResizeAreaDownscale(PlaneView<const T> src, PlaneView<T> dst,
                                                      CallSite site) {
  using Sum = AreaSumOf<T>;
  // An empty destination has no footprints to tabulate: nothing is written, as by the shortcuts.
  if (dst.width < 1 || dst.height < 1) return ZOLVIC_OK;
  AreaTab<Sum> columns{}, rows{};
  ZOLVIC_TRY(ComputeAreaTabs<kImpl, T>(src.size(), dst.size(), &columns, &rows, site));
  const Block<Sum[]> sums = AllocateEntries<Sum>(src.width);
  if (!columns || !rows || !sums) return FailHeap(ZOLVIC_ERR_NULL_PTR, site);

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

// The portable kernel finds each sample's pixels as it goes; NEON tabulates the columns first.
template <int kImpl, typename T>
int ResizeAreaUpscale(PlaneView<const T> src, PlaneView<T> dst, const HeapFailure& failure) {
  const double growth_y = static_cast<double>(dst.height) / src.height;
  if constexpr (kImpl == ZOLVIC_IMPL_NONE) {
    const double growth_x = static_cast<double>(dst.width) / src.width;
    for (int y = 0; y < dst.height; ++y) {
      const AreaBlend row = AreaBlendAt(y, src.height, growth_y, 1 / growth_y);
      const T* upper = src.row(row.first);
      const T* lower = src.row(row.second);
      T* out = dst.row(y);
      for (int x = 0; x < dst.width; ++x) {
        const AreaBlend column = AreaBlendAt(x, src.width, growth_x, 1 / growth_x);
        out[x] = AreaRows<kImpl, T>::BlendPixel({upper, lower}, row.fraction, column.first,
                                                column.second, column.fraction);
      }
    }
  } else {
    const AreaBlends columns = ComputeAreaBlends(src.width, dst.width);
    if (!columns) return FailHeap(failure);
    for (int y = 0; y < dst.height; ++y) {
      const AreaBlend row = AreaBlendAt(y, src.height, growth_y, 1 / growth_y);
      AreaRows<kImpl, T>::Blend({src.row(row.first), src.row(row.second)}, row.fraction, columns,
                                dst.row(y), dst.width);
    }
  }
  return ZOLVIC_OK;
}

// The checks of an area kernel, reported under its name: the element type's text is "only support
// u8 elem type" and the like.
inline int CheckAreaOperands(const ZolvicMat& src, const ZolvicMat& dst, int elem_type,
                             const char* type_text, CallSite site = {}) {
  if (src.planar()) {
    Fail(ZOLVIC_ERR_UNKNOWN, "not support channel_first data format, need TBD", site);
    return ZOLVIC_ERR_BAD_ARG;
  }
  if (src.type() != elem_type || dst.type() != elem_type) {
    Fail(ZOLVIC_ERR_UNKNOWN, type_text, site);
    return ZOLVIC_ERR_BAD_ARG;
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
int AreaDecimate(PlaneView<const T> src, PlaneView<T> dst, CallSite site = {}) {
  bool taken = false;
  const int status = AreaShortcut<ZOLVIC_IMPL_NONE>(src, dst, &taken);
  return taken ? status : ResizeAreaDownscale<ZOLVIC_IMPL_NONE>(src, dst, site);
}

// The vector kernel reads a fixed number of slots for each column, enough for factors up to 7.
inline bool AreaFitsSlots(ZolvicSize from, ZolvicSize to) {
  return DivideUp(from.w, to.w) < AreaTab<float>::kMinSlots;
}

// The whole of an area resize on one back end, for code that has the headers alone.
template <int kImpl, typename T>
int ResizeArea(PlaneView<const T> src, PlaneView<T> dst) {
  const CallSite site;
  if (AreaGrows(src.size(), dst.size())) {
    return ResizeAreaUpscale<kImpl>(src, dst, {kHeapFailDots, ZOLVIC_ERR_NULL_PTR, site});
  }
  bool taken = false;
  const int status = AreaShortcut<kImpl>(src, dst, &taken);
  if (taken) return status;
  return AreaFitsSlots(src.size(), dst.size())
             ? ResizeAreaDownscale<kImpl>(src, dst, site)
             : ResizeAreaDownscale<ZOLVIC_IMPL_NONE>(src, dst, site);
}

}  // namespace zolvic
