// One pyramid step on one channel of U8 or U16, as image or matrix, with the binomial kernel of
// `ksize` taps:
//
//             U8   U16
//   portable  5    3, 5
//   NEON      5    3
//   OpenCL    5
//   DSP       5    5
#pragma once

#include "basic/mat/border.h"

namespace zolvic {

// The size that a step down gives.
constexpr ZolvicSize HalfSize(ZolvicSize size) {
  return {DivideUp(size.w, 2), DivideUp(size.h, 2)};
}

// Pixel (x, y) of `dst` is centred on (2x, 2y) of `src`. The DSP has no constant border, and OpenCL
// reflects whatever `border` says.
int ZolvicPyramidDown(const void* src, void* dst, ZolvicBorderType border, int ksize,
                      ZolvicBorderValue value);

// `dst` is twice as wide and high. `border` must be reflect-101, which holds at the top and on the
// left; the last row and column are repeated.
int ZolvicPyramidUp(const void* src, void* dst, ZolvicBorderType border, int ksize,
                    ZolvicBorderValue value);

// `param` is null, or points to a ZolvicClLwsParam for OpenCL.
int ZolvicPyramidDownImpl(const void* src, void* dst, ZolvicBorderType border, int ksize, int impl,
                          void* param, ZolvicBorderValue value);
int ZolvicPyramidUpImpl(const void* src, void* dst, ZolvicBorderType border, int ksize, int impl,
                        void* param, ZolvicBorderValue value);

}  // namespace zolvic
