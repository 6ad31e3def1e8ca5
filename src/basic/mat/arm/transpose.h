// The band kernels of the NEON transpose, and the register transpose that the rotations share.
#pragma once

#include "basic/mat/arm/transpose_blocks.h"
#include "basic/mat/core/mat.h"
#include "basic/mat/none/transpose.h"

namespace zolvic {

// Interleaving row i with row i + n/2, log2(n) times over, transposes n rows of n lanes.
template <typename T>
inline void TransposeRegisters(typename Neon<T>::Vector (&rows)[Neon<T>::kLanes]) {
  constexpr int kSide = Neon<T>::kLanes;
#pragma GCC unroll 4
  for (int round = 1; round < kSide; round *= 2) {
    typename Neon<T>::Vector zipped[kSide];
    for (int i = 0; i < kSide / 2; ++i) {
      zipped[2 * i] = Neon<T>::ZipLow(rows[i], rows[i + kSide / 2]);
      zipped[2 * i + 1] = Neon<T>::ZipHigh(rows[i], rows[i + kSide / 2]);
    }
    for (int i = 0; i < kSide; ++i) rows[i] = zipped[i];
  }
}

// Source rows [row_start, row_end) of the whole matrices to destination columns of the same
// numbers. They check nothing.
int TransposeU8NeonKernel(const ZolvicMat& src, const ZolvicMat& dst, int row_start, int row_end);
int TransposeS16NeonKernel(const ZolvicMat& src, const ZolvicMat& dst, int row_start, int row_end);

// The band frames: the kernels' checks, then the rows in `thread_num` bands.
int TransposeU8Neon(const ZolvicMat& src, const ZolvicMat& dst, int thread_num);
int TransposeS16Neon(const ZolvicMat& src, const ZolvicMat& dst, int thread_num);

}  // namespace zolvic
