#pragma once

#include <cstdint>

namespace zolvic {

// The parameter block of the group "rotation". Pitches are in bytes.
struct ZolvicRotationCdspParam {
  int32_t src_width, src_height, src_pitch;
  int32_t dst_width, dst_height, dst_pitch;
  int32_t angle;
};

}  // namespace zolvic
