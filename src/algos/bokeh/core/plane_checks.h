#pragma once

#include "basic/mat/core/operands.h"

namespace zolvic {

struct TypedPlane {
  const ZolvicMat& mat;
  int elem_type;
};

// -5 unless all have one channel, the size of the first and their element types: the channels of
// all come first, then the sizes, then the types.
inline int CheckPlanes(std::initializer_list<TypedPlane> planes,
                       const char* type_info = "type isn't U8", CallSite site = {}) {
  for (const TypedPlane& plane : planes) {
    ZOLVIC_TRY(Require(plane.mat.channels() == 1, "the channel should be 1!\n", site));
  }
  for (const TypedPlane& plane : planes) {
    ZOLVIC_TRY(Require(plane.mat.size() == planes.begin()->mat.size(),
                       "height or width not same!\n", site));
  }
  for (const TypedPlane& plane : planes) {
    ZOLVIC_TRY(Require(plane.mat.type() == plane.elem_type, type_info, site));
  }
  return ZOLVIC_OK;
}

template <typename T>
T LargestOf(PlaneView<const T> plane) {
  T largest = 0;
  for (int y = 0; y < plane.height; ++y) {
    const T* row = plane.row(y);
    for (int x = 0; x < plane.width; ++x) largest = std::max(largest, row[x]);
  }
  return largest;
}

}  // namespace zolvic
