#include "basic/mat/border.h"

#include "basic/mat/core/operands.h"

namespace zolvic {

int ZolvicMakeBorder(const void* src, void* dst, int top, int bottom, int left, int right,
                     ZolvicBorderType type, ZolvicBorderValue value) {
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  return MatMakeBorderNone(in, out, top, bottom, left, right, type, value);
}

}  // namespace zolvic
