// Mode 0: one Gaussian for each level, blended by the focus weights.

#include "basic/video_bokeh/video_bokeh.h"
#include "preview/effect/blur_modes.h"

namespace zolvic {
namespace {

// A normalised convolution, so that what is in focus does not bleed into its surroundings.
// Each failure is -1.
int QxPreviewBlurWithMask(const stBokehMode0& m, const ZolvicImg* guideY) {
  if (ZolvicVideoBokehMaskBinar(m.weightG, guideY, m.invWeight, m.maskedY) != ZOLVIC_OK) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag,
                      "ZolvicVideoBokehMaskBinar fail in line%d of %s.\n");
  }
  // A failure of either blur is logged, so that no refusal goes unseen.
  for (const auto& [src, dst] :
       {std::pair(m.invWeight, m.invWeightBlur), {m.maskedY, m.maskedYBlur}}) {
    if (Gaussian(src, dst, m.ksize, m.sigma) != ZOLVIC_OK) {
      return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag,
                        "ZolvicGaussianBlur fail in line%d of %s.\n");
    }
  }
  if (ZolvicVideoBokehDivideAndImgFusion(m.maskedYBlur, m.invWeightBlur, guideY, m.weightG,
                                         m.blurG) != ZOLVIC_OK) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag,
                      "ZolvicVideoBokehDivideAndImgFusion fail in line%d of %s.\n");
  }
  return ZOLVIC_OK;
}

}  // namespace

int QxGaussianBlurUV(const ZolvicImg* inU, const ZolvicImg* inV, int ksize, float sigma,
                     ZolvicImg* outU, ZolvicImg* outV) {
  ZOLVIC_TRY(Gaussian(inU, outU, ksize, sigma));
  return Gaussian(inV, outV, ksize, sigma);
}

int PreviewBlurMode0(stBokehPreview& ctx, const OutputPlanes& out) {
  const stBokehMode0& m = ctx.mode0;
  ZOLVIC_TRY(Rescale(ctx.mapD2, m.weightG));
  ZOLVIC_TRY(QxPreviewBlurWithMask(m, ctx.guideY));
  // The enlarged blur is kept in blurFull and blended as it is made, where one pass covers it.
  if (CoversFusionOfEnlarged(ctx.inY, m.blurG, ctx.mapFull, m.blurFull, out.y)) {
    ZOLVIC_TRY(ZolvicVideoBokehFusionOfEnlarged(ctx.inY, m.blurG, ctx.mapFull, m.blurFull, out.y));
  } else {
    ZOLVIC_TRY(Rescale(m.blurG, m.blurFull));
    ZOLVIC_TRY(ZolvicVideoBokehImgFusion(ctx.inY, m.blurFull, ctx.mapFull, out.y));
  }
  return QxGaussianBlurUV(ctx.inU, ctx.inV, m.ksize, m.sigma, out.u, out.v);
}

}  // namespace zolvic
