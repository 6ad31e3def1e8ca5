#include "algos/bokeh/none/matting_tasks.h"

#include <cstdio>

#include "algos/bokeh/none/matting_expand.h"

#include "basic/utils/memory.h"
#include "basic/utils/worker_pool.h"

namespace zolvic::matting {
namespace {

template <void (*Step)(const MattingCall&, int)>
int RunRange(ZolvicTask* task) {
  if (!task || !task->arg) return ZOLVIC_ERR_UNKNOWN;
  auto& record = *static_cast<SharedMattingTask*>(task->arg);
  for (int i = record.first; i < record.end; ++i) Step(*record.ctx, i);
  return FinishBand(*task, record, ZOLVIC_OK);
}

// Every pixel of the list, in tasks on the pool when there is one. The records are the step's,
// from the memory manager; the first task that cannot be queued ends the queueing with -1 in
// its record. Returns the OR of the records' statuses.
template <void (*Step)(const MattingCall&, int)>
int ForEachUnknown(const MattingSchedule& schedule, const MattingCall& ctx,
                   int (*callback)(ZolvicTask*), CallSite site) {
  const int n = schedule.tasks, count = ctx.unknown_count;
  auto* records =
      schedule.pool && schedule.token && n >= 1
          ? static_cast<SharedMattingTask*>(ZolvicAllocateHeap(sizeof(SharedMattingTask) * n))
          : nullptr;
  if (!records) {  // Without records the step runs here, so that none is left undone.
    for (int i = 0; i < count; ++i) Step(ctx, i);
    return ZOLVIC_OK;
  }
  const int share = count / n;
  int first = 0;
  for (int i = 0; i < n; ++i) {
    const int end = first + share + (i == 0 ? count - share * n : 0);
    records[i] = {first, end, &ctx, ZOLVIC_OK};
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
  ZolvicTaskTokenSyncWait(schedule.token);
  int status = ZOLVIC_OK;
  for (int i = 0; i < n; ++i) status |= records[i].status;
  ZolvicFree(records);
  return status;
}

}  // namespace

int SampleTaskCallBack(ZolvicTask* task) { return RunRange<SampleAt>(task); }
int GathringTaskCallBack(ZolvicTask* task) { return RunRange<GathringNeonAt>(task); }
int RefineSampleTaskCallBack(ZolvicTask* task) { return RunRange<RefineSampleAt>(task); }
int LocalSmoothTaskCallBack(ZolvicTask* task) { return RunRange<LocalSmoothAt>(task); }

MattingSchedule::MattingSchedule(const ZolvicBokehHandle& handle)
    : pool(handle.pool.get()), tasks(2 * handle.stripes()), token(handle.token) {}

int ExpandKnown(const ZolvicMat& image, ZolvicMat& trimap, ZolvicSharedMattingCtx& ctx) {
  return ExpandKnownWith<SquaredReach>(image, trimap, ctx, CallSite(__LINE__, __func__));
}

int Sample(ZolvicBokehHandle* handle, SampleList* foreground, SampleList* background,
           ZolvicMat* trimap, ZolvicSharedMattingCtx* ctx) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !foreground || !background || !trimap || !ctx) return FailNull(site);
  const MattingSchedule schedule(*handle);
  ZOLVIC_TRY(SizeTuples(*ctx, site));
  ZOLVIC_TRY(SizeSampleLists(*foreground, *background, *ctx, site));
  if (!schedule.pool) std::puts("Sample:single thread");
  MattingCall call = StepCall(*ctx, nullptr, trimap, nullptr, nullptr);
  call.foreground = foreground->data();
  call.background = background->data();
  return ForEachUnknown<SampleAt>(schedule, call, SampleTaskCallBack, site);
}

int Gathring(ZolvicBokehHandle* handle, const ZolvicMat* image, ZolvicMat* trimap,
             ZolvicSharedMattingCtx* ctx, ZolvicMat* matte) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !image || !trimap || !ctx || !matte) return FailNull(site);
  if (ctx->kg < 0) return Fail(ZOLVIC_ERR_NULL_PTR, "input arguments check fail", site);
  SampleList foreground, background;
  if (Sample(handle, &foreground, &background, trimap, ctx) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_NULL_PTR, "Sample fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  ZOLVIC_TRY(SizeTuples(*ctx, site));
  MattingCall call = StepCall(*ctx, image, trimap, nullptr, nullptr, true);
  call.foreground = foreground.data();
  call.background = background.data();
  ForEachUnknown<GathringNeonAt>(MattingSchedule(*handle), call, GathringTaskCallBack, site);
  return ZOLVIC_OK;
}

int RefineSample(ZolvicBokehHandle* handle, const ZolvicMat* image, ZolvicMat* trimap,
                 ZolvicSharedMattingCtx* ctx, ZolvicMat* matte, ZolvicMat* delta) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !image || !trimap || !ctx || !matte || !delta) return FailNull(site);
  ZOLVIC_TRY(SizeFtuples(*ctx, site));
  const MattingCall call = StepCall(*ctx, image, trimap, matte, delta, true);
  SettleKnown(call);
  ForEachUnknown<RefineSampleAt>(MattingSchedule(*handle), call, RefineSampleTaskCallBack, site);
  ctx->tuples.clear();
  return ZOLVIC_OK;
}

int LocalSmooth(ZolvicBokehHandle* handle, const ZolvicMat* image, ZolvicMat* trimap,
                ZolvicSharedMattingCtx* ctx, ZolvicMat* delta, ZolvicMat* matte) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !image || !trimap || !ctx || !delta || !matte) return FailNull(site);
  const MattingCall call = StepCall(*ctx, image, trimap, matte, delta, true);
  ForEachUnknown<LocalSmoothAt>(MattingSchedule(*handle), call, LocalSmoothTaskCallBack, site);
  ctx->ftuples.clear();
  return ZOLVIC_OK;
}

}  // namespace zolvic::matting
