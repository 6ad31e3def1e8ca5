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
int FindStereoCorrespondenceBMWPNeon(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right,
                                     ZolvicMat* disparity, ZolvicMat* cost,
                                     const ZolvicStereoBMParam* param, void* buffer, int dy0,
                                     int dy1);

// One piece on the calling thread: the kernel of the disparity map's type, or -5.
int FindStereoCorrespondenceBMNeon(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right,
                                   ZolvicMat* disparity, ZolvicMat* cost,
                                   const ZolvicStereoBMParam* param, void* buffer, int dy0,
                                   int dy1);
int FindStereoCorrespondenceBMNeonU8(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right,
                                     ZolvicMat* disparity, ZolvicMat* cost,
                                     const ZolvicStereoBMParam* param, void* buffer, int dy0,
                                     int dy1);
int FindStereoCorrespondenceBMNeonS16(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right,
                                      ZolvicMat* disparity, ZolvicMat* cost,
                                      const ZolvicStereoBMParam* param, void* buffer, int dy0,
                                      int dy1);

}  // namespace zolvic
