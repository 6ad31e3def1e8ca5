/*
 * Small steps around the depth stage's state, which work directly on the images and parameters
 * they are given. The longest, SpRefineMaskFilling, turns the person's tags into a mask, may let
 * the tags replace the map, and then runs two fills that share the mask and the confidence.
 */
#include "preview/depth/toolbox/refine_spares.h"

#include "basic/filter/filter.h"
#include "preview/depth/mask_fill.h"
#include "preview/depth/toolbox/disparity_ops.h"

namespace zolvic {

std::string DepthVersionRecord() { return kDepthVersion; }

void CountDispD1(stPreviewDepth* ctx) {
  const Histogram counts = CountValues(PlaneOf(*ctx->dispD1));
  uint32_t* const kept = ctx->stereo.dispHist;
  std::copy(counts.begin(), counts.end(), kept);
  kept[0] = 0;
}

void PrepareGuide(stDepthSolveParams& solve, ZolvicImg* image) {
  if (solve.guideMedian == 1) {
    // A clone that cannot be made, or a median that fails, has reported itself; the guide then
    // stays unfiltered.
    const ImgPtr unfiltered(ZolvicCloneImg(image));
    // The median reads the clone and writes into `image`, so the caller's own pixels change, and
    // the guide is that same image rather than a copy.
    ZolvicMedianFilter(unfiltered.get(), image, 3);
  }
  solve.guide = image;
}

int CheckImgFormat(const ZolvicImg* img) {
  return img && img->format != 0 ? ZOLVIC_OK : ZOLVIC_ERR_BAD_ARG;
}

int MaskTagWhenFilling(const ZolvicImg* mask, stMaskTagParams params) {
  return params.fillOn ? MaskTag(mask, params) : ZOLVIC_OK;
}

int SpRefineMaskFilling(stPreviewDepth* ctx, int least_range, int mode) {
  if (!ctx || !ctx->refined || !ctx->conf || !ctx->stereo.tagParams.tag) return FailNull();
  constexpr int kTagFallBack = 10000;
  EngineImg<> fill_mask(SizeOf(*ctx->refined));
  if (!fill_mask) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kDepthTag, "Create Image fail in line%d of %s.\n");
  }
  const PlaneView<const uint8_t> tags = PlaneOf(*ctx->stereo.tagParams.tag);
  ForEachPixel([](uint8_t& fill, uint8_t tag) { fill = tag == kTagPerson ? 255 : 0; },
               fill_mask.plane(), tags);
  // This comes before the fills because they work on the map it leaves.
  if (mode == kTagFallBack) {
    FallBackOnTags(PlaneOf(*ctx->refined), tags, least_range, PlaneOf<int16_t>(*ctx->conf));
  }
  FillHolesWithMean(ctx->refined, fill_mask.get(), ctx->conf);
  // The plane works on the map after the mean has been filled in, so it reaches only the holes
  // still open.
  FillHolesWithPlane(PlaneOf(*ctx->refined), fill_mask.plane(), PlaneOf<int16_t>(*ctx->conf));
  return ZOLVIC_OK;
}

}  // namespace zolvic
