// Corners of the first image, tracked into the second, less those that no one homography explains.
// The two targets differ only in the optical flow's back end.
#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

using MatchPointsKernel = int(ZolvicBokehHandle& handle, MatRef first, MatRef second,
                              const ZolvicMatchPointParam& param, MatchedPoints& first_points,
                              MatchedPoints& second_points);
MatchPointsKernel MatchPointsNone, MatchPointsNeon;

}  // namespace zolvic
