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

// The confidence of a known pixel, which the GPU's program takes under the same name.
constexpr uint8_t ZOLVIC_BOKEH_SM_GREATEST_CONFIDENCE = 255;

// The matrices of one call, which the steps share.
struct MattingMats {
  const ZolvicMat* image;
  ZolvicMat* labels;  // The trimap's copy.
  ZolvicMat* matte;
  ZolvicMat* delta;
};

// The portable steps, on the calling thread; a failed step is reported by its text.
int RunPortableSteps(ZolvicSharedMattingCtx& record, const MattingMats& m, CallSite site) {
  if (GathringNone(m.image, m.labels, &record, m.matte) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_NULL_PTR, "Gathring fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  if (RefineSampleNone(m.image, m.labels, &record, m.matte, m.delta) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_NULL_PTR, "RefineSample fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  if (LocalSmoothNone(m.image, m.labels, &record, m.delta, m.matte) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_NULL_PTR, "LocalSmooth fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  return ZOLVIC_OK;
}

// The NEON target's steps, on the handle's pool.
int RunNeonSteps(ZolvicBokehHandle& handle, ZolvicSharedMattingCtx& record, const MattingMats& m,
                 CallSite site) {
  if (Gathring(&handle, m.image, m.labels, &record, m.matte) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_NULL_PTR, "Gathring fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  // Their tasks' statuses do not count, but their own checks and lists do.
  if (RefineSample(&handle, m.image, m.labels, &record, m.matte, m.delta) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_NULL_PTR, "RefineSample fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  if (LocalSmooth(&handle, m.image, m.labels, &record, m.delta, m.matte) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_NULL_PTR, "LocalSmooth fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  return ZOLVIC_OK;
}

// With a handle, the NEON target's steps; without, the portable ones.
int RunSharedMatting(MatRef image, MatRef trimap, ZolvicSharedMattingCtx& record, MatRef matte,
                     MatRef confidence, ZolvicBokehHandle* neon, CallSite site) {
  // The working copy of the trimap, which the expansion labels and the gathering gives alphas.
  const MatPtr labels(ZolvicCloneMat(&trimap, 1));
  if (!labels) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCloneMat error", site);
  const ZolvicSharedMattingParam param = ParamOf(record);
  ZOLVIC_TRY(CheckSharedMatting(image, *labels, param, matte, confidence, site));
  const auto [w, h] = image.size();
  const int shape[] = {1, h, w};
  const MatPtr index(ZolvicCreateMat(3, shape, ZOLVIC_MAT_S32, nullptr, ZOLVIC_LAYOUT_CH_LAST));
  // One float a pixel in both; only the NEON target's map is typed as floats, the portable
  // driver's is made like the index map.
  const uint32_t trust_type = neon ? ZOLVIC_MAT_F32 : ZOLVIC_MAT_S32;
  const MatPtr trust(ZolvicCreateMat(3, shape, trust_type, nullptr, ZOLVIC_LAYOUT_CH_LAST));
  if (!index || !trust) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail", site);
  const MatPtr delta(ZolvicCreateMat(3, shape, ZOLVIC_MAT_U8, nullptr, ZOLVIC_LAYOUT_CH_LAST));
  if (!delta) {
    if (!neon) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail for delta_image", site);
    LOG_ERROR(kBokehTag, "[%s %d] ZolvicCreateMat fail for delta_image...\n", site.func, site.line);
    PassOn(ZOLVIC_ERR_NULL_PTR, "ExpandKnown fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  record.index = index.get();
  record.confidence = trust.get();
  // The record's maps are the call's alone.
  struct Forget {
    ~Forget() { record.index = record.confidence = nullptr; }
    ZolvicSharedMattingCtx& record;
  } forget{record};

  const auto expand = neon ? ExpandKnown : ExpandKnownNone;
  if (expand(image, *labels, record) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_NULL_PTR, "ExpandKnown fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  const MattingMats mats = {&image, labels.get(), const_cast<ZolvicMat*>(&matte), delta.get()};
  ZOLVIC_TRY(neon ? RunNeonSteps(*neon, record, mats, site) : RunPortableSteps(record, mats, site));
  // Known pixels are certain; the others as sure as the steps found them.
  const auto copy = PlaneOf<uint8_t>(*labels);
  const auto sure = PlaneOf<float>(*trust);
  const auto out = PlaneOf<uint8_t>(confidence);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t label = copy.row(y)[x];
      out.row(y)[x] = IsKnown(label) ? ZOLVIC_BOKEH_SM_GREATEST_CONFIDENCE
                                     : Saturate<uint8_t>(255 * sure.row(y)[x]);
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
    return HasShape(mat, {param.width, param.height}, channels);
  };
  // The steps read the image as three planes of U8; the other three are read and written a byte a
  // pixel, which any element type holds.
  const bool colors = fits(image, 3) && image.type() == ZOLVIC_MAT_U8;
  if (!colors || !fits(trimap, 1) || !fits(matte, 1) || !fits(confidence, 1)) {
    return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicImage info check fail", site);
  }
  const bool in_range =
      param.ki >= 0 && param.kc >= 0 && param.kg >= 0 && param.kg <= kMaxDirections;
  return in_range ? ZOLVIC_OK : Fail(ZOLVIC_ERR_NULL_PTR, "input arguments check fail", site);
}

int SharedMattingNone(ZolvicBokehHandle* handle, const ZolvicMat* image, const ZolvicMat* trimap,
                      ZolvicSharedMattingCtx* ctx, ZolvicMat* matte, ZolvicMat* confidence) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !image || !trimap || !ctx || !matte || !confidence) return FailNull(site);
  return RunSharedMatting(*image, *trimap, *ctx, *matte, *confidence, nullptr, site);
}

int SharedMattingNeon(ZolvicBokehHandle* handle, const ZolvicMat* image, const ZolvicMat* trimap,
                      ZolvicSharedMattingCtx* ctx, ZolvicMat* matte, ZolvicMat* confidence) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !image || !trimap || !ctx || !matte || !confidence) return FailNull(site);
  return RunSharedMatting(*image, *trimap, *ctx, *matte, *confidence, handle, site);
}

}  // namespace zolvic
