#pragma once

#include "basic/mat/core/mat.h"

namespace zolvic {

// `value` holds one element for each channel. Takes a matrix only, of any type but U64 and S64.
int ZolvicFillMat(ZolvicMat* mat, const void* value);

int MatFillNone(const ZolvicMat& mat, const void* value);

}  // namespace zolvic
