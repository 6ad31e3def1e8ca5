#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// The matcher itself, with its checks, for callers without a handle.
int MatchBlocksNone(const StereoBMOperands& operands, const ZolvicStereoBMParam& param);

// Picks the kernel by the disparity map's element type: -5 for another type or a failed kernel.
int FindStereoCorrespondenceBMNone(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right,
                                   ZolvicMat* disparity, ZolvicMat* cost,
                                   const ZolvicStereoBMParam* param, void* buffer, int dy0,
                                   int dy1);

// Codes of 255 down for the U8 map; 1/256 pixels, a cost and three side maps for the S16 map.
int FindStereoCorrespondenceBMNoneU8(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right,
                                     ZolvicMat* disparity, ZolvicMat* cost,
                                     const ZolvicStereoBMParam* param, void* buffer, int dy0,
                                     int dy1);
int FindStereoCorrespondenceBMNoneS16(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right,
                                      ZolvicMat* disparity, ZolvicMat* cost,
                                      const ZolvicStereoBMParam* param, void* buffer, int dy0,
                                      int dy1);

}  // namespace zolvic
