/*
 * Carries the pitches, extent and element size of one DSP morphology call.
 */
#pragma once

#include <cstdint>

namespace zolvic {

struct CdspMorphBlock {
  int32_t dst_pitch, src_pitch;
  int32_t width, height;
  int32_t ksize;
};

}  // namespace zolvic
