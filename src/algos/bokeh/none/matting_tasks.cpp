#include "algos/bokeh/none/matting_tasks.h"

#include <cstdio>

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

int ExpandKnown(const ColorImage& image, PlaneView<const uint8_t> trimap, MattingCall& ctx) {
  return ExpandKnownNone(image, trimap, ctx);
}

int Sample(const MattingSchedule& schedule, const MattingCall& ctx) {
  if (!schedule.pool) std::puts("Sample:single thread");
  return ForEachUnknown<SampleAt>(schedule, ctx, SampleTaskCallBack, CallSite(__LINE__, __func__));
}

int Gathring(const MattingSchedule& schedule, const MattingCall& ctx) {
  if (Sample(schedule, ctx) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_NULL_PTR, "Sample fail");
    return ZOLVIC_ERR_UNKNOWN;
  }
  ForEachUnknown<GathringNeonAt>(schedule, ctx, GathringTaskCallBack, CallSite(__LINE__, __func__));
  return ZOLVIC_OK;
}

int RefineSample(const MattingSchedule& schedule, const MattingCall& ctx) {
  SettleKnown(ctx);
  ForEachUnknown<RefineSampleAt>(schedule, ctx, RefineSampleTaskCallBack,
                                 CallSite(__LINE__, __func__));
  return ZOLVIC_OK;
}

int LocalSmooth(const MattingSchedule& schedule, const MattingCall& ctx) {
  ForEachUnknown<LocalSmoothAt>(schedule, ctx, LocalSmoothTaskCallBack,
                                CallSite(__LINE__, __func__));
  return ZOLVIC_OK;
}

}  // namespace zolvic::matting
