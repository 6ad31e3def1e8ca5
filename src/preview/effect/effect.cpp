// The blur stage's life cycle and its step.

#include "algos/bokeh/none/gather_blur.h"
#include "preview/effect/blur_modes.h"
#include "preview/effect/focus.h"
#include "preview/effect/gather_blur.h"
#include "preview/effect/radius_map.h"

namespace zolvic {
namespace {

// Calls visit(member, size, format) for each image of a group: the common images, whatever the
// mode, or those of the configured mode's group.
enum class Group { kCommon, kMode };
// Must equal the number of images that the common group below lists, 3 + 2 + 1 + 1 + 1. The launch
// compares its count of images made with this to tell which group a failure fell in.
constexpr int kCommonImages = 8;

// Creation and release both walk this list, so an image added here is made and deleted alike. The
// mode's group is picked by blurMode, which must be the same at close as at launch, or the release
// would visit another mode's members. The visitor receives the member itself by reference and can
// set the pointer.
template <typename Visit>
void ForEachImage(stBokehPreview& ctx, Group group, Visit visit) {
  // The division truncates: 1080 lines with a D1 of 4 give 270, and the members at 2 * D1 get 135.
  const auto each = [&](std::initializer_list<ZolvicImg**> members, int divisor,
                        ZolvicImgFormat format = {ZOLVIC_IMG_GRAY}) {
    // A divisor below 1 gives no size: the launch refuses it, and the release only deletes.
    const ZolvicSize size =
        divisor > 0 ? ZolvicSize{ctx.width / divisor, ctx.height / divisor} : ZolvicSize{};
    for (ZolvicImg** img : members) visit(*img, size, format);
  };
  if (group == Group::kCommon) {
    each({&ctx.inY, &ctx.yWork, &ctx.mapFull}, 1);
    each({&ctx.inU, &ctx.inV}, 2);
    each({&ctx.depth}, ctx.D2);
    each({&ctx.guideY}, ctx.D1);
    each({&ctx.mapD2}, ctx.D2);
  } else if (ctx.blurMode == kClassBlur) {
    stBokehMode3& m = ctx.mode3;
    each({&m.smallY}, ctx.D1);
    each({&m.classG}, 2);
    each({&m.weightLight, &m.weightStrong}, 1);
    each({&m.blurG}, ctx.D1);
    each({&m.blendLight, &m.lightFull, &m.strongFull}, 1);
  } else if (ctx.blurMode == kGatherBlur) {
    stBokehMode2& m = ctx.mode2;
    each({&m.radiusG, &m.gatherOut}, ctx.D1);
    each({&m.weightG16}, ctx.D1, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U16});
    each({&m.weightFull}, 1);
    each({&m.weightG, &m.ySmall}, ctx.D1);
    each({&m.uSmall, &m.vSmall, &m.uBlur, &m.vBlur}, 2 * ctx.D1);
    each({&m.radiusGc}, 2 * ctx.D1, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U8});
  } else if (ctx.blurMode == kBoxBlur) {
    stBokehMode1& m = ctx.mode1;
    each({&m.radiusG, &m.boxG, &m.weightG, &m.ySmall}, ctx.D1);
    each({&m.weightFull}, 1);
    each({&m.uSmall, &m.vSmall, &m.uBlur, &m.vBlur}, 2 * ctx.D1);
    each({&m.radiusGc}, 2 * ctx.D1, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U8});
  } else {
    stBokehMode0& m = ctx.mode0;
    each({&m.blurFull}, 1);
    // A table with one entry for each of the 256 depth values, so its size does not follow that of
    // the picture.
    visit(m.focusLut, ZolvicSize{256, 1}, ZolvicImgFormat{ZOLVIC_IMG_GRAY});
    each({&m.invWeight, &m.weightG, &m.maskedY, &m.invWeightBlur, &m.maskedYBlur, &m.blurG},
         ctx.D1);
  }
}

// The output's pointers are tested before its size is read, so a null output counts as a mismatch.
bool Matches(const ZolvicImg* out, const ZolvicImg* in) {
  return out && out->data[0] && SizeOf(*out) == SizeOf(*in);
}

int PreviewBlurDispatch(stBokehPreview* ctx, ZolvicImg* outY, ZolvicImg* outU, ZolvicImg* outV) {
  switch (ctx->blurMode) {
    case kClassBlur:
      // Mode 3 is handed its own group and not the context, so the largest radius travels in this
      // copy. It is refreshed for each job, as PreviewBlurMode3 scales its chroma weights by 255
      // over it.
      ctx->mode3.radiusMaxCopy = ctx->radiusMax;
      return PreviewBlurMode3(&ctx->mode3, ctx->inY, ctx->mapFull, outY, ctx->inU, ctx->inV, outU,
                              outV);
    case kGatherBlur:
      return QxGatherBlurYUV(ctx, outY, outU, outV);
    case kBoxBlur:
      return QxBoxBlurYUV(ctx, outY, outU, outV);
    // Takes mode 0 and also a value beyond the four, for which ForEachImage's last branch has made
    // mode 0's images.
    default:
      return PreviewBlurMode0(&ctx->mode0, ctx->level, ctx->mapD2, ctx->mapFull, ctx->guideY,
                              ctx->inY, outY, ctx->inU, ctx->inV, outU, outV);
  }
}

}  // namespace
}  // namespace zolvic

using namespace zolvic;

