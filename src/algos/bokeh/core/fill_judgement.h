// In a list in raster order, a row of a point's neighbourhood is complete when its two ends are in
// the list, exactly the row's length apart.
#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// One range of points of the test, on the pool.
struct FillJudgementTask {
  int status;  // The range's, once it has run.
  const FillJudgementOperands* operands;
  const int32_t* grid;
  uint8_t* flags;
  int first, end;
};

// The pool task of one range; its argument is a FillJudgementTask.
int FillJudgementCallBack(ZolvicTask* task);

// Sets the flag of each point that passes, over the zero-filled height x width grid that holds
// each point's index at its place: in `threads` ranges on `pool`, or on the calling thread without
// one.
int ZolvicFillJudgementLoop(const FillJudgementOperands& operands, const int32_t* grid,
                            uint8_t* flags, int threads, ZolvicWorkerPool* pool,
                            ZolvicTaskToken* token);

// Appends to `out` the points whose neighbourhood of `radius` lies within the bounds and is
// covered by the set, in point order.
int FillJudgementNone(ZolvicBokehHandle* handle, const int32_t* points, int32_t* out,
                      uint32_t height, int width, int radius, int x_min, int x_max, int count,
                      int32_t* out_count);
// The same test, on the handle's threads.
int FillJudgementNeon(ZolvicBokehHandle* handle, const int32_t* points, int32_t* out,
                      uint32_t height, int width, int radius, int x_min, int x_max, int count,
                      int32_t* out_count);
// The same test on the GPU. The points must begin a block of the memory manager; the kept ones
// are appended from index *count on.
int FillJudgementOpencl(ZolvicBokehHandle* handle, const int32_t* points, int32_t* kept,
                        uint32_t height, uint32_t width, uint32_t win_size, uint32_t left_gap,
                        uint32_t right_gap, uint32_t n, int32_t* count, uint32_t tune = 0,
                        void* tune_param = nullptr);

}  // namespace zolvic
