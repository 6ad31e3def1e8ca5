// The steps of shared matting as tasks of the worker pool, each over a range of the unknown list.
#pragma once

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
// calling thread.
struct MattingSchedule {
  ZolvicWorkerPool* pool;
  int tasks;
  ZolvicTaskToken* token;
};

// The NEON target's steps, in this order, each needing the one before it.
int ExpandKnown(const ColorImage& image, PlaneView<const uint8_t> trimap, MattingCall& ctx);
// The OR of its tasks' statuses.
int Sample(const MattingSchedule& schedule, const MattingCall& ctx);
// Samples first, and fails with -1 when that fails; otherwise 0, whatever its tasks did.
int Gathring(const MattingSchedule& schedule, const MattingCall& ctx);
// Settles the known pixels first. 0, whatever its tasks did, like the smoothing.
int RefineSample(const MattingSchedule& schedule, const MattingCall& ctx);
int LocalSmooth(const MattingSchedule& schedule, const MattingCall& ctx);

}  // namespace zolvic::matting
