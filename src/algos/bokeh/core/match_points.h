// Corners of the first image, tracked into the second, less those that no one homography explains.
// The two targets differ only in the optical flow's back end.
#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// Appends the pairs found to `out1` and `out2`; -1 when the matching fails or the counts differ.
int MatchPointsNone(ZolvicBokehHandle* handle, const uint8_t* img1, uint32_t width1,
                    uint32_t height1, const uint8_t* img2, uint32_t width2, uint32_t height2,
                    const ZolvicMatchPointParam* param, ZolvicKeyPointArray* out1,
                    ZolvicKeyPointArray* out2);
int MatchPointsNeon(ZolvicBokehHandle* handle, const uint8_t* img1, uint32_t width1,
                    uint32_t height1, const uint8_t* img2, uint32_t width2, uint32_t height2,
                    const ZolvicMatchPointParam* param, ZolvicKeyPointArray* out1,
                    ZolvicKeyPointArray* out2);

// The matching proper, into empty arrays of 2 x `point_budget` points: the portable one tracks by
// the engine's default optical flow, the NEON one by the NEON flow on `threads` bands of points.
int OptFlowMatchNone(ZolvicMat* img1, ZolvicMat* img2, ZolvicKeyPointArray* kp1,
                     ZolvicKeyPointArray* kp2, const ZolvicMatchPointParam& record,
                     uint8_t verbose);
int OptFlowMatchNeon(int threads, ZolvicMat* img1, ZolvicMat* img2, ZolvicKeyPointArray* kp1,
                     ZolvicKeyPointArray* kp2, const ZolvicMatchPointParam& record,
                     uint8_t verbose);

}  // namespace zolvic
