// In a list in raster order, a row of a point's neighbourhood is complete when its two ends are in
// the list, exactly the row's length apart.
#pragma once

#include "algos/bokeh/core/target.h"
#include "basic/utils/function_ref.h"

namespace zolvic {

// Only points within these corners, both included, can pass.
struct FillBounds {
  ZolvicPoint first;
  ZolvicPoint last;
};

// Sets the U8 flag of each point that passes. The S32 grid holds a point's index at its place, and
// 0 where no point lies.
using FillTest = FunctionRef<int(const FillBounds& bounds, MatRef grid, MatRef flags)>;

// Builds the grid in the ZolvicMatFlag `memory`, runs the test and appends the points that pass.
int JudgeFill(const FillJudgementOperands& operands, uint32_t memory, FillTest test);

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
// The points must begin a block of the memory manager.
int FillJudgementOpencl(const FillJudgementOperands& operands, int tune = 0,
                        void* tune_param = nullptr);

}  // namespace zolvic
