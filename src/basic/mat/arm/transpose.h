// The band kernels and band frames of the NEON transpose.
#pragma once

#include "basic/mat/arm/transpose_blocks.h"
#include "basic/mat/core/mat.h"
#include "basic/mat/none/transpose.h"

namespace zolvic {

// Source rows [row_start, row_end) of the whole matrices to destination columns of the same
// numbers. They check nothing.
int TransposeU8NeonKernel(const ZolvicMat* src, ZolvicMat* dst, int row_start, int row_end);
int TransposeS16NeonKernel(const ZolvicMat* src, ZolvicMat* dst, int row_start, int row_end);

// The band frames: the kernels' checks, then the rows in `thread_num` bands.
int TransposeU8Neon(const ZolvicMat* src, ZolvicMat* dst, int thread_num);
int TransposeS16Neon(const ZolvicMat* src, ZolvicMat* dst, int thread_num);

}  // namespace zolvic
