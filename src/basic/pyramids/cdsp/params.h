// The parameter blocks that go to the DSP. Pitches are in bytes.
#pragma once

#include "basic/runtime/hexagon/basic_cdsp.h"
#include "zolvic/types.h"

namespace zolvic {

struct ZolvicIntegralCdspParam {
  ZolvicSize size;
  int32_t src_pitch;
  int32_t dst_pitch;
};

struct ZolvicPyramidCdspParam {
  int32_t dst_pitch;
  int32_t src_pitch;
  ZolvicSize src_size;
  ZolvicSize dst_size;
  int32_t ksize;
  int32_t border;
  int32_t reserved;
};

struct ZolvicBuildPyramidCdspParam {
  int32_t level1_pitch;
  int32_t src_pitch;
  ZolvicSize src_size;
  ZolvicSize level1_size;  // 0 in a Gaussian build.
  float inv_octave_scale;
  float inv_layer_scale;
  int32_t level_count;
  int32_t border;
  int32_t border_value;
  int32_t ksize;
  float sigma;
};

// The DSP's function names of the pyramid operations, keyed by element type, layout and kernel
// size; a back end has checked the kernel size and picks the first row of the source's element
// type.
using PyramidCdspNameRow = ZolvicCdspNameRow<3>;

template <size_t kRowCount>
const PyramidCdspNameRow* FindByElemType(const PyramidCdspNameRow (&rows)[kRowCount],
                                         int elem_type) {
  for (const PyramidCdspNameRow& row : rows) {
    if (row.keys[0] == elem_type) return &row;
  }
  return nullptr;
}

static_assert(sizeof(ZolvicIntegralCdspParam) == 16 && sizeof(ZolvicPyramidCdspParam) == 36 &&
              sizeof(ZolvicBuildPyramidCdspParam) == 52);

}  // namespace zolvic
