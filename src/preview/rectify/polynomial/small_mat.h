// The matrices that the polynomial path computes with. Those that return an int give 1, or print
// why to standard output and give 0. A result is made to size, and may be one of the operands.
#pragma once

#include <cstdint>

#include "basic/utils/memory.h"

namespace zolvic::rectify {

struct SmallMat {
  uint32_t rows = 0;
  uint32_t cols = 0;
  Block<double[]> values;  // Row by row, from the memory manager; FreeMat releases them.
};

// The values start at 0.
int CreateMat(uint32_t rows, uint32_t cols, SmallMat* m);
void CopyMat(uint32_t rows, uint32_t cols, const double* values, SmallMat* m);
void EyeMat(uint32_t n, SmallMat* m);
void ZeroMat(SmallMat* m);
void SetMat(SmallMat* m, const double* values);
void FreeMat(SmallMat* m);

int MultMat(const SmallMat& a, const SmallMat& b, SmallMat* c);
// 1 for an empty matrix, 0 for one that is not square.
double DetMat(const SmallMat& m);
int InverseMat(const SmallMat& m, SmallMat* inv);

void PrintMat(const SmallMat& m);

}  // namespace zolvic::rectify
