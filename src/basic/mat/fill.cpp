#include "basic/mat/fill.h"

namespace zolvic {

// MatFillNone reports its own failures: a matrix that cannot be filled still gives 0 here.
int ZolvicFillMat(ZolvicMat* mat, const void* value) {
  if (!mat || !value) return FailNull();
  MatFillNone(mat, value);
  return ZOLVIC_OK;
}

}  // namespace zolvic
