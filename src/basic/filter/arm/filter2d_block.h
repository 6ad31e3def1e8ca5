// A block step of the 5x5 Filter2D into F32: two rows of four results.
#pragma once

#include "basic/utils/neon.h"

namespace zolvic {

// `rows` hold eight pixels from one column c of six consecutive source rows. Writes the results of
// the windows that begin at c to c + 3 in the first five rows to `out0`, and in the last five to
// `out1`. Each is k0 times its first pixel, then each further tap fused in row by row.
void Filter2D5x5NeonF32Block2x4(float* out0, float* out1, const float* kernel, uint8x8_t row0,
                                uint8x8_t row1, uint8x8_t row2, uint8x8_t row3, uint8x8_t row4,
                                uint8x8_t row5);

}  // namespace zolvic
