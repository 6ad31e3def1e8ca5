/*
 * Runs the steps of shared matting over the unknown list, split into tasks on the worker pool or
 * in one loop on the calling thread. A step checks its operands, sizes the lists it fills, and
 * describes its work in one SharedMattingTask; ForEachUnknown copies that for each range, and the
 * callback turns the copy back into views and applies the step pixel by pixel. The steps share the
 * trimap and the lists of the working record, so they must run in order, and each waits for its
 * tasks before it returns. The tuples last until the refinement ends, the ftuples until the
 * smoothing ends.
 */
#include "algos/bokeh/none/matting_tasks.h"

#include <cstdio>

#include "algos/bokeh/none/matting_expand.h"

#include "basic/utils/memory.h"
#include "basic/utils/worker_pool.h"

namespace zolvic::matting {
namespace {

// The views of a task's operands; among pairs of cost 0 the gathering keeps the last.
MattingCall CallOf(const SharedMattingTask& record) {
  // Each task builds views of its own, but they point into shared lists, so no list may be resized
  // while tasks run.
  MattingCall call =
      StepCall(*record.ctx, record.image, record.trimap, record.matte, record.delta, true);
  if (record.foreground) call.foreground = record.foreground->data();
  if (record.background) call.background = record.background->data();
  return call;
}

template <void (*Step)(const MattingCall&, int)>
int RunRange(ZolvicTask* task) {
  if (!task || !task->arg) return ZOLVIC_ERR_UNKNOWN;
  auto& record = *static_cast<SharedMattingTask*>(task->arg);
  const MattingCall call = CallOf(record);
  // Ranges of different tasks do not overlap, so steps that write only their own pixel's entries
  // need no lock.
  for (int i = record.first; i < record.end; ++i) Step(call, i);
  return FinishBand(*task, record, ZOLVIC_OK);
}

// Every pixel of the unknown list, in tasks on the pool when the schedule splits. `step` holds the
// working record and the step's operands. The records are the step's, from the memory manager; the
// first task that cannot be queued ends the queueing with -1 in its record. Returns the OR of the
// records' statuses.
template <void (*Step)(const MattingCall&, int)>
int ForEachUnknown(const MattingSchedule& schedule, const SharedMattingTask& step,
                   int (*callback)(ZolvicTask*), CallSite site) {
  const int n = schedule.tasks, count = static_cast<int>(step.ctx->unknown.size());
  // Null both when the schedule does not split and when the allocation fails; either way the loop
  // below does the whole list.
  auto* records =
      schedule.splits
          ? static_cast<SharedMattingTask*>(ZolvicAllocateHeap(sizeof(SharedMattingTask) * n, site))
          : nullptr;
  if (!records) {  // Without records the step runs here, so that none is left undone.
    const MattingCall call = CallOf(step);
    for (int i = 0; i < count; ++i) Step(call, i);
    return ZOLVIC_OK;
  }
  // Reached only when the schedule splits, so `n` is at least 2 and the division is defined.
  const int share = count / n;
  int first = 0;
  for (int i = 0; i < n; ++i) {
    // For 10 pixels and 4 tasks the share is 2 and the first task takes 4: [0, 4), [4, 6), [6, 8),
    // [8, 10). For 3 pixels the share is 0, and the first task takes all three.
    const int end = first + share + (i == 0 ? count - share * n : 0);
    records[i] = step;
    records[i].first = first;
    records[i].end = end;
    // Set for all records before any is queued, so a record whose task is never queued still adds
    // 0 to the OR below.
    records[i].status = ZOLVIC_OK;
    first = end;
  }
  for (int i = 0; i < n; ++i) {
    const ZolvicTask task = {callback, &records[i], schedule.token};
    if (ZolvicWorkerPoolAddTask(schedule.pool, &task) != ZOLVIC_OK) {
      PassOn(ZOLVIC_ERR_NULL_PTR, "ZolvicWorkerPoolAddTask", site);
      records[i].status = ZOLVIC_ERR_UNKNOWN;
      break;
    }
  }
  // Must come before the statuses are read and the records freed, because queued tasks still use
  // them, also after a failed queueing.
  ZolvicTaskTokenSyncWait(schedule.token);
  int status = ZOLVIC_OK;
  for (int i = 0; i < n; ++i) status |= records[i].status;
  ZolvicFree(records, site);
  return status;
}

}  // namespace

int SampleTaskCallBack(ZolvicTask* task) { return RunRange<SampleAt>(task); }
int GathringTaskCallBack(ZolvicTask* task) { return RunRange<GathringNeonAt>(task); }
int RefineSampleTaskCallBack(ZolvicTask* task) { return RunRange<RefineSampleNeonAt>(task); }
int LocalSmoothTaskCallBack(ZolvicTask* task) { return RunRange<LocalSmoothNeonAt>(task); }

MattingSchedule::MattingSchedule(const ZolvicBokehHandle& handle)
    : pool(handle.pool.get()),
      tasks(2 * handle.thread_num),
      token(handle.token),
      splits(handle.thread_num >= 1 && pool && token) {}

int ExpandKnown(const ZolvicMat& image, ZolvicMat& trimap, ZolvicSharedMattingCtx& ctx) {
  return ExpandKnownWith<SquaredReach>(image, trimap, ctx, CallSite(__LINE__, __func__));
}

int Sample(ZolvicBokehHandle* handle, SampleList* foreground, SampleList* background,
           ZolvicMat* trimap, ZolvicSharedMattingCtx* ctx) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !foreground || !background || !trimap || !ctx) return FailNull(site);
  // The directions' table has four rows, and each pixel room for a sample of each.
  if (ctx->kg > kMaxDirections)
    return Fail(ZOLVIC_ERR_NULL_PTR, "input arguments check fail", site);
  const MattingSchedule schedule(*handle);
  ZOLVIC_TRY(SizeTuples(*ctx, site));
  ZOLVIC_TRY(SizeSampleLists(*foreground, *background, *ctx, site));
  if (!schedule.splits) std::puts("Sample:single thread");
  // The two leading zeros are placeholders: ForEachUnknown sets the range in each copy, and its
  // loop on the calling thread does not read them.
  const SharedMattingTask step = {0,       0,       ctx,        nullptr,    trimap,
                                  nullptr, nullptr, foreground, background, ZOLVIC_OK};
  return ForEachUnknown<SampleAt>(schedule, step, SampleTaskCallBack, site);
}

