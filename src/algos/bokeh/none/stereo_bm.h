#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// The matcher itself, with its checks, for callers without a handle.
int MatchBlocksNone(const StereoBMOperands& operands, const ZolvicStereoBMParam& param);

// Picks the kernel by the disparity map's element type: -5 for another type or a failed kernel.
StereoBMKernel FindStereoCorrespondenceBMNone;

// Codes of 255 down for the U8 map; 1/256 pixels, a cost and three side maps for the S16 map.
StereoBMKernel FindStereoCorrespondenceBMNoneU8, FindStereoCorrespondenceBMNoneS16;

}  // namespace zolvic
