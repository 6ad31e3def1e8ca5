#pragma once

#include "basic/mat/core/mat.h"

namespace zolvic {

// `value` holds one element for each channel. Takes a matrix only, of any type but U64 and S64.
// 0 whenever both arguments are given, filled or not; -4 without them.
int ZolvicFillMat(ZolvicMat* mat, const void* value);

// Reports a failure and returns, leaving the matrix as it was.
void MatFillNone(ZolvicMat* mat, const void* value);

}  // namespace zolvic
