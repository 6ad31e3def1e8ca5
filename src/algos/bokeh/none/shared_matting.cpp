#include "algos/bokeh/none/shared_matting.h"

#include "algos/bokeh/none/matting_steps.h"
#include "algos/bokeh/none/matting_tasks.h"
#include "basic/mat/core/operands.h"
#include "basic/utils/bands.h"
#include "basic/utils/log.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

using namespace matting;

// The portable steps, on the calling thread; a failed step is reported by its text.
int RunPortableSteps(const MattingCall& ctx, CallSite site) {
  const struct {
    int (*step)(const MattingCall& ctx);
    const char* failure;
  } steps[] = {{GathringNone, "Gathring fail"},
               {RefineSampleNone, "RefineSample fail"},
               {LocalSmoothNone, "LocalSmooth fail"}};
  for (const auto& s : steps) {
    if (s.step(ctx) == ZOLVIC_OK) continue;
    PassOn(ZOLVIC_ERR_NULL_PTR, s.failure, site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  return ZOLVIC_OK;
}

// The NEON target's steps, on its schedule.
int RunNeonSteps(const MattingSchedule& schedule, const MattingCall& ctx, CallSite site) {
  if (Gathring(schedule, ctx) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_NULL_PTR, "Gathring fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  RefineSample(schedule, ctx);
  LocalSmooth(schedule, ctx);
  return ZOLVIC_OK;
}

// With a schedule, the NEON target's steps; without, the portable ones.
int RunSharedMatting(MatRef image, MatRef trimap, ZolvicSharedMattingCtx& record, MatRef matte,
                     MatRef confidence, const MattingSchedule* schedule, CallSite site) {
  // The working copy of the trimap, which the expansion labels and the gathering gives alphas.
  const MatPtr labels(ZolvicCloneMat(&trimap, 1));
  if (!labels) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCloneMat error", site);
  const ZolvicSharedMattingParam param = ParamOf(record);
  ZOLVIC_TRY(CheckSharedMatting(image, *labels, param, matte, confidence, site));
  if (image.empty()) return ZOLVIC_OK;
  const auto [w, h] = image.size();
  const size_t pixels = static_cast<size_t>(w) * h;
  const int shape[] = {1, h, w};
  const MatPtr index(ZolvicCreateMat(3, shape, ZOLVIC_MAT_S32, nullptr, ZOLVIC_LAYOUT_CH_LAST));
  const MatPtr trust(ZolvicCreateMat(3, shape, ZOLVIC_MAT_F32, nullptr, ZOLVIC_LAYOUT_CH_LAST));
  const bool listed = index && trust && Guarded([&] {
                                          record.unknown.resize(pixels);
                                          record.ftuples.resize(pixels + 1);
                                          return ZOLVIC_OK;
                                        }) == ZOLVIC_OK;
  if (!listed) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail", site);
  const MatPtr delta(ZolvicCreateMat(3, shape, ZOLVIC_MAT_U8, nullptr, ZOLVIC_LAYOUT_CH_LAST));
  if (!delta) {
    if (!schedule) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail for delta_image", site);
    LOG_ERROR(kBokehTag, "[%s %d] ZolvicCreateMat fail for delta_image...\n", site.func, site.line);
    PassOn(ZOLVIC_ERR_NULL_PTR, "ExpandKnown fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }

  // Among pairs of cost 0 the NEON target keeps the last.
  MattingCall ctx{param, schedule != nullptr, ColorImage(image), PlaneOf<uint8_t>(matte),
                  PlaneOf<uint8_t>(confidence)};
  ctx.labels = PlaneOf<uint8_t>(*labels);
  ctx.index = PlaneOf<int>(*index);
  ctx.estimates = TightPlane(record.ftuples.data(), w, h);
  ctx.delta = PlaneOf<uint8_t>(*delta);
  ctx.trust = PlaneOf<float>(*trust);
  ctx.unknown = record.unknown.data();
  ctx.record = &record;
  const auto expand = schedule ? ExpandKnown : ExpandKnownNone;
  if (expand(ctx.image, PlaneOf<const uint8_t>(trimap), ctx) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_NULL_PTR, "ExpandKnown fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  const auto candidates = AllocateArray<Candidates>(std::max(ctx.unknown_count, 1));
  if (!candidates) return Fail(ZOLVIC_ERR_UNKNOWN, "Gathring fail", site);
  ctx.candidates = candidates.get();
  ZOLVIC_TRY(schedule ? RunNeonSteps(*schedule, ctx, site) : RunPortableSteps(ctx, site));
  // Known pixels are certain; the others as sure as the steps found them.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t label = ctx.labels.row(y)[x];
      ctx.confidence.row(y)[x] =
          IsKnown(label) ? 255 : Saturate<uint8_t>(255 * ctx.trust.row(y)[x]);
    }
  }
  record.unknown.clear();
  record.tuples.clear();
  record.ftuples.clear();
  return ZOLVIC_OK;
}

}  // namespace

int CheckSharedMatting(MatRef image, MatRef trimap, const ZolvicSharedMattingParam& param,
                       MatRef matte, MatRef confidence, CallSite site) {
  const auto fits = [&](MatRef mat, int channels) {
    return HasShape(mat, {param.width, param.height}, channels) && mat.type() == ZOLVIC_MAT_U8;
  };
  if (!fits(image, 3) || !fits(trimap, 1) || !fits(matte, 1) || !fits(confidence, 1)) {
    return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicImage info check fail", site);
  }
  const bool in_range =
      param.ki >= 0 && param.kc >= 0 && param.kg >= 0 && param.kg <= kMaxDirections;
  return in_range ? ZOLVIC_OK : Fail(ZOLVIC_ERR_NULL_PTR, "input arguments check fail", site);
}

int SharedMattingNone(ZolvicBokehHandle& /*handle*/, MatRef image, MatRef trimap,
                      ZolvicSharedMattingCtx& ctx, MatRef matte, MatRef confidence) {
  return RunSharedMatting(image, trimap, ctx, matte, confidence, nullptr,
                          CallSite(__LINE__, __func__));
}

int SharedMattingNeon(ZolvicBokehHandle& handle, MatRef image, MatRef trimap,
                      ZolvicSharedMattingCtx& ctx, MatRef matte, MatRef confidence) {
  const MattingSchedule schedule = {handle.pool.get(), 2 * handle.stripes(), handle.token};
  return RunSharedMatting(image, trimap, ctx, matte, confidence, &schedule,
                          CallSite(__LINE__, __func__));
}

}  // namespace zolvic
