// The filters' parameter blocks. Pitches are in bytes; mind which of the two comes first.
#pragma once

#include <cstdint>

namespace zolvic {

struct CdspBoxBlock {
  int32_t width, height;
  int32_t dst_pitch, src_pitch;
};

struct CdspGaussianBlock {
  int32_t width, height;
  int32_t src_pitch, dst_pitch;
  int32_t ksize;
  float sigma;
};

struct CdspLaplacianBlock {
  int32_t width, height;
  int32_t dst_pitch, src_pitch;
  uint8_t scale_abs;
  uint8_t padding[3];
};

struct CdspSobelBlock {
  int32_t width, height;
  int32_t src_pitch, dst_pitch;
  int32_t dx, dy;
};

}  // namespace zolvic
