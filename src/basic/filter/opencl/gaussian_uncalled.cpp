// Work sizes that no runner takes: the remainder kernels size their work from the destination.
#include "basic/filter/opencl/gaussian_large.h"

namespace zolvic {

int GaussianRemGetGws9x9(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* dst,
                         ZolvicClWorkSize* out, int x_rem_start) {
  if (!engine || !kernel || !dst || !out) return FailNull();
  *out = {2,
          {static_cast<size_t>(dst->width() - 8 - x_rem_start),
           static_cast<size_t>(dst->height() - 8), 0}};
  return ZOLVIC_OK;
}

}  // namespace zolvic
