#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "zolvic/types.h"

namespace zolvic {

// Rows of interleaved pixels that someone else owns. The last row may end at its last pixel.
template <typename T>
struct PlaneView {
  using Byte = std::conditional_t<std::is_const_v<T>, const char, char>;

  // `y` may be negative in a window of a larger plane.
  T* row(int y) const {
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(data) + static_cast<ptrdiff_t>(y) * pitch);
  }
  T* pixel(int x, int y) const { return row(y) + static_cast<ptrdiff_t>(x) * channels; }

  ZolvicSize size() const { return {width, height}; }
  int row_length() const { return width * channels; }  // In elements.
  size_t row_bytes() const { return sizeof(T) * row_length(); }

  PlaneView window(int x, int y, int w, int h) const {
    return {pixel(x, y), w, h, channels, pitch};
  }
  PlaneView rows(int begin, int end) const { return window(0, begin, width, end - begin); }
  // Upside down.
  PlaneView flipped() const { return {row(height - 1), width, height, channels, -pitch}; }

  template <typename U, typename = std::enable_if_t<std::is_same_v<U, const T>>>
  operator PlaneView<U>() const {
    return {data, width, height, channels, pitch};
  }

  T* data = nullptr;
  int width = 0;
  int height = 0;
  int channels = 1;
  int pitch = 0;  // Bytes from row to row.
};

// Over rows without padding.
template <typename T>
PlaneView<T> TightPlane(T* data, int width, int height, int channels = 1) {
  return {data, width, height, channels, static_cast<int>(sizeof(T)) * width * channels};
}

// The first `dst.width` bytes of each of the first `dst.height` rows of `src` into `dst`. Where
// the two overlap, as memmove row by row. A large copy may bypass the caches and ends with a store
// fence, so the bytes are in place before a mutex hands them to another thread.
void CopyPlaneBytes(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst);

// Fills `dst` from the top left of `src`, which is at least as large.
template <typename Source, typename T>
void CopyPlane(PlaneView<Source> src, PlaneView<T> dst) {
  static_assert(std::is_same_v<const Source, const T>);
  const int row_bytes = static_cast<int>(dst.row_bytes());
  CopyPlaneBytes({reinterpret_cast<const uint8_t*>(src.data), row_bytes, dst.height, 1, src.pitch},
                 {reinterpret_cast<uint8_t*>(dst.data), row_bytes, dst.height, 1, dst.pitch});
}

template <typename T>
void FillPlane(PlaneView<T> plane, std::common_type_t<T> value) {
  for (int y = 0; y < plane.height; ++y) std::fill_n(plane.row(y), plane.row_length(), value);
}

}  // namespace zolvic