int Gathring(ZolvicBokehHandle* handle, const ZolvicMat* image, ZolvicMat* trimap,
             ZolvicSharedMattingCtx* ctx, ZolvicMat* matte) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !image || !trimap || !ctx || !matte) return FailNull(site);
  if (ctx->kg < 0) return Fail(ZOLVIC_ERR_NULL_PTR, "input arguments check fail", site);
  SampleList foreground, background;
  // Returns only after its tasks are done, so no walk still reads the labels when the gathering
  // starts to overwrite them.
  if (Sample(handle, &foreground, &background, trimap, ctx) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_NULL_PTR, "Sample fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  ZOLVIC_TRY(SizeTuples(*ctx, site));
  const SharedMattingTask step = {0,     0,       ctx,         image,       trimap,
                                  matte, nullptr, &foreground, &background, ZOLVIC_OK};
  ForEachUnknown<GathringNeonAt>(MattingSchedule(*handle), step, GathringTaskCallBack, site);
  return ZOLVIC_OK;
}

int RefineSample(ZolvicBokehHandle* handle, const ZolvicMat* image, ZolvicMat* trimap,
                 ZolvicSharedMattingCtx* ctx, ZolvicMat* matte, ZolvicMat* delta) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !image || !trimap || !ctx || !matte || !delta) return FailNull(site);
  // Comes before CallOf, because StepCall makes the view of the estimates only from a list that is
  // not empty.
  ZOLVIC_TRY(SizeFtuples(*ctx, site));
  const SharedMattingTask step = {0,     0,     ctx,     image,   trimap,
                                  matte, delta, nullptr, nullptr, ZOLVIC_OK};
  // Runs once on the calling thread, so the known pixels' estimates are in place before any
  // refining task starts.
  SettleKnown(CallOf(step));
  ForEachUnknown<RefineSampleNeonAt>(MattingSchedule(*handle), step, RefineSampleTaskCallBack,
                                     site);
  // No task holds a view of the tuples any more. Clearing drops the elements but keeps the
  // vector's capacity for a later call.
  ctx->tuples.clear();
  return ZOLVIC_OK;
}

int LocalSmooth(ZolvicBokehHandle* handle, const ZolvicMat* image, ZolvicMat* trimap,
                ZolvicSharedMattingCtx* ctx, ZolvicMat* delta, ZolvicMat* matte) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !image || !trimap || !ctx || !delta || !matte) return FailNull(site);
  const SharedMattingTask step = {0,     0,     ctx,     image,   trimap,
                                  matte, delta, nullptr, nullptr, ZOLVIC_OK};
  ForEachUnknown<LocalSmoothNeonAt>(MattingSchedule(*handle), step, LocalSmoothTaskCallBack, site);
  // From here StepCall gives an empty view of the estimates, until SizeFtuples fills the list
  // again.
  ctx->ftuples.clear();
  return ZOLVIC_OK;
}

}  // namespace zolvic::matting
