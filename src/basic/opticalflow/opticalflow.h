// Sparse pyramidal Lucas-Kanade optical flow between two U8 images of one channel and one size.
#pragma once

#include "basic/features2d/key_points.h"
#include "zolvic/types.h"

namespace zolvic {

struct ZolvicTermCriteria {
  int32_t type;              // Not read.
  int32_t max_count;         // Of the steps for each point and level.
  double epsilon;            // A step this short, in pixels, is the last.
  int32_t drop_unconverged;  // 1: a point that uses up its steps on any level is lost.
  int32_t reserved;
};

enum ZolvicFlowFlag : int {
  ZOLVIC_FLOW_INITIAL_GUESS = 4,  // Start from the positions in `next`.
  // Write the minimum eigenvalues into `err`. Each back end has its own bit.
  ZOLVIC_FLOW_MIN_EIG_NEON = 8,
  ZOLVIC_FLOW_MIN_EIG_NONE = 64,
};

// Finds the points `prev` of `img0` in `img1`, and writes their `x` and `y` into the storage of
// `next`, whose count stays. `status` and `err` are null or hold one entry for each point. The
// caller sets `status` to 1; it is cleared for a point that leaves the image or whose gradients
// have an eigenvalue below `min_eig`. `max_level` counts the levels above the images themselves.
int ZolvicOpticalFlow(const void* img0, const void* img1, const ZolvicKeyPointArray* prev,
                      ZolvicKeyPointArray* next, uint8_t* status, float* err, ZolvicSize win,
                      int max_level, ZolvicTermCriteria criteria, int flags, float min_eig);

// `threads` is null, or points to the number of bands of points for NEON.
int ZolvicOpticalFlowImpl(const void* img0, const void* img1, const ZolvicKeyPointArray* prev,
                          ZolvicKeyPointArray* next, uint8_t* status, float* err, ZolvicSize win,
                          int max_level, ZolvicTermCriteria criteria, int flags, float min_eig,
                          int impl, const int* threads);

}  // namespace zolvic
