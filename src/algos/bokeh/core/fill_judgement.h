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
  const FillBounds* bounds;
  PlaneView<const int32_t> grid;
  uint8_t* flags;
  int first, end;
};

// The pool task of one range; its argument is a FillJudgementTask.
int FillJudgementCallBack(ZolvicTask* task);

// Judges the points in `bands` ranges on `pool`, or on the calling thread without one.
int ZolvicFillJudgementLoop(const FillJudgementOperands& operands, int bands,
                            ZolvicWorkerPool* pool, ZolvicTaskToken* token);

int FillJudgementNone(ZolvicBokehHandle& handle, const FillJudgementOperands& operands);
// The same test, on the handle's threads.
int FillJudgementNeon(ZolvicBokehHandle& handle, const FillJudgementOperands& operands);
// The points must begin a block of the memory manager.
int FillJudgementOpencl(const FillJudgementOperands& operands, int tune = 0,
                        void* tune_param = nullptr);

}  // namespace zolvic
