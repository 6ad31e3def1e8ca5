// Streaks as if the camera spun: each pixel takes the brightest source pixel along an arc or an
// inward spiral through it. Each frame draws the next stretch over what `dst` holds.
#pragma once

#include <array>

#include "algos/bokeh/core/target.h"

namespace zolvic {

// A quarter wave in 32 segments.
inline constexpr std::array<int16_t, 33> DynSpotSineQ15 = {
    0,     1607,  3211,  4807,  6392,  7961,  9511,  11038, 12539, 14009, 15446,
    16845, 18204, 19519, 20787, 22004, 23169, 24278, 25329, 26318, 27244, 28105,
    28897, 29621, 30272, 30851, 31356, 31785, 32137, 32412, 32609, 32727, 32767};

// What both back ends derive from the record.
struct DynSpotSweep {
  ZolvicSize size;
  ZolvicPoint centre;
  bool spiral;
  float angle;  // Of one stretch, in radians.
  int stretch;  // How many went before.
};

// Checks the record and its images, and on frame 0 copies the source; the mode is the caller's to
// check, after that copy. The angle is in radians, by the portable kernel's factor.
int BeginDynSpot(const ZolvicDynSpotParam& param, DynSpotSweep& sweep, CallSite site);

inline bool IsDynSpotMode(const ZolvicDynSpotParam& param) {
  return param.ds_mode == 0 || param.ds_mode == 1;
}

inline bool IsSemiPlanar(const ZolvicImg& img) {
  return img.format == ZOLVIC_IMG_NV12 || img.format == ZOLVIC_IMG_NV21;
}

// Of a semi-planar image: one pixel of two channels for each 2 x 2 of the luma.
inline PlaneView<uint8_t> ChromaPairsOf(const ZolvicImg& img) {
  return {img.data[1], img.width / 2, img.height / 2, 2, img.pitch[1]};
}

// Also takes three interleaved channels in the first plane, each of which keeps its own maximum.
int DynSpotNone(ZolvicBokehHandle* handle, ZolvicDynSpotParam* param);
// The GPU's; `tune_param` is null or a tuning block.
int DynSpotOpencl(ZolvicBokehHandle* handle, ZolvicDynSpotParam* param, uint32_t tune = 0,
                  void* tune_param = nullptr);

}  // namespace zolvic
