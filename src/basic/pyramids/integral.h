// The integral image: each U32 element of `dst` is the sum of the U8 elements of `src` above it and
// to its left, itself included. Both have one size, of fewer than 16843009 pixels, and one channel;
// the portable back end also takes interleaved channels.
#pragma once

#include "basic/mat/core/mat.h"

namespace zolvic {

// The only `mode`.
inline constexpr int ZOLVIC_INTEGRAL_SUM = 1;

int ZolvicIntegral(const void* src, void* dst, int mode);
int ZolvicIntegralImpl(const void* src, void* dst, int mode, int impl);

int ZolvicIntegralNone(const ZolvicMat* src, ZolvicMat* dst, int mode);
int ZolvicIntegralNeon(const ZolvicMat* src, ZolvicMat* dst, int mode);
int IntegralCdsp(const ZolvicMat* src, ZolvicMat* dst, int mode);

}  // namespace zolvic
