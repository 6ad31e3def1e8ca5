// Corners of the first image, tracked into the second, less those that no one homography explains.
// The two targets differ only in the optical flow's back end.
#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

using MatchPointsKernel = int(ZolvicBokehHandle& handle, MatRef first, MatRef second,
                              const ZolvicMatchPointParam& param, MatchedPoints& first_points,
                              MatchedPoints& second_points);
MatchPointsKernel MatchPointsNone, MatchPointsNeon;

// The matching proper: the portable one tracks by the engine's default optical flow, the NEON one
// by the NEON flow on `threads` bands of points.
int OptFlowMatchNone(MatRef first, MatRef second, const ZolvicMatchPointParam& param,
                     MatchedPoints& first_points, MatchedPoints& second_points);
int OptFlowMatchNeon(int threads, MatRef first, MatRef second, const ZolvicMatchPointParam& param,
                     MatchedPoints& first_points, MatchedPoints& second_points);

}  // namespace zolvic
