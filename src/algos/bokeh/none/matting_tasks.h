// The steps of shared matting as tasks of the worker pool, each over a range of the unknown list.
#pragma once

#include "algos/bokeh/core/target.h"
#include "algos/bokeh/none/matting_steps.h"
#include "basic/utils/bands.h"

namespace zolvic::matting {

// One task's range of the unknown list, from `first` up to but without `end`, and what its step
// reads and writes: the working record, and the matrices and lists of the step, null where the
// step takes none.
struct SharedMattingTask {
  int first;
  int end;
  ZolvicSharedMattingCtx* ctx;
  const ZolvicMat* image;
  ZolvicMat* trimap;
  ZolvicMat* matte;
  ZolvicMat* delta;
  SampleList* foreground;
  SampleList* background;
  int status;  // 0, or -1 for a task that could not be queued.
};

// Each runs its step over the record's range, then counts the task done. -1 without a record.
// They are the NEON target's, with its copies of the terms.
int SampleTaskCallBack(ZolvicTask* task);
int GathringTaskCallBack(ZolvicTask* task);
int RefineSampleTaskCallBack(ZolvicTask* task);
int LocalSmoothTaskCallBack(ZolvicTask* task);

// Where the NEON target's steps run: with `splits`, `tasks` tasks on `pool` under `token`, each of
// count / tasks pixels and the first also the rest, empty ones queued too; else on the calling
// thread. The handle's: twice its thread count, on its pool and token, split when the count is at
// least 1 and both exist.
struct MattingSchedule {
  explicit MattingSchedule(const ZolvicBokehHandle& handle);

  ZolvicWorkerPool* pool;
  int tasks;
  ZolvicTaskToken* token;
  bool splits;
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
