// The call method of the bokeh DSP library, and the parameter blocks of its operations.
#pragma once

#include <algorithm>
#include <cstring>

#include "algos/bokeh/core/params.h"

namespace zolvic {

inline constexpr int kBokehCdspCallMethod = 2;

inline constexpr double kPercentInQ12 = 40.96;

// "bokeh_bm"
struct BokehBMCdspParam {
  int32_t pre_filter_type, pre_filter_size, pre_filter_cap;
  int32_t sad_win_size;
  int32_t min_disp, num_disp;
  int32_t texture_threshold;
  int32_t uniqueness_q12;
  int32_t dsp0, dsp1, dsp2;
  int32_t disparity_step;  // Of a U8 map.
  int32_t dy0, dy1;
  int32_t invalid_disparity;  // This and the next are 0 for a U8 map.
  int32_t keep_rejected;
  int32_t threads;
};

// A ZolvicGatherBlurTable with less padding before its counts.
struct CdspDiscTable {
  static CdspDiscTable From(const ZolvicGatherBlurTable& table) {
    CdspDiscTable wire{};
    std::memcpy(wire.spans, &table, sizeof spans);
    std::copy_n(table.disc_count, kDiscSteps, wire.disc_count);
    std::copy_n(table.extra_counts, kDiscSteps, wire.extra_counts);
    return wire;
  }

  ZolvicGatherBlurTable Unpack() const {
    ZolvicGatherBlurTable table{};
    std::memcpy(&table, spans, sizeof spans);
    std::copy_n(disc_count, kDiscSteps, table.disc_count);
    std::copy_n(extra_counts, kDiscSteps, table.extra_counts);
    return table;
  }

  uint8_t spans[offsetof(ZolvicGatherBlurTable, padding)];
  uint8_t padding[2];
  uint32_t disc_count[kDiscSteps];
  uint32_t extra_counts[kDiscSteps];
};

// "bokeh_gather_blur"
struct BokehGatherBlurCdspParam {
  int32_t radius, first_level, blend_threshold, weight_scale;
  CdspDiscTable table;
  int32_t scale, outer_weight, inner_weight;
  uint8_t mode;
  uint8_t padding[3];
  int32_t threads;
};

// "bokeh_lut"
struct BokehLutCdspParam {
  int32_t width, height;
  int32_t src_pitch, dst_pitch;
};

// "bokeh_hashorderedcoord"
struct BokehHashCoordCdspParam {
  uint32_t value_shift;
  uint32_t reserved[3];
  uint32_t block_shift;
};

// "bokeh_preview"
struct BokehPreviewCdspParam {
  int32_t mask_width, mask_height;
  int32_t dst_width, dst_height;
  int32_t mask_pitch, dst_pitch;
  uint32_t ksize;
  float sigma;
};

static_assert(sizeof(BokehBMCdspParam) == 68 && sizeof(BokehGatherBlurCdspParam) == 7132);

}  // namespace zolvic
