// The steps of shared matting as tasks of the worker pool, each over a range of the unknown list.
#pragma once

#include "algos/bokeh/core/target.h"
#include "algos/bokeh/none/matting_steps.h"
#include "basic/utils/bands.h"

namespace zolvic::matting {

// One task's range of the unknown list, from `first` up to but without `end`.
struct SharedMattingTask {
  int first;
  int end;
  const MattingCall* ctx;
  int status;  // 0, or -1 for a task that could not be queued.
};

// Each runs its step over the record's range, then counts the task done. -1 without a record.
// The gathering is the NEON target's.
int SampleTaskCallBack(ZolvicTask* task);
int GathringTaskCallBack(ZolvicTask* task);
int RefineSampleTaskCallBack(ZolvicTask* task);
int LocalSmoothTaskCallBack(ZolvicTask* task);

// Where the NEON target's steps run: `tasks` tasks on `pool` under `token`, each of count / tasks
// pixels and the first also the rest, empty ones queued too; without a pool or token on the
// calling thread. The handle's: twice its thread count, on its pool and token.
struct MattingSchedule {
  explicit MattingSchedule(const ZolvicBokehHandle& handle);

  ZolvicWorkerPool* pool;
  int tasks;
  ZolvicTaskToken* token;
};

// The NEON target's steps, in this order, each needing the one before it, with the checks of the
// portable ones.
int ExpandKnown(const ZolvicMat& image, ZolvicMat& trimap, ZolvicSharedMattingCtx& ctx);
// The OR of its tasks' statuses.
int Sample(ZolvicBokehHandle* handle, SampleList* foreground, SampleList* background,
           ZolvicMat* trimap, ZolvicSharedMattingCtx* ctx);
// Samples first, and fails with -1 when that fails; otherwise 0, whatever its tasks did. Among
// pairs of cost 0 it keeps the last.
int Gathring(ZolvicBokehHandle* handle, const ZolvicMat* image, ZolvicMat* trimap,
             ZolvicSharedMattingCtx* ctx, ZolvicMat* matte);
// Settles the known pixels first. 0, whatever its tasks did, like the smoothing.
int RefineSample(ZolvicBokehHandle* handle, const ZolvicMat* image, ZolvicMat* trimap,
                 ZolvicSharedMattingCtx* ctx, ZolvicMat* matte, ZolvicMat* delta);
int LocalSmooth(ZolvicBokehHandle* handle, const ZolvicMat* image, ZolvicMat* trimap,
                ZolvicSharedMattingCtx* ctx, ZolvicMat* delta, ZolvicMat* matte);

}  // namespace zolvic::matting
