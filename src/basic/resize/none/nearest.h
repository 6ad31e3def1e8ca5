// Nearest neighbour, a plain gather that serves NEON as well.
#pragma once

#include <cstring>

#include "basic/resize/yuv.h"

namespace zolvic {

// Pixel (x, y) becomes source pixel (columns[x], rows[y]).
template <int kChannels, typename T>
void GatherPixels(PlaneView<const T> src, PlaneView<T> dst, const int* columns, const int* rows) {
  for (int y = 0; y < dst.height; ++y) {
    T* out = dst.row(y);
    if (y > 0 && rows[y] == rows[y - 1]) {
      std::memcpy(out, dst.row(y - 1), dst.row_bytes());
      continue;
    }
    const T* in = src.row(rows[y]);
#pragma GCC unroll 4
    for (int x = 0; x < dst.width; ++x) {
      std::memcpy(out + x * kChannels, in + columns[x] * kChannels, sizeof(T) * kChannels);
    }
  }
}

template <typename T, int kChannels>
int ResizeNearest(PlaneView<const T> src, PlaneView<T> dst) {
  const Block<int[]> columns = ResizeNearestIndex(src.width, dst.width);
  const Block<int[]> rows = ResizeNearestRowIndex(src.height, dst.height);
  if (!columns || !rows) return FailHeap(ZOLVIC_ERR_NULL_PTR);
  GatherPixels<kChannels>(src, dst, columns.get(), rows.get());
  return ZOLVIC_OK;
}

inline int Yuv420Nearest(Yuv420Planes<const uint8_t> src, Yuv420Planes<uint8_t> dst) {
  const Block<int[]> columns = AllocateEntries<int>(dst.luma.width);
  const Block<int[]> rows = AllocateEntries<int>(dst.luma.height);
  const Block<int[]> chroma_rows = AllocateEntries<int>(dst.chroma.height);
  if (!columns || !rows || !chroma_rows) return FailHeap(ZOLVIC_ERR_UNKNOWN);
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
