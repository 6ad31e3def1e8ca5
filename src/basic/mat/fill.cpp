#include "basic/mat/fill.h"

namespace zolvic {

int ZolvicFillMat(ZolvicMat* mat, const void* value) {
  return mat && mat->data && value ? MatFillNone(*mat, value) : FailNull();
}

}  // namespace zolvic
