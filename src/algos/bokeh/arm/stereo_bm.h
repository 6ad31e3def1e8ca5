#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// One stripe of rows on the handle's pool: sharing crops of the maps (null where there is none,
// or where a stripe has no rows to crop), its slice of the work buffer, the margins of its place
// and its copy of the record, whose side maps are crops too.
struct BMStripeTask {
  int status;  // The stripe's, once it has run.
  ZolvicBokehHandle* handle;
  ZolvicMat *left, *right, *disparity, *cost;
  void* buffer;
  int dy0, dy1;
  ZolvicStereoBMParam* param;
};

// The pool task of one stripe; its argument is a BMStripeTask.
int BMTaskCallBack(ZolvicTask* task);

// In stripes when the handle has a pool, each in its slice of a buffer of one image's size for
// each thread; the caller's row margins then count for nothing.
StereoBMKernel FindStereoCorrespondenceBMWPNeon;

// One piece on the calling thread: the kernel of the disparity map's type, or -5.
StereoBMKernel FindStereoCorrespondenceBMNeon;
StereoBMKernel FindStereoCorrespondenceBMNeonU8, FindStereoCorrespondenceBMNeonS16;

}  // namespace zolvic
