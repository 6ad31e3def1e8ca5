// The disc table and the parameters of the bokeh library's gather blur, which the blur stage keeps
// in its context and hands to the library on every job.
#pragma once

#include <cstddef>
#include <cstdint>

// Row k of disc q: how far it reaches from the centre column, for the radii q = 0 to 40.
struct ZolvicGatherBlurTable {
  uint8_t ring_enable;  // Takes the inner spans out of every disc.
  uint8_t right_half_width[41][41];
  uint8_t left_half_width[41][41];
  uint8_t inner_right_half_width[41][41];
  uint8_t inner_left_half_width[41][41];
  uint8_t extra_bytes[41];
  uint8_t padding[18];
  uint32_t disc_count[41];
  uint32_t extra_counts[41];
};
static_assert(offsetof(ZolvicGatherBlurTable, left_half_width) == 1682 &&
              offsetof(ZolvicGatherBlurTable, disc_count) == 6784 &&
              sizeof(ZolvicGatherBlurTable) == 7112);

// A pixel's disc has the radius q = ceil(value / scale), and may be mixed with a smaller one.
struct ZolvicGatherBlurParam {
  int32_t radius;           // Pixels with a larger q stay as they are,
  int32_t first_level;      // and so do those with a smaller one than this.
  int32_t blend_threshold;  // Only larger discs are mixed,
  int32_t weight_scale;     // and only those of at most this mean weight.
  int32_t scale;
  int32_t outer_weight;
  int32_t inner_weight;
  int32_t mode;  // 1: mix with q / 2 by the two weights. Else with q - 1, by the fraction as well.
  uint32_t impl;
  int32_t reserved[3];
  int32_t dsp_threads;
};
