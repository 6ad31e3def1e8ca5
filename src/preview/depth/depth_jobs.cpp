// The stereo job and the refine job, as lists of their steps.

#include "basic/filter/filter.h"
#include "basic/mat/rotation.h"
#include "basic/resize/resize.h"
#include "preview/depth/bilateral_solver.h"
#include "preview/depth/brightness.h"
#include "preview/depth/depth_common.h"
#include "preview/depth/disparity_checks.h"
#include "preview/depth/mask_fill.h"
#include "preview/depth/smoothing.h"
#include "preview/depth/stereo_bm.h"
#include "preview/helpers/step_log.h"
#include "zolvic/rectify.h"

namespace zolvic {
namespace {

constexpr uint32_t kSmoothSigma = 12;
constexpr uint32_t kSmoothMedian = 5;

// The stereo job goes on whatever the rotation returns: a turn that fails leaves `dst` as it was.
void Rotate(const ZolvicImg* src, ZolvicImg* dst, int degrees) {
  // A full turn counts as none: orientation 0 comes back from stereo as 360 - 0 = 360 and is
  // copied.
  if (degrees % 360 == 0) {
    CopyPlane(PlaneOf(*src), PlaneOf(*dst));
  } else {
    ZolvicRotation(src, dst, degrees);
  }
}

// Brings the disparity back to the upright frame first, because the inverse map, the cleaning and
// the check work on the context's upright images. The returned status is that of the check, which
// can also set `recalc`.
int PreviewDepthPostStereo(stPreviewDepth* ctx, bool& recalc) {
  Rotate(ctx->stereo.dispRot, ctx->dispD1, 360 - ctx->orientation);
  if (!ctx->invMapStill) {
    PreviewAddDistortionInvAfterGetDepth(ctx->dispD1, ctx->invMapXY, ctx->invMapFrac,
                                         ctx->undisMode);
  }
  PreviewDispHistClean(ctx);
  return PreviewSpDispCheck(ctx, recalc);
}

// Each step that fails has reported itself; the steps after it run on what the images hold.
void PreviewDepthRefinePrep(stPreviewDepth* ctx) {
  if (ctx->solve.guideMedian == 1) {
    // The filter needs a source apart from its destination, so it reads a copy that is freed at
    // the end of this block.
    const ImgPtr unfiltered(ZolvicCloneImg(ctx->mainD2));
    ZolvicMedianFilter(unfiltered.get(), ctx->mainD2, 3);
  }
  ctx->solve.guide = ctx->mainD2;
  // Nearest keeps disparities from both sides of an edge unmixed: 10 beside 50 never yields 30.
  // With equal divisors `refined` already is `dispD1`.
  if (ctx->D1 != ctx->D2) ZolvicResize(ctx->dispD1, ctx->refined, ZOLVIC_RESIZE_NEAREST);
  PreviewDepthConfidence(ctx);
  MaskTag(ctx->mask, ctx->stereo.tagParams);
  PreviewSpDispMskFill(ctx);
}

void RunRefineJob(stPreviewDepth* ctx) {
  // The tag image outlives the job, so the tags of the previous one would otherwise still be in
  // it.
  FillPlane(PlaneOf(*ctx->stereo.tagParams.tag), kTagBackground);
  PreviewDepthRefinePrep(ctx);
  PreviewDepthSolve(ctx, nullptr);
  PreviewDepthSmooth(ctx, ctx->refined, kSmoothSigma, kSmoothSigma, kSmoothMedian);
  // Runs last, on the smoothed result; the ring images exist only with `blendOn`.
  if (ctx->blendOn) PreviewDepthTemporalBlend(ctx);
}

}  // namespace

int PreviewDepthSolve(stPreviewDepth* ctx, char* /*dumpPath*/) {
  BilateralGridSolve(nullptr, ctx);
  return ZOLVIC_OK;
}

}  // namespace zolvic

int PreviewDepth(stPreviewDepth* ctx, char* /*dumpPath*/, bool doStereo, bool doRefine, bool run,
                 bool& recalcHomography) {
  using namespace zolvic;
  // Comes before the null checks, so a call with `run` false succeeds whatever the pointers are.
  if (!run) return ZOLVIC_OK;
  // Launch makes `mask` after all the other images but the ring, so a null one shows a launch that
  // did not get that far.
  if (!ctx || !ctx->mask) return FailNull();

  int status = ZOLVIC_OK;
  if (doStereo) {
    // Has to precede the rotation, which copies the corrected pixels into `auxRot`.
    MatchAuxBrightness(ctx->mainD1, ctx->auxD1);
    Rotate(ctx->mainD1, ctx->mainRot, ctx->orientation);
    Rotate(ctx->auxD1, ctx->auxRot, ctx->orientation);
    if (ctx->baseline == 0) {
      LOG_ERROR_HERE(kDepthTag, "Baseline == 0 Error!!\n");
    } else if (ctx->baseline > 0) {
      PreviewStereoBMRun(ctx->stereo, ctx->auxRot, ctx->mainRot, ctx->accel);
    } else {
      PreviewStereoBMRun(ctx->stereo, ctx->mainRot, ctx->auxRot, ctx->accel);
    }
    status = PreviewDepthPostStereo(ctx, recalcHomography);
    // Leaves before the refine job, so `refined` is not rebuilt from a disparity that failed the
    // check.
    if (recalcHomography) return LOG_FAIL(status, kDepthTag, "Recalculate homograph here.\n");
  }
  // Can run without a stereo job in the same call; it then starts from the disparity that `dispD1`
  // still holds.
  if (doRefine) RunRefineJob(ctx);
  return status;
}
