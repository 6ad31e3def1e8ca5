// The maximum or minimum over a structuring element, for one channel of U8, as image or matrix.
#pragma once

#include "basic/mat/border.h"

namespace zolvic {

enum ZolvicMorphOp : int {
  ZOLVIC_MORPH_DILATE,  // The maximum.
  ZOLVIC_MORPH_ERODE,   // The minimum.
};

enum ZolvicMorphShape : int { ZOLVIC_RECT, ZOLVIC_ELLIPSE, ZOLVIC_CROSS };

// `ksize` is 3, 5, 7 or 9. The window is always centred: `anchor` only places the arms of the
// cross, with -1 for the middle. `border_value` is not read, as a constant border never wins.
// `dst` may be `src`. Fewer than one iteration writes nothing. The DSP takes only the rectangle
// with the anchor (-1, -1), and always runs one pass.
int ZolvicMorph(const void* src, void* dst, ZolvicMorphOp op, int ksize, ZolvicMorphShape shape,
                ZolvicPoint anchor, int iterations, ZolvicBorderType border_type,
                ZolvicBorderValue border_value);

// Beware of these two names: ZolvicErode takes the MAXIMUM and ZolvicDilate the MINIMUM, as if
// dark were the foreground. The bokeh effect relies on it.
int ZolvicErode(const void* src, void* dst, int ksize, ZolvicMorphShape shape, ZolvicPoint anchor,
                int iterations, ZolvicBorderType border_type, ZolvicBorderValue border_value);
int ZolvicDilate(const void* src, void* dst, int ksize, ZolvicMorphShape shape, ZolvicPoint anchor,
                 int iterations, ZolvicBorderType border_type, ZolvicBorderValue border_value);

int ZolvicMorphImpl(const void* src, void* dst, ZolvicMorphOp op, int ksize, ZolvicMorphShape shape,
                    ZolvicPoint anchor, int iterations, ZolvicBorderType border_type, int impl,
                    ZolvicBorderValue border_value);

// The back ends, each of which checks its own operands. `border_value` is not read.
using MorphBackEnd = int(const ZolvicMat* src, ZolvicMat* dst, ZolvicMorphOp op, int ksize,
                         ZolvicMorphShape shape, ZolvicPoint anchor, int iterations,
                         ZolvicBorderType border_type, ZolvicBorderValue border_value);
MorphBackEnd MorphNone, MorphNeon, MorphCdsp;

// Kind, element types, one channel, equal sizes and an anchor inside the window, reported under
// the caller's name.
int CheckMorph(const ZolvicMat& src, const ZolvicMat& dst, int ksize, ZolvicPoint anchor,
               CallSite site = {});

}  // namespace zolvic
