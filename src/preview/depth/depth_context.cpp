// The depth stage's life cycle: the images that it owns from launch to close.

#include "preview/depth/bilateral_grid.h"
#include "preview/depth/depth_common.h"

namespace zolvic {
namespace {

constexpr int kTextureThreshold = 10;

// Stores the result even when it is null, so a failed creation leaves a pointer that the close
// function skips.
bool CreateAligned(ZolvicImg*& img, ZolvicSize size) {
  img = CreateAlignedImg(size);
  return img != nullptr;
}

// In the order that a launch makes them, which stops at the first that fails. With equal divisors
// the refine-resolution images are the depth-resolution ones.
bool CreateImages(stPreviewDepth& ctx, ZolvicSize refine_size) {
  const ZolvicSize size = {ctx.d1Width, ctx.d1Height};
  // An odd number of quarter turns swaps the sides: 270 / 90 = 3 swaps them, 180 / 90 = 2 does
  // not.
  const ZolvicSize rotated = ctx.orientation / 90 % 2 != 0 ? ZolvicSize{size.h, size.w} : size;
  const bool shared = ctx.D1 == ctx.D2;
  stDepthStereoBlock& stereo = ctx.stereo;
  for (ZolvicImg** img : {&ctx.mainD1, &ctx.auxD1}) {
    if (!CreateAligned(*img, size)) return false;
  }
  for (ZolvicImg** img :
       {&ctx.mainRot, &ctx.auxRot, &stereo.bmWorkA, &stereo.bmWorkB, &stereo.dispRot}) {
    if (!CreateAligned(*img, rotated)) return false;
  }
  if (shared) {
    ctx.mainD2 = ctx.mainD1;
  } else if (!CreateAligned(ctx.mainD2, refine_size)) {
    return false;
  }
  ctx.mainD2Ref = ctx.mainD2;
  if (!CreateAligned(ctx.dispD1, size)) return false;
  // The pitch asked for is that of a grey row of the width; the format's two bytes a pixel may
  // make it longer.
  ctx.confD1 = ZolvicCreateImg(size, 1, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_S16}, 0,
                               QxGetStrideAlign(size.w, 7));
  if (!ctx.confD1) return false;

  stMaskTagParams& tagging = stereo.tagParams;
  tagging.tag = CreateGrayImg(refine_size);
  if (!tagging.tag) return false;
  // Here a write to `refined` or `conf` also changes `dispD1` or `confD1`, and each pair must be
  // deleted once only.
  if (shared) {
    ctx.refined = ctx.dispD1;
    ctx.conf = ctx.confD1;
  } else {
    if (!CreateAligned(ctx.refined, refine_size)) return false;
    ctx.conf = CreateNumericImg(refine_size, ZOLVIC_MAT_S16);
    if (!ctx.conf) return false;
  }
  if (!CreateAligned(ctx.mask, refine_size)) return false;
  // Borrowed: `mask` stays the owner, and the close function clears this pointer without deleting
  // through it.
  tagging.maskRef = ctx.mask;

  for (ZolvicImg*& img : ctx.ring) {
    if (ctx.blendOn && !CreateAligned(img, refine_size)) return false;
  }
  return true;
}

}  // namespace
}  // namespace zolvic

using namespace zolvic;

void PreviewVersion_StereoDepth() {
  LOG_INFO(kDepthTag, "qxStereoDepth version = %s \n", kDepthVersion);
}

// Expects the parameters to have been read and the divisors and depth size to be set. A failure
// deletes nothing here: the images made so far stay in the context until
// PreviewDestoryWhenClose_StereoDepth.
int PreviewInitWhenLaunch_StereoDepth(stPreviewDepth* ctx, int mainWidth, int mainHeight) {
  if (!ctx) return FailNull();
  ZolvicSetLogLevel(ZOLVIC_LOG_INFO);
  if (ctx->badParams) return ZOLVIC_ERR_UNKNOWN;
  // Must come before the division by `D2` below.
  if (ctx->D1 < 1 || ctx->D2 < 1) {
    return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kDepthTag, "a divisor is below 1\n");
  }

  const ZolvicSize refine_size = {mainWidth / ctx->D2, mainHeight / ctx->D2};
  if (!CreateImages(*ctx, refine_size)) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kDepthTag, "ZolvicCreateImg fail in line%d of %s.\n");
  }
  // The grid's width depends on the image size, so `shiftX` can be checked only here and not when
  // it is read.
  if (CellCount(refine_size.w, ctx->solve.shiftX) > kMaxCellsAcross) {
    return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kDepthTag,
                    "parameter StructC.paramSX makes the grid over %d cells wide\n",
                    kMaxCellsAcross);
  }

  ctx->stereo.preFilterType = 1;
  ctx->stereo.textureThreshold = kTextureThreshold;
  ctx->stereo.handle = ctx->bokehHandle;
  if (ctx->blendOn) {
    ctx->ringCount = 0;
    ctx->ringFull = 0;
  }
  return ZOLVIC_OK;
}

// Nothing is made or freed per picture, since the images last from launch to close.
void PreviewInitEachPic_StereoDepth(stPreviewDepth*, ZolvicImg*, ZolvicImg*, bool, bool) {}

void PreviewDestoryEachPic_StereoDepth(stPreviewDepth*, bool, bool) {}

// Frees what the launch made, including a launch that stopped halfway. It repeats the launch's
// tests on `D1`, `D2` and `blendOn`, so these must not change in between: divisors that were equal
// and now differ would delete the shared images twice, and a `blendOn` switched off would leave
// the ring allocated.
void PreviewDestoryWhenClose_StereoDepth(stPreviewDepth* ctx) {
  if (!ctx) return;
  stDepthStereoBlock& stereo = ctx->stereo;
  // Aliases are cleared before the loop, which then meets each image under one name.
  stereo.tagParams.maskRef = ctx->solve.guide = ctx->mainD2Ref = nullptr;
  if (ctx->D1 == ctx->D2) ctx->mainD2 = ctx->refined = ctx->conf = nullptr;

  for (ZolvicImg** img :
       {&ctx->mainD1, &ctx->auxD1, &ctx->mainRot, &ctx->auxRot, &stereo.bmWorkA, &stereo.bmWorkB,
        &stereo.dispRot, &ctx->dispD1, &ctx->confD1, &ctx->mainD2, &ctx->refined, &ctx->conf,
        &stereo.tagParams.tag, &ctx->mask}) {
    // Images that a failed launch never reached are skipped, provided that their pointers were
    // null before it.
    if (*img) ZolvicDeleteImg(img);
  }
  for (ZolvicImg*& img : ctx->ring) {
    if (ctx->blendOn && img) ZolvicDeleteImg(&img);
  }
}
