// Transpose of one channel of U8 or S16, as image or matrix.
#pragma once

#include "basic/mat/core/mat.h"

namespace zolvic {

int ZolvicTranspose(const void* src, void* dst);

// `param` may be null. For NEON it points to the number of bands, for OpenCL (U8 only) to a
// ZolvicClLwsParam.
int ZolvicTransposeImpl(const void* src, void* dst, int impl, void* param);

// The back ends, each of which checks its own operands before it writes.
int TransposeNone(const ZolvicMat& src, const ZolvicMat& dst);
int TransposeNeon(const ZolvicMat& src, const ZolvicMat& dst, int thread_num);
int TransposeOpencl(const ZolvicMat& src, const ZolvicMat& dst, int tune, void* lws_param);

}  // namespace zolvic
