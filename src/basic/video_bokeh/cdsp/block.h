#pragma once

#include <cstdint>

namespace zolvic {

// Of the first input and the last output. The other matrices have only their records.
struct CdspPixelOpBlock {
  int32_t width, height;
  int32_t in_pitch, out_pitch;
};

}  // namespace zolvic
