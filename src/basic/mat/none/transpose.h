#pragma once

#include "basic/mat/core/mat.h"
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

// The rows of a matrix of 16-bit elements are whole elements apart: an odd pitch loses its last
// byte.
template <typename T>
PlaneView<T> ElementRows(const ZolvicMat& mat) {
  PlaneView<T> view = PlaneOf<T>(mat);
  view.pitch -= view.pitch % static_cast<int>(sizeof(T));
  return view;
}

// What each transpose kernel refuses before it writes: shapes that are not each other's
// transpose, and more than one channel. Reported under `site`'s name.
int CheckTransposeShapes(const ZolvicMat& src, const ZolvicMat& dst, CallSite site);

// The portable kernels.
int TransposeU8C(const ZolvicMat* src, ZolvicMat* dst);
int TransposeS16C(const ZolvicMat* src, ZolvicMat* dst);

// The first row of `rows` for the element types and layouts of both operands, or null.
template <typename Row, size_t kRowCount>
const Row* FindTransposeRow(const Row (&rows)[kRowCount], const ZolvicMat& src,
                            const ZolvicMat& dst) {
  for (const Row& row : rows) {
    if (row.keys[0] == src.type() && row.keys[0] == dst.type() && row.keys[1] == src.layout() &&
        row.keys[1] == dst.layout()) {
      return &row;
    }
  }
  return nullptr;
}

}  // namespace zolvic
