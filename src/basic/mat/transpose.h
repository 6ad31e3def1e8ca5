// Transpose of one channel of U8 or S16, as image or matrix.
#pragma once

#include "basic/mat/core/mat.h"
#include "basic/utils/worker_pool.h"

namespace zolvic {

int ZolvicTranspose(const void* src, void* dst);

// `param` may be null. For NEON it points to the number of bands, for OpenCL (U8 only) to a
// ZolvicClLwsParam.
int ZolvicTransposeImpl(const void* src, void* dst, int impl, void* param);

// The back ends, each of which checks its own operands before it writes.
int TransposeNone(const ZolvicMat* src, ZolvicMat* dst);
int TransposeNeon(const ZolvicMat* src, ZolvicMat* dst, int thread_num);
int TransposeOpencl(const ZolvicMat* src, ZolvicMat* dst, int tune, void* lws_param);

// One band of the NEON back end: source rows row_start to row_end - 1 of the whole matrices. An
// empty band has row_end at or below row_start.
struct ZolvicTransposeBandTask {
  ZolvicMat* src;  // Only read.
  ZolvicMat* dst;
  int row_start;
  int row_end;
  int status;
};

// The pool tasks of one band; the argument is a ZolvicTransposeBandTask.
int TransposeU8CallBack(ZolvicTask* task);
int TransposeS16CallBack(ZolvicTask* task);

}  // namespace zolvic
