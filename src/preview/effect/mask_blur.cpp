// Mode 0: one Gaussian for each level, blended by the focus weights.

#include "basic/video_bokeh/video_bokeh.h"
#include "preview/effect/blur_modes.h"

namespace zolvic {

// A normalised convolution, so that what is in focus does not bleed into its surroundings.
// Each failure is -1.
int QxPreviewBlurWithMask(stBokehMode0* group, ZolvicImg* guideY) {
  const stBokehMode0& m = *group;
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

int QxGaussianBlurUV(const ZolvicImg* inU, const ZolvicImg* inV, int ksize, float sigma,
                     ZolvicImg* outU, ZolvicImg* outV) {
  // Passed on: the last job's U would pass for this one's.
  ZOLVIC_TRY(Gaussian(inU, outU, ksize, sigma));
  return Gaussian(inV, outV, ksize, sigma);
}

int PreviewBlurMode0(stBokehMode0* group, int /*level*/, ZolvicImg* mapD2, ZolvicImg* mapFull,
                     ZolvicImg* guideY, ZolvicImg* inY, ZolvicImg* outY, ZolvicImg* inU,
                     ZolvicImg* inV, ZolvicImg* outU, ZolvicImg* outV) {
  const stBokehMode0& m = *group;
  // Passed on: blurred by the last job's weights, the frame would mix two jobs.
  ZOLVIC_TRY(Rescale(mapD2, m.weightG));
  ZOLVIC_TRY(QxPreviewBlurWithMask(group, guideY));
  // The enlarged blur is kept in blurFull and blended as it is made, where one pass covers it.
  // That pass is passed on: the frame would show the last job's blur.
  if (CoversFusionOfEnlarged(inY, m.blurG, mapFull, m.blurFull, outY)) {
    ZOLVIC_TRY(ZolvicVideoBokehFusionOfEnlarged(inY, m.blurG, mapFull, m.blurFull, outY));
  } else {
    Rescale(m.blurG, m.blurFull);
    ZolvicVideoBokehImgFusion(inY, m.blurFull, mapFull, outY);
  }
  return QxGaussianBlurUV(inU, inV, m.ksize, m.sigma, outU, outV);
}

}  // namespace zolvic
