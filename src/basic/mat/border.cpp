/*
 * Turns two untyped operands into matrix views and passes them, with the border widths and values,
 * to the portable back end.
 */
#include "basic/mat/border.h"

#include "basic/mat/core/img.h"
#include "basic/mat/core/operands.h"

namespace zolvic {

int ZolvicMakeBorder(const void* src, void* dst, int top, int bottom, int left, int right,
                     ZolvicBorderType type, float value0, float value1, float value2,
                     float value3) {
  if (!src || !dst) return FailNull();
  // The back end checks the data of both views.
  ZolvicMat in_view, out_view;
  // The local views serve as storage for the call, so `in` and `out` must not be kept after it.
  const ZolvicMat* in = ZolvicGetMat(src, &in_view);
  if (!in) return Fail(ZOLVIC_ERR_BAD_ARG, "mat format error");
  ZolvicMat* out = ZolvicGetMat(dst, &out_view);
  if (!out) return Fail(ZOLVIC_ERR_BAD_ARG, "mat format error");
  return MatMakeBorderNone(in, out, top, bottom, left, right, type, value0, value1, value2, value3);
}

}  // namespace zolvic
