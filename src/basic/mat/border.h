#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "basic/mat/core/mat.h"
#include "basic/utils/saturate.h"

namespace zolvic {

enum ZolvicBorderType : int {
  ZOLVIC_BORDER_CONSTANT = 1,
  ZOLVIC_BORDER_REPLICATE,
  ZOLVIC_BORDER_REFLECT_101,  // Mirrored about the edge pixel, again and again if need be.
};

constexpr bool IsBorderType(int type) {
  return type >= ZOLVIC_BORDER_CONSTANT && type <= ZOLVIC_BORDER_REFLECT_101;
}

// The constant of each channel.
struct ZolvicBorderValue {
  float value[4];
};

// The record of four values given as an array.
inline ZolvicBorderValue BorderValueOf(const float value[4]) {
  return {{value[0], value[1], value[2], value[3]}};
}

// Copies `src` into the middle of `dst`, which is larger by the four widths, and fills the rest.
// Interleaved U8, S16, U16 or F32, as image or matrix. A constant border takes value0 for the
// first channel, value1 for the second, and so on.
int ZolvicMakeBorder(const void* src, void* dst, int top, int bottom, int left, int right,
                     ZolvicBorderType type, float value0, float value1, float value2, float value3);

int MatMakeBorderNone(const ZolvicMat* src, ZolvicMat* dst, int top, int bottom, int left,
                      int right, ZolvicBorderType type, float value0, float value1, float value2,
                      float value3);

// The row or column of the source that stands at `index`, for a border that is not constant.
inline int BorderIndex(int index, int size, ZolvicBorderType type) {
  if (index >= 0 && index < size) return index;
  if (type == ZOLVIC_BORDER_REPLICATE || size == 1) return std::clamp(index, 0, size - 1);
  const int period = 2 * (size - 1);
  const int phase = std::abs(index) % period;
  return phase < size ? phase : period - phase;
}

// A border value as an element.
template <typename T>
T BorderConstant(float value) {
  using Limits = std::numeric_limits<T>;
  if constexpr (std::is_floating_point_v<T>) {
    return std::isnan(value) ? Limits::max() : std::clamp(value, Limits::lowest(), Limits::max());
  } else {
    return std::isnan(value) ? Limits::min() : Saturate<T>(value);
  }
}

}  // namespace zolvic
