// Nearest neighbour, a plain gather that serves NEON as well.
#pragma once

#include <cmath>
#include <cstring>
#include <utility>

#include "basic/resize/yuv.h"

namespace zolvic {

// Pixel (x, y) becomes source pixel (columns[x], row_of(y)).
template <int kChannels, typename T, typename RowOf>
void GatherRows(PlaneView<const T> src, PlaneView<T> dst, const int* columns, RowOf row_of) {
  int previous = -1;
  for (int y = 0; y < dst.height; ++y) {
    T* out = dst.row(y);
    const int row = row_of(y);
    if (std::exchange(previous, row) == row) {
      std::memcpy(out, dst.row(y - 1), dst.row_bytes());
      continue;
    }
    const T* in = src.row(row);
#pragma GCC unroll 4
    for (int x = 0; x < dst.width; ++x) {
      std::memcpy(out + x * kChannels, in + columns[x] * kChannels, sizeof(T) * kChannels);
    }
  }
}

template <int kChannels, typename T>
void GatherPixels(PlaneView<const T> src, PlaneView<T> dst, const int* columns, const int* rows) {
  GatherRows<kChannels>(src, dst, columns, [=](int y) { return rows[y]; });
}

// The source row of each destination row, through the reciprocal of hd / hs, which rounds
// differently now and then from hs / hd.
struct NearestRows {
  NearestRows(int from, int to)
      : last(from - 1),
        step(1.0 / (static_cast<double>(to) / from)),
        limit(std::min<double>(to, std::ceil(static_cast<double>(to) / from * (from - 1)))) {}
  int operator()(int y) const { return y < limit ? static_cast<int>(std::floor(step * y)) : last; }

  int last;
  double step;
  double limit;
};

// The kernel of one table row; its reports carry the caller's site.
template <typename T, int kChannels>
int ResizeNearest(const ZolvicMat& src_mat, const ZolvicMat& dst_mat, const char* heap_text,
                  CallSite site = {}) {
  ZOLVIC_TRY(RefuseChannelsFirst(src_mat, site));
  const auto src = PlaneOf<const T>(src_mat);
  const auto dst = PlaneOf<T>(dst_mat);
  const Block<int[]> columns = AllocateArray<int>(std::max(dst.width, 1), site);
  if (!columns) return FailHeap(ZOLVIC_ERR_NULL_PTR, site, heap_text);
  ResizeNearestIndex(columns.get(), src.width, dst.width,
                     static_cast<double>(src.width) / dst.width);
  GatherRows<kChannels>(src, dst, columns.get(), NearestRows(src.height, dst.height));
  return ZOLVIC_OK;
}

inline int Yuv420Nearest(Yuv420Planes<const uint8_t> src, Yuv420Planes<uint8_t> dst,
                         CallSite site) {
  const Block<int[]> columns = AllocateEntries<int>(dst.luma.width);
  const Block<int[]> rows = AllocateEntries<int>(dst.luma.height);
  const Block<int[]> chroma_rows = AllocateEntries<int>(dst.chroma.height);
  if (!columns || !rows || !chroma_rows) return FailHeap(ZOLVIC_ERR_UNKNOWN, site);
  const auto index = [](int from, int to, int* table) {
    Yuv420NearestIndex(from, to, static_cast<double>(from) / to, table);
  };
  index(src.luma.width, dst.luma.width, columns.get());
  index(src.luma.height, dst.luma.height, rows.get());
  index(src.chroma.height, dst.chroma.height, chroma_rows.get());
  GatherPixels<1>(src.luma, dst.luma, columns.get(), rows.get());
  GatherPixels<2>(src.chroma, dst.chroma, columns.get(), chroma_rows.get());
  return ZOLVIC_OK;
}

}  // namespace zolvic
