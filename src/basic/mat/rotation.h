// Clockwise rotation of interleaved U8 by 90, 180 or 270 degrees, as image or matrix.
#pragma once

#include "basic/mat/core/mat.h"

namespace zolvic {

// Any other angle fails, 0 included.
int ZolvicRotation(const void* src, void* dst, int angle);
int ZolvicRotationImpl(const void* src, void* dst, int angle, int impl);

// The back ends; the CPU ones check their own operands before they write.
int RotationNone(const ZolvicMat* src, ZolvicMat* dst, int angle);
int RotationNeon(const ZolvicMat* src, ZolvicMat* dst, int angle);
// For 1, 3 or 4 channels in ION memory. An image under 128 pixels on a side goes to NEON.
int RotationCdsp(const ZolvicMat* src, ZolvicMat* dst, int angle);

}  // namespace zolvic
