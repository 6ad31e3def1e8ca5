#pragma once

#include <cstdint>

namespace zolvic {

// Luma and chroma share one pitch.
struct CdspCvtcolorBlock {
  int32_t width, height;
  int32_t src_pitch, dst_pitch;
};

}  // namespace zolvic
