#pragma once

#include "basic/utils/plane_view.h"

namespace zolvic {

// For any number of channels.
template <typename T>
void TransposePlane(PlaneView<const T> src, PlaneView<T> dst) {
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < src.width; ++x) {
      for (int c = 0; c < src.channels; ++c) dst.pixel(y, x)[c] = src.pixel(x, y)[c];
    }
  }
}

}  // namespace zolvic