void PreviewVersion_BokehEffect() {
  LOG_INFO(kEffectTag, "veZedavEffect version = %s \n", kEffectVersion);
}

// The parameters must have been read before, since badParams, blurMode, D1 and D2 decide here what
// is made and how large. Width and height are stored first because ForEachImage derives the sizes
// from them.
int PreviewInitWhenLaunch_BokehEffect(stBokehPreview* ctx, int width, int height) {
  if (!ctx) return FailNull();
  ZolvicSetLogLevel(ZOLVIC_LOG_INFO);
  // A divisor of 0 would divide the sizes by zero; others that leave no pixels fail as images.
  if (ctx->badParams || ctx->D1 == 0 || ctx->D2 == 0) {
    return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag, "Json params error!\n");
  }
  ctx->width = width;
  ctx->height = height;

  // The images in their order, the common ones first; the first that cannot be made ends it.
  int made = 0;
  bool complete = true;
  // After the first failure this does nothing, so `made` stops at the number of images before it
  // and later members keep the value they came with. The release deletes whatever is not null, so
  // the image pointers must be null when the launch begins.
  const auto create = [&](ZolvicImg*& img, ZolvicSize size, ZolvicImgFormat format) {
    if (complete) img = CreateAlignedImg(size, format);
    complete = complete && img;
    made += complete ? 1 : 0;
  };
  ForEachImage(*ctx, Group::kCommon, create);
  // Mode 2's disc table comes before its own images.
  if (complete && ctx->blurMode == kGatherBlur) {
    if (ctx->accel) {
      FillGatherBlurTable(ctx->gatherTable);
    } else {
      FillDiscTable(ctx->discTable);
    }
  }
  ForEachImage(*ctx, Group::kMode, create);
  if (complete) return ZOLVIC_OK;
  // The images made are released at once: the pipeline goes on with the stage, whose job then
  // refuses to run without them.
  PreviewDestoryWhenClose_BokehEffect(ctx);
  // With all 8 common images made, the failure lies in the mode's group. In mode 1 a count of 10
  // means that radiusG and boxG were made and weightG was not. The three returns differ in their
  // message alone.
  if (made >= kCommonImages && ctx->blurMode == kBoxBlur) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag,
                      "ZolvicCreateImg fail in line%d of file%s. \n");
  }
  if (made >= kCommonImages && ctx->blurMode == kGatherBlur) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag,
                      "ZolvicCreateImg fail in line%d of file%s.\n");
  }
  return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag, "ZolvicCreateImg fail in line%d of %s.\n");
}

void PreviewInitEachPic_BokehEffect(stBokehPreview*) {}

int PreviewBokehEffect(stBokehPreview* ctx, ZolvicPoint focus, int level, ZolvicImg* outY,
                       char* /*dumpPath*/, bool run, ZolvicImg* outU, ZolvicImg* outV) {
  if (!ctx || !ctx->inY) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag, "NULL_PTR at Line %d of %s ! \n");
  }
  if (!run && level != kLevelWithoutBlur) return ZOLVIC_OK;
  // Checked ahead of both paths below, as the plain copy and the blurs alike write planes of the
  // input's size.
  if (!Matches(outY, ctx->inY) || !Matches(outU, ctx->inU) || !Matches(outV, ctx->inV)) {
    return STAGE_FAIL(ZOLVIC_ERR_IO, kEffectTag, "InputPtr error in Line%d of file%s. \n");
  }
  if (level == kLevelWithoutBlur) {
    CopyFirstPlane(*ctx->inY, *outY);
    CopyFirstPlane(*ctx->inU, *outU);
    CopyFirstPlane(*ctx->inV, *outV);
    return ZOLVIC_OK;
  }

  // The level turns unsigned in this call, so a negative one becomes a huge number and fails the
  // same test as one above 24.
  ZOLVIC_TRY(QxPreviewBlurParamInit(ctx, &focus, level));
  ZOLVIC_TRY(QxPreviewSetBlurLevel(ctx, level));
  // Mode 0 computes its weights anew for each job, in this order: the range needs the focus
  // distance, and the mask needs the range.
  if (ctx->blurMode == kMaskBlur) {
    ZOLVIC_TRY(QxPreviewCalFocusDist(ctx));
    ZOLVIC_TRY(QxPreviewCalFocusRange(ctx));
    ZOLVIC_TRY(QxPreviewCalFocusMask(ctx));
  } else if (ctx->depthChanged) {
    EFFECT_TRY(DofSegmentation(ctx, ctx->depth), "DofSegmentation fail at line%d of %s.\n");
    EFFECT_TRY(CalcRadiusMap(ctx, ctx->depth), "CalcRadiusMap fail at line %d of %s.\n");
  }
  return PreviewBlurDispatch(ctx, outY, outU, outV);
}

void PreviewDestoryEachPic_BokehEffect(stBokehPreview*) {}

// Also cleans up after a launch that stopped halfway, which is why each pointer is tested before
// it is deleted.
int PreviewDestoryWhenClose_BokehEffect(stBokehPreview* ctx) {
  if (!ctx) return ZOLVIC_OK;
  const auto release = [](ZolvicImg*& img, ZolvicSize, ZolvicImgFormat) {
    if (img) ZolvicDeleteImg(&img);
  };
  ForEachImage(*ctx, Group::kMode, release);
  ForEachImage(*ctx, Group::kCommon, release);
  return ZOLVIC_OK;
}
