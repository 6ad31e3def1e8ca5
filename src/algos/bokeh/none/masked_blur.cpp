#include "algos/bokeh/none/masked_blur.h"

#include "basic/filter/filter.h"
#include "basic/mat/core/operands.h"
#include "basic/resize/resize.h"
#include "basic/video_bokeh/video_bokeh.h"

namespace zolvic {
namespace {

int Step(int status, const char* failure, CallSite site) {
  if (status == ZOLVIC_OK) return ZOLVIC_OK;
  PassOn(ZOLVIC_ERR_UNKNOWN, failure, site);
  return ZOLVIC_ERR_BAD_ARG;
}

}  // namespace

int BlurWithMask(const PreviewBlurOperands& operands, uint32_t ksize, float sigma, CallSite site) {
  PreviewBlurOperands o = operands;  // The operators take their outputs as writable headers.
  ZOLVIC_TRY(CheckImageKind(
      {&o.mask, &o.image, &o.background_weight, &o.background, &o.blurred_weight,
       &o.blurred_background, &o.full_image, &o.composite, &o.composite_up, &o.blend_mask, &o.dst},
      site));
  // The blur's failure is reported without a text of its own.
  const auto blur = [&](const ZolvicMat& src, ZolvicMat& dst) {
    return Step(ZolvicGaussianBlur(&src, &dst, Saturate<int>(ksize), sigma, sigma,
                                   ZOLVIC_BORDER_REPLICATE, {}),
                "", site);
  };
  ZOLVIC_TRY(Step(ZolvicVideoBokehMaskBinar(&o.mask, &o.image, &o.background_weight, &o.background),
                  "ZolvicVideoBokehMaskBinarImpl failed", site));
  ZOLVIC_TRY(blur(o.background_weight, o.blurred_weight));
  ZOLVIC_TRY(blur(o.background, o.blurred_background));
  ZOLVIC_TRY(Step(ZolvicVideoBokehDivideAndImgFusion(&o.blurred_background, &o.blurred_weight,
                                                     &o.image, &o.mask, &o.composite),
                  "ZolvicVideoBokehDivideAndImgFusionImpl failed", site));
  ZOLVIC_TRY(Step(ZolvicResize(&o.composite, &o.composite_up, ZOLVIC_RESIZE_BILINEAR),
                  "ZolvicResizeImpl failed", site));
  return Step(ZolvicVideoBokehImgFusion(&o.composite_up, &o.full_image, &o.blend_mask, &o.dst),
              "ZolvicVideoBokehImgFusionImpl failed", site);
}

}  // namespace zolvic
