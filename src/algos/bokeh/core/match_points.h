// Corners of the first image, tracked into the second, less those that no one homography explains.
// The two targets differ only in the optical flow's back end.
#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// `param` is a ZolvicMatchPointParam as its bytes. Writes the pairs found to the empty `out1` and
// `out2`, which hold twice the budget; -1 when the matching fails or the counts differ.
int MatchPointsNone(ZolvicBokehHandle* handle, const uint8_t* img1, int32_t width1, int32_t height1,
                    const uint8_t* img2, int32_t width2, int32_t height2, const uint8_t* param,
                    ZolvicKeyPointArray* out1, ZolvicKeyPointArray* out2);
int MatchPointsNeon(ZolvicBokehHandle* handle, const uint8_t* img1, int32_t width1, int32_t height1,
                    const uint8_t* img2, int32_t width2, int32_t height2, const uint8_t* param,
                    ZolvicKeyPointArray* out1, ZolvicKeyPointArray* out2);

// What the matching proper reads of the parameter block, in its order. The portable matching reads
// the budget as a signed 16-bit value, the NEON one as an unsigned one.
template <typename Budget>
struct OptFlowMatchRecord {
  float zoom;
  float ransac_threshold;
  float x_scale;
  float y_scale;
  float quality;
  int32_t pyramid_levels;
  Budget point_budget;
  ZolvicSize win_size;
};

using OptFlowMatchParam = OptFlowMatchRecord<int16_t>;

struct OptFlowMatchNeonParam : OptFlowMatchRecord<uint16_t> {
  uint8_t use_threads;  // Nonzero: the tracking runs on `threads` bands of points, else on one.
};

// The matching proper, into empty arrays of 2 x `point_budget` points: the portable one tracks by
// the engine's default optical flow, the NEON one by the NEON flow.
int OptFlowMatchNone(ZolvicMat* img1, ZolvicMat* img2, ZolvicKeyPointArray* kp1,
                     ZolvicKeyPointArray* kp2, OptFlowMatchParam record, uint8_t verbose);
int OptFlowMatchNeon(int32_t threads, ZolvicMat* img1, ZolvicMat* img2, ZolvicKeyPointArray* kp1,
                     ZolvicKeyPointArray* kp2, OptFlowMatchNeonParam record, uint8_t verbose);

}  // namespace zolvic
