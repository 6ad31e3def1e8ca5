// The depth stage's life cycle: the images that it owns from launch to close.

#include "preview/depth/bilateral_grid.h"
#include "preview/depth/depth_common.h"

namespace zolvic {
namespace {

constexpr int kTextureThreshold = 10;

bool CreateAligned(ZolvicImg*& img, ZolvicSize size) {
  img = CreateAlignedImg(size);
  return img != nullptr;
}

bool CreateStereoImages(stPreviewDepth& ctx) {
  const ZolvicSize size = {ctx.d1Width, ctx.d1Height};
  const ZolvicSize rotated = ctx.orientation / 90 % 2 != 0 ? ZolvicSize{size.h, size.w} : size;
  for (ZolvicImg** img : {&ctx.mainD1, &ctx.auxD1, &ctx.dispD1}) {
    if (!CreateAligned(*img, size)) return false;
  }
  stDepthStereoBlock& stereo = ctx.stereo;
  for (ZolvicImg** img :
       {&ctx.mainRot, &ctx.auxRot, &stereo.bmWorkA, &stereo.bmWorkB, &stereo.dispRot}) {
    if (!CreateAligned(*img, rotated)) return false;
  }
  ctx.confD1 = CreateAlignedImg(size, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_S16});
  return ctx.confD1 != nullptr;
}

bool CreateRefineImages(stPreviewDepth& ctx, ZolvicSize size) {
  if (ctx.D1 == ctx.D2) {
    ctx.mainD2 = ctx.mainD1;
    ctx.refined = ctx.dispD1;
    ctx.conf = ctx.confD1;
  } else {
    ctx.conf = CreateNumericImg(size, ZOLVIC_MAT_S16);
    if (!ctx.conf || !CreateAligned(ctx.mainD2, size) || !CreateAligned(ctx.refined, size)) {
      return false;
    }
  }

  ctx.mainD2Ref = ctx.mainD2;
  stMaskTagParams& tagging = ctx.stereo.tagParams;
  tagging.tag = CreateGrayImg(size);
  if (!tagging.tag || !CreateAligned(ctx.mask, size)) return false;
  tagging.maskRef = ctx.mask;

  for (ZolvicImg*& img : ctx.ring) {
    if (ctx.blendOn && !CreateAligned(img, size)) return false;
  }
  return true;
}

}  // namespace
}  // namespace zolvic

using namespace zolvic;

void PreviewVersion_StereoDepth() {
  LOG_INFO(kDepthTag, "qxStereoDepth version = %s \n", kDepthVersion);
}

int PreviewInitWhenLaunch_StereoDepth(stPreviewDepth* ctx, int mainWidth, int mainHeight) {
  if (!ctx) return FailNull();
  ZolvicSetLogLevel(ZOLVIC_LOG_INFO);
  if (ctx->badParams) return ZOLVIC_ERR_UNKNOWN;
  if (ctx->D1 < 1 || ctx->D2 < 1) {
    return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kDepthTag, "a divisor is below 1\n");
  }

  const ZolvicSize refine_size = {mainWidth / ctx->D2, mainHeight / ctx->D2};
  if (!CreateStereoImages(*ctx) || !CreateRefineImages(*ctx, refine_size)) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kDepthTag, "ZolvicCreateImg fail in line%d of %s.\n");
  }
  if (CellCount(refine_size.w, ctx->solve.shiftX) > kMaxCellsAcross) {
    return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kDepthTag,
                    "parameter StructC.paramSX makes the grid over %d cells wide\n",
                    kMaxCellsAcross);
  }

  ctx->stereo.preFilterType = 1;
  ctx->stereo.textureThreshold = kTextureThreshold;
  ctx->stereo.handle = ctx->bokehHandle;
  ctx->ringCount = 0;
  ctx->ringFull = 0;
  return ZOLVIC_OK;
}

void PreviewInitEachPic_StereoDepth(stPreviewDepth*, ZolvicImg*, ZolvicImg*, bool, bool) {}

void PreviewDestoryEachPic_StereoDepth(stPreviewDepth*, bool, bool) {}

void PreviewDestoryWhenClose_StereoDepth(stPreviewDepth* ctx) {
  if (!ctx) return;
  stDepthStereoBlock& stereo = ctx->stereo;
  stereo.tagParams.maskRef = ctx->solve.guide = ctx->mainD2Ref = nullptr;
  if (ctx->D1 == ctx->D2) ctx->mainD2 = ctx->refined = ctx->conf = nullptr;

  for (ZolvicImg** img :
       {&ctx->mainD1, &ctx->auxD1, &ctx->mainRot, &ctx->auxRot, &stereo.bmWorkA, &stereo.bmWorkB,
        &stereo.dispRot, &ctx->dispD1, &ctx->confD1, &ctx->mainD2, &ctx->refined, &ctx->conf,
        &stereo.tagParams.tag, &ctx->mask, &ctx->ring[0], &ctx->ring[1], &ctx->ring[2]}) {
    if (*img) ZolvicDeleteImg(img);
  }
}
