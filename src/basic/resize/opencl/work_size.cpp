// The global size of a kernel that writes one pixel of the matrix in each work item. The runners
// compute theirs with the launch; nothing calls this.
#include "basic/resize/opencl/resize_run.h"

namespace zolvic {

int ResizeClGetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* mat,
                   ZolvicClWorkSize* out) {
  if (!engine || !kernel || !mat || !out) return FailNull();
  // Sign-extended, as the sizes are.
  *out = {
      2,
      {static_cast<size_t>(int64_t{mat->width()}), static_cast<size_t>(int64_t{mat->height()}), 0}};
  return ZOLVIC_OK;
}

}  // namespace zolvic
