// Nearest neighbour, a plain gather that serves NEON as well.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "basic/resize/yuv.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace zolvic {

// Pixel (x, y) becomes source pixel (columns[x], row_of(y)), kChannels elements of each; the rest
// of a destination with more channels is left as it is.
template <int kChannels, typename T, typename RowOf>
void GatherRows(PlaneView<const T> src, PlaneView<T> dst, const int* columns, RowOf row_of) {
  const size_t row_bytes = sizeof(T) * kChannels * dst.width;
  int previous = -1;
  for (int y = 0; y < dst.height; ++y) {
    T* out = dst.row(y);
    const int row = row_of(y);
    if (std::exchange(previous, row) == row) {
      std::memcpy(out, dst.row(y - 1), row_bytes);
      continue;
    }
    const T* in = src.row(row);
#pragma GCC unroll 4
    for (int x = 0; x < dst.width; ++x) {
      std::memcpy(out + x * kChannels, in + columns[x] * kChannels, sizeof(T) * kChannels);
    }
  }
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

#if defined(__AVX2__)
// On x86 a one-byte row is gathered 32 bytes a step by byte shuffles, where each half of a step
// (16 columns) takes its bytes from a window of 32 source bytes: the window's start and, for each
// column, its place in the window's lower or upper 16 bytes, worked out once a call from the
// column table. Steps whose columns spread wider, and the row's last columns, go byte by byte.
class ByteShuffleGather {
 public:
  static constexpr int kMaxWidth = 2048;

  ByteShuffleGather(const int* columns, int width, int source_width)
      : columns_(columns), width_(width) {
    steps_ = width <= kMaxWidth && source_width >= 32 ? width / 32 : 0;
    for (int half = 0; half < 2 * steps_; ++half) {
      const int* block = columns + 16 * half;
      const int start = std::min(*std::min_element(block, block + 16), source_width - 32);
      starts_[half] = start;
      bool fits = true;
      for (int i = 0; i < 16; ++i) {
        const int place = block[i] - start;
        fits = fits && place < 32;
        lower_[16 * half + i] = static_cast<int8_t>(place < 16 ? place : -128);
        upper_[16 * half + i] = static_cast<int8_t>(place >= 16 && place < 32 ? place - 16 : -128);
      }
      if (!fits) starts_[half] = -1;
    }
  }

  void Row(const uint8_t* in, uint8_t* out) const {
    int x = 0;
    for (int step = 0; step < steps_; ++step, x += 32) {
      const int first = starts_[2 * step], second = starts_[2 * step + 1];
      if ((first | second) < 0) {
        for (int i = x; i < x + 32; ++i) out[i] = in[columns_[i]];
        continue;
      }
      const auto window = [&](int from) {
        return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + second + from),
                                   reinterpret_cast<const __m128i*>(in + first + from));
      };
      const auto places = [&](const int8_t* table) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + x));
      };
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                          _mm256_or_si256(_mm256_shuffle_epi8(window(0), places(lower_)),
                                          _mm256_shuffle_epi8(window(16), places(upper_))));
    }
    for (; x < width_; ++x) out[x] = in[columns_[x]];
  }

 private:
  const int* columns_;
  int width_;
  int steps_;
  int starts_[kMaxWidth / 16];
  alignas(32) int8_t lower_[kMaxWidth];
  alignas(32) int8_t upper_[kMaxWidth];
};
#endif

// The kernel of one table row; its reports carry the caller's site.
template <typename T, int kChannels>
int ResizeNearest(const ZolvicMat& src_mat, const ZolvicMat& dst_mat, const char* heap_text,
                  CallSite site = {}) {
  ZOLVIC_TRY(RefuseChannelsFirst(src_mat, site));
  ZOLVIC_TRY(RefuseNarrowRows(dst_mat, kChannels, site));
  const auto src = PlaneOf<const T>(src_mat);
  const auto dst = PlaneOf<T>(dst_mat);
  const Block<int[]> columns = AllocateArray<int>(std::max(dst.width, 1), site);
  if (!columns) return FailHeap(ZOLVIC_ERR_NULL_PTR, site, heap_text);
  ResizeNearestIndex(columns.get(), src.width, dst.width,
                     static_cast<double>(src.width) / dst.width);
#if defined(__AVX2__)
  if constexpr (sizeof(T) == 1 && kChannels == 1) {
    if (dst.width >= 32 && dst.width <= ByteShuffleGather::kMaxWidth && src.width >= 32) {
      const ByteShuffleGather gather(columns.get(), dst.width, src.width);
      const NearestRows row_of(src.height, dst.height);
      int previous = -1;
      for (int y = 0; y < dst.height; ++y) {
        const int row = row_of(y);
        if (std::exchange(previous, row) == row) {
          std::memcpy(dst.row(y), dst.row(y - 1), dst.width);
        } else {
          gather.Row(reinterpret_cast<const uint8_t*>(src.row(row)),
                     reinterpret_cast<uint8_t*>(dst.row(y)));
        }
      }
      return ZOLVIC_OK;
    }
  }
#endif
  GatherRows<kChannels>(src, dst, columns.get(), NearestRows(src.height, dst.height));
  return ZOLVIC_OK;
}

// The source row of each destination row of a frame's plane, by the rule of Yuv420NearestIndex.
struct Yuv420NearestRows {
  Yuv420NearestRows(int from, int to)
      : last(from - 1), step(static_cast<double>(from) / to), limit((from - 1) / step) {}
  int operator()(int y) const { return y < limit ? static_cast<int>(y * step) : last; }

  int last;
  double step;
  double limit;
};

// One table, of the luma columns, which the chroma pairs share; the rows are found as they go.
inline int Yuv420Nearest(Yuv420Planes<const uint8_t> src, Yuv420Planes<uint8_t> dst,
                         CallSite site) {
  const Block<int[]> columns = AllocateArray<int>(dst.luma.width, site);
  if (!columns) return FailHeap(ZOLVIC_ERR_UNKNOWN, site);
  Yuv420NearestIndex(src.luma.width, dst.luma.width,
                     static_cast<double>(src.luma.width) / dst.luma.width, columns.get());
  GatherRows<1>(src.luma, dst.luma, columns.get(),
                Yuv420NearestRows(src.luma.height, dst.luma.height));
  GatherRows<2>(src.chroma, dst.chroma, columns.get(),
                Yuv420NearestRows(src.chroma.height, dst.chroma.height));
  return ZOLVIC_OK;
}

}  // namespace zolvic
