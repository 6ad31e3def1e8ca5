#pragma once

#include <cstdint>

namespace zolvic {

// The parameter block of the DSP's group "resize".
struct CdspResizeParam {
  int32_t src_width;
  int32_t src_height;
  int32_t dst_width;
  int32_t dst_height;
  int32_t src_pitch;
  int32_t dst_pitch;
};

}  // namespace zolvic
