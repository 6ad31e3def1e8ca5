#include "algos/bokeh/none/shared_matting.h"

#include <cstdio>

#include "algos/bokeh/none/matting_steps.h"
#include "algos/bokeh/none/matting_tasks.h"
#include "basic/mat/core/operands.h"
#include "basic/utils/bands.h"

namespace zolvic {
namespace {

using namespace matting;

struct Schedule {
  ZolvicWorkerPool* pool;
  int tasks;
  bool last_free_pair_wins;
  void (*gather)(const ZolvicSharedMattingCtx& ctx, int index);  // With the target's terms.
};

int RunSharedMatting(MatRef image, MatRef trimap, const ZolvicSharedMattingParam& param,
                     MatRef matte, MatRef confidence, Schedule schedule, CallSite site) {
  ZOLVIC_TRY(CheckSharedMatting(image, trimap, param, matte, confidence));
  if (image.empty()) return ZOLVIC_OK;
  const auto [w, h] = image.size();
  const size_t pixels = static_cast<size_t>(w) * h;
  const auto labels = AllocateArray<uint8_t>(pixels);
  const auto index = AllocateArray<int>(pixels);
  const auto estimates = AllocateArray<ZolvicFtuple>(pixels);
  const auto unknown = AllocateArray<ZolvicPoint>(pixels);
  if (!labels || !index || !estimates || !unknown) {
    return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail", site);
  }

  ZolvicSharedMattingCtx ctx{param, schedule.last_free_pair_wins, ColorImage(image),
                             PlaneOf<uint8_t>(matte), PlaneOf<uint8_t>(confidence)};
  ctx.labels = TightPlane(labels.get(), w, h);
  ctx.index = TightPlane(index.get(), w, h);
  ctx.estimates = TightPlane(estimates.get(), w, h);
  ctx.unknown = unknown.get();
  if (ExpandKnownNone(ctx.image, PlaneOf<const uint8_t>(trimap), ctx) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_NULL_PTR, "ExpandKnown fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  const int count = ctx.unknown_count;
  const auto candidates = AllocateArray<Candidates>(std::max(count, 1));
  if (!candidates) return Fail(ZOLVIC_ERR_UNKNOWN, "Gathring fail", site);
  ctx.candidates = candidates.get();

  // Each step over the whole list, on the pool when there is one. Only the sampling's status
  // counts: the other steps end as they end.
  const auto step = [&](void (*each)(const ZolvicSharedMattingCtx&, int),
                        int (*callback)(ZolvicTask*), const char* name) {
    const auto fill = [&](int first, int end) {
      return SharedMattingTask{first, end, &ctx, ZOLVIC_OK};
    };
    const auto alone = [&] {
      for (int i = 0; i < count; ++i) each(ctx, i);
      return ZOLVIC_OK;
    };
    return RunBands<SharedMattingTask>(kMattingTasks, count, schedule.tasks, callback, fill, alone,
                                       OwnPool(schedule.pool), CallSite(site.line, name));
  };
  if (step(SampleNone, SampleTaskCallBack, "Sample") != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_NULL_PTR, "Sample fail", CallSite(site.line, "Gathring"));
    PassOn(ZOLVIC_ERR_NULL_PTR, "Gathring fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  step(schedule.gather, GathringTaskCallBack, "Gathring");
  SettleKnown(ctx);
  step(RefineSampleNone, RefineSampleTaskCallBack, "RefineSample");
  step(LocalSmoothNone, LocalSmoothTaskCallBack, "LocalSmooth");
  return ZOLVIC_OK;
}

}  // namespace

int CheckSharedMatting(MatRef image, MatRef trimap, const ZolvicSharedMattingParam& param,
                       MatRef matte, MatRef confidence) {
  const auto fits = [&](MatRef mat, int channels) {
    return HasShape(mat, {param.width, param.height}, channels) && mat.type() == ZOLVIC_MAT_U8;
  };
  if (!fits(image, 3) || !fits(trimap, 1) || !fits(matte, 1) || !fits(confidence, 1)) {
    return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicImage info check fail");
  }
  const bool in_range =
      param.ki >= 0 && param.kc >= 0 && param.kg >= 0 && param.kg <= kMaxDirections;
  return in_range ? ZOLVIC_OK : Fail(ZOLVIC_ERR_NULL_PTR, "input arguments check fail");
}

int SharedMattingNone(ZolvicBokehHandle& /*handle*/, MatRef image, MatRef trimap,
                      const ZolvicSharedMattingParam& param, MatRef matte, MatRef confidence) {
  return RunSharedMatting(image, trimap, param, matte, confidence,
                          {nullptr, 1, false, GathringNone}, CallSite(__LINE__, __func__));
}

int SharedMattingNeon(ZolvicBokehHandle& handle, MatRef image, MatRef trimap,
                      const ZolvicSharedMattingParam& param, MatRef matte, MatRef confidence) {
  if (!handle.pool) std::puts("Sample:single thread");
  return RunSharedMatting(image, trimap, param, matte, confidence,
                          {handle.pool.get(), 2 * handle.stripes(), true, GathringNeonAt},
                          CallSite(__LINE__, __func__));
}

}  // namespace zolvic
