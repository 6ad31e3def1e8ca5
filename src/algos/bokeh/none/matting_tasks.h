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

// Twice the thread count of tasks, each of count / tasks pixels and the first also the rest, empty
// ones queued too. The first refused task fails with -1 and ends the queueing; the statuses are
// ORed.
constexpr BandRule kMattingTasks = {
    nullptr,
    {BandSplit::kFirstTakesRest, /*granule=*/1, /*min_count=*/1, /*submit_empty=*/true},
    {"ZolvicWorkerPoolAddTask", ZOLVIC_ERR_NULL_PTR, /*band_fails=*/true, /*stops=*/true},
    {BandCombine::kOr},
};

// Each runs its step over the record's range, then counts the task done. -1 without a record.
// The gathering is the NEON target's.
int SampleTaskCallBack(ZolvicTask* task);
int GathringTaskCallBack(ZolvicTask* task);
int RefineSampleTaskCallBack(ZolvicTask* task);
int LocalSmoothTaskCallBack(ZolvicTask* task);

// Where the NEON target's steps run: `tasks` tasks on `pool`, or without a pool on the calling
// thread.
struct MattingSchedule {
  ZolvicWorkerPool* pool;
  int tasks;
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
