#include "algos/bokeh/none/matting_tasks.h"

#include <cstdio>

namespace zolvic::matting {
namespace {

template <void (*Step)(const MattingCall&, int)>
int RunRange(ZolvicTask* task) {
  if (!task || !task->arg) return ZOLVIC_ERR_UNKNOWN;
  auto& record = *static_cast<SharedMattingTask*>(task->arg);
  for (int i = record.first; i < record.end; ++i) Step(*record.ctx, i);
  return FinishBand(*task, record, ZOLVIC_OK);
}

// Every pixel of the list, in tasks on the pool when there is one.
template <void (*Step)(const MattingCall&, int)>
int ForEachUnknown(const MattingSchedule& schedule, const MattingCall& ctx,
                   int (*callback)(ZolvicTask*), CallSite site) {
  const auto fill = [&](int first, int end) {
    return SharedMattingTask{first, end, &ctx, ZOLVIC_OK};
  };
  const auto alone = [&] {
    for (int i = 0; i < ctx.unknown_count; ++i) Step(ctx, i);
    return ZOLVIC_OK;
  };
  return RunBands<SharedMattingTask>(kMattingTasks, ctx.unknown_count, schedule.tasks, callback,
                                     fill, alone, OwnPool(schedule.pool), site);
}

}  // namespace

int SampleTaskCallBack(ZolvicTask* task) { return RunRange<SampleNone>(task); }
int GathringTaskCallBack(ZolvicTask* task) { return RunRange<GathringNeonAt>(task); }
int RefineSampleTaskCallBack(ZolvicTask* task) { return RunRange<RefineSampleNone>(task); }
int LocalSmoothTaskCallBack(ZolvicTask* task) { return RunRange<LocalSmoothNone>(task); }

int ExpandKnown(const ColorImage& image, PlaneView<const uint8_t> trimap, MattingCall& ctx) {
  return ExpandKnownNone(image, trimap, ctx);
}

int Sample(const MattingSchedule& schedule, const MattingCall& ctx) {
  if (!schedule.pool) std::puts("Sample:single thread");
  return ForEachUnknown<SampleNone>(schedule, ctx, SampleTaskCallBack,
                                    CallSite(__LINE__, __func__));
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
  ForEachUnknown<RefineSampleNone>(schedule, ctx, RefineSampleTaskCallBack,
                                   CallSite(__LINE__, __func__));
  return ZOLVIC_OK;
}

int LocalSmooth(const MattingSchedule& schedule, const MattingCall& ctx) {
  ForEachUnknown<LocalSmoothNone>(schedule, ctx, LocalSmoothTaskCallBack,
                                  CallSite(__LINE__, __func__));
  return ZOLVIC_OK;
}

}  // namespace zolvic::matting
