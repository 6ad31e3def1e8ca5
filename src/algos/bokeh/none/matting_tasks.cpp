#include "algos/bokeh/none/matting_tasks.h"

namespace zolvic::matting {
namespace {

template <void (*Step)(const ZolvicSharedMattingCtx&, int)>
int RunRange(ZolvicTask* task) {
  if (!task || !task->arg) return ZOLVIC_ERR_UNKNOWN;
  auto& record = *static_cast<SharedMattingTask*>(task->arg);
  for (int i = record.first; i < record.end; ++i) Step(*record.ctx, i);
  return FinishBand(*task, record, ZOLVIC_OK);
}

}  // namespace

int SampleTaskCallBack(ZolvicTask* task) { return RunRange<SampleNone>(task); }
int GathringTaskCallBack(ZolvicTask* task) { return RunRange<GathringNeonAt>(task); }
int RefineSampleTaskCallBack(ZolvicTask* task) { return RunRange<RefineSampleNone>(task); }
int LocalSmoothTaskCallBack(ZolvicTask* task) { return RunRange<LocalSmoothNone>(task); }

}  // namespace zolvic::matting
