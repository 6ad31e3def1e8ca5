/*
 * Runs a fixed chain of mat operations in which each step writes what a later one reads: split by
 * the mask, two blurs, division and fusion, upscaling, final blend. The caller supplies every mat
 * between the steps. The first failure ends the chain, so later mats are then not written by it.
 */
#include "algos/bokeh/none/masked_blur.h"

#include "basic/filter/filter.h"
#include "basic/mat/core/operands.h"
#include "basic/resize/resize.h"
#include "basic/video_bokeh/video_bokeh.h"

namespace zolvic {
namespace {

// A failed step is reported with -1, and the operation fails with -5.
int Step(int status, const char* failure, CallSite site) {
  // The step's own status goes no further than this test.
  if (status == ZOLVIC_OK) return ZOLVIC_OK;
  PassOn(ZOLVIC_ERR_UNKNOWN, failure, site);
  return ZOLVIC_ERR_BAD_ARG;
}

}  // namespace

int PreviewBlurWithMaskNone(ZolvicBokehHandle* /*handle*/, ZolvicMat* mask, ZolvicMat* image,
                            ZolvicMat* background_weight, ZolvicMat* background,
                            ZolvicMat* blurred_weight, ZolvicMat* blurred_background,
                            ZolvicMat* full_image, ZolvicMat* composite, ZolvicMat* composite_up,
                            ZolvicMat* blend_mask, ZolvicMat* dst, uint32_t ksize, float sigma) {
  const CallSite site(__LINE__, __func__);
  // The handle is left out of the test because nothing here uses it.
  if (AnyNull(mask, image, background_weight, background, blurred_weight, blurred_background,
              full_image, composite, composite_up, blend_mask, dst)) {
    return FailNull(site);
  }
  ZOLVIC_TRY(
      CheckImageKind({mask, image, background_weight, background, blurred_weight,
                      blurred_background, full_image, composite, composite_up, blend_mask, dst},
                     site));

  ZOLVIC_TRY(Step(ZolvicVideoBokehMaskBinar(mask, image, background_weight, background),
                  "ZolvicVideoBokehMaskBinarImpl failed", site));
  // The blur's failure is reported without a text of its own.
  float border_value[4] = {};
  // Weight and background must get the same kernel and border, or dividing one by the other would
  // not cancel the share of the kernel that fell on the person: colour 100 under half the kernel
  // blurs to 50, and 50 / 0.5 is 100 again. A size too large for an int is capped instead of
  // turning negative.
  const auto blur = [&](const ZolvicMat* src, ZolvicMat* blurred) {
    return Step(ZolvicGaussianBlur(src, blurred, Saturate<int>(ksize), sigma, sigma,
                                   ZOLVIC_BORDER_REPLICATE, border_value),
                "", site);
  };
  ZOLVIC_TRY(blur(background_weight, blurred_weight));
  ZOLVIC_TRY(blur(background, blurred_background));
  ZOLVIC_TRY(Step(ZolvicVideoBokehDivideAndImgFusion(blurred_background, blurred_weight, image,
                                                     mask, composite),
                  "ZolvicVideoBokehDivideAndImgFusionImpl failed", site));
  // The blend takes the composite together with the full image, so the upscaling has to come
  // first.
  ZOLVIC_TRY(Step(ZolvicResize(composite, composite_up, ZOLVIC_RESIZE_BILINEAR),
                  "ZolvicResizeImpl failed", site));
  return Step(ZolvicVideoBokehImgFusion(composite_up, full_image, blend_mask, dst),
              "ZolvicVideoBokehImgFusionImpl failed", site);
}

}  // namespace zolvic
