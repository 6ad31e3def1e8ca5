// The parameter records of the bokeh operations. Only the SM8250 target reads an `impl`: 1 is
// portable, 2 NEON, and anything else its DSP or GPU back end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zolvic/gather_blur.h"
#include "zolvic/types.h"

namespace zolvic {

struct ZolvicMat;

// Disc tables hold the radii 0 to 40.
inline constexpr int kDiscSteps = 41;

struct ZolvicStereoBMParam {
  int32_t pre_filter_type;  // The caller has filtered the images; only the DSP is told how.
  int32_t pre_filter_size;
  int32_t pre_filter_cap;  // The value of a pixel without texture.
  int32_t sad_win_size;
  int32_t min_disp;
  int32_t num_disp;
  int32_t texture_threshold;
  int32_t uniqueness_ratio;  // In percent; 0 or less switches the test off.
  int32_t dsp0, dsp1, dsp2;
  // For an S16 disparity map alone, which needs all three U8 side maps.
  uint8_t keep_rejected;
  // Zeroed by the caller; gets 1 for too little texture, 2 for an ambiguous match.
  ZolvicMat* aux0;
  ZolvicMat* aux1;  // Confidence by uniqueness.
  ZolvicMat* aux2;  // Confidence by texture.
  uint32_t impl;
  int32_t dsp_threads;
};

// Entry [q][k] is how far row k of the disc of radius q reaches from the centre column.
using DiscExtents = uint8_t[kDiscSteps][kDiscSteps];

using ::ZolvicGatherBlurParam;
using ::ZolvicGatherBlurTable;

struct ZolvicDiskBlurParam {
  int32_t radius;  // The largest in the radius map.
};

struct ZolvicScatterTable {
  DiscExtents half_height;
  float inv_count[kDiscSteps];
};

struct ZolvicScatterBlurParam {
  int32_t radius;             // The largest in the radius map.
  int32_t kernel_step;        // Little kernels of each size in use, 1 to 8.
  int32_t little_radius;      // Radii up to this use the little kernels.
  int32_t core_threshold;     // Larger radii also spread a core disc,
  int32_t core_divisor;       // this many times smaller,
  int32_t core_weight_limit;  // when their weight is below this.
  float core_gain;
  float zero_weight;  // With which a pixel of weight 0 keeps its value.
};

struct ZolvicBokehNoiseParam {
  int32_t threshold;
  uint32_t portion;  // Eighths of its own detail that the first image keeps in a blend.
  int32_t max_threshold;
};

struct ZolvicMatchPointParam {
  float zoom;  // Above 0: the second image shows the central 1 / zoom of the first.
  float ransac_threshold;
  float x_scale;
  float y_scale;
  int32_t reserved;
  float quality;
  int32_t point_budget;
  int32_t pyramid_levels;
  uint8_t reserved_flag0, verbose, reserved_flag2, use_threads;
  ZolvicSize win_size;
};

struct ZolvicMatchedPoint {
  float x, y;
};

struct ZolvicSplatParam {
  ZolvicImg* images[5];  // The first three to five; a format code of 0 marks an absent one.
  int32_t coord_shift;
  int32_t value_shift[5];
  uint32_t counts[8];  // Receives the lengths of the sorted runs.
  uint8_t field[7];    // Where x, y and the images go in the key.
};

struct ZolvicDynSpotImages {
  ZolvicImg* src;
  ZolvicImg* mask;  // Gives the size; its data may be null.
  ZolvicImg* dst;
  uint16_t frame;  // Frame 0 starts from a copy of the source.
};

struct ZolvicDynSpotParam {
  int32_t ds_mode;  // 0 spin, 1 spiral.
  ZolvicDynSpotImages* images;
  float angle;  // Degrees.
  float gain;
  uint16_t frame_divisor;
  uint8_t mask_threshold;
  uint8_t sample_threshold;
  int32_t center_x;
  int32_t center_y;
  uint32_t impl;
};

struct ZolvicSharedMattingParam {
  int32_t width;
  int32_t height;
  int32_t ki;  // Radius within which known regions expand.
  int32_t kg;  // Sampling directions, 0 to 4.
  float kc;    // Colour distance within which they expand.
  int32_t impl;
};

}  // namespace zolvic
