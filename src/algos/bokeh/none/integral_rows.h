// The element-wise product and the row prefix sums that the gather blur sums its discs from.
#pragma once

#include "basic/mat/core/mat.h"

namespace zolvic {

// out = a x b for each element of interleaved channels; -4 "bad size" unless all three match.
int MatMulMatU8U16U32C(const ZolvicMat* a, const ZolvicMat* b, const ZolvicMat* out);

// Inclusive prefix sums along each row, wrapping at 32 bits; -4 "bad size" unless both have one
// channel and one size.
int IntergralRowU16U32C(const ZolvicMat* in, const ZolvicMat* out);
int IntergralRowU32U32C(const ZolvicMat* in, const ZolvicMat* out);

}  // namespace zolvic
