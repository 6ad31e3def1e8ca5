// Area resize: each pixel is the mean of the source under its footprint.
#pragma once

#include "basic/resize/area_tabs.h"
#include "basic/resize/kernels.h"
#include "basic/resize/rows.h"
#include "basic/utils/saturate.h"

namespace zolvic {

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
    const AreaBlends columns = ComputeAreaBlends(src.width, dst.width, failure.site);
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

// Every destination pixel of an area decimation as the 32-bit sum of its weighted source pixels,
// in 1/2^24. The portable kernel scales it in double precision, rounding halves away from zero.
inline uint8_t AreaPixelOfSum(uint32_t sum) {
  constexpr double kScale = 5.9604645e-8;  // A hair above 2^-24.
  return RoundAway<uint8_t>(sum * kScale);
}

// The whole of a portable area resize, for code that has the headers alone.
template <int kImpl, typename T>
int ResizeArea(PlaneView<const T> src, PlaneView<T> dst) {
  static_assert(kImpl == ZOLVIC_IMPL_NONE && std::is_same_v<T, uint8_t>);
  if (AreaGrows(src.size(), dst.size())) {
    return ResizeAreaUpscale<kImpl>(src, dst, {kHeapFailDots, ZOLVIC_ERR_NULL_PTR, {}});
  }
  return ResizeAreaU8C1Downscale(src.data, dst.data, src.width, src.height, src.pitch, dst.width,
                                 dst.height, dst.pitch);
}

}  // namespace zolvic
