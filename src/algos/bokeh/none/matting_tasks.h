// The steps of shared matting as tasks of the worker pool, each over a range of the unknown list.
#pragma once

#include "algos/bokeh/none/matting_steps.h"
#include "basic/utils/bands.h"

namespace zolvic::matting {

// One task's range of the unknown list, from `first` up to but without `end`.
struct SharedMattingTask {
  int first;
  int end;
  const ZolvicSharedMattingCtx* ctx;
  int status;  // 0, or -1 for a task that could not be queued.
};

// Twice the thread count of tasks, each of count / tasks pixels and the first also the rest, empty
// ones queued too. A refused task fails with -1, and the statuses are ORed.
constexpr BandRule kMattingTasks = {
    nullptr,
    {BandSplit::kFirstTakesRest, /*granule=*/1, /*min_count=*/1, /*submit_empty=*/true},
    {"ZolvicWorkerPoolAddTask", ZOLVIC_ERR_NULL_PTR, /*band_fails=*/true},
    {BandCombine::kOr},
};

// Each runs its step over the record's range, then counts the task done. -1 without a record.
// The gathering is the NEON target's.
int SampleTaskCallBack(ZolvicTask* task);
int GathringTaskCallBack(ZolvicTask* task);
int RefineSampleTaskCallBack(ZolvicTask* task);
int LocalSmoothTaskCallBack(ZolvicTask* task);

}  // namespace zolvic::matting
