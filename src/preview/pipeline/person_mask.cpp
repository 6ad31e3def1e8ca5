#include "preview/pipeline/person_mask.h"

#include <ai_vision/ai_vision.h>

#include <cmath>
#include <cstdint>

#include "preview/effect/effect_common.h"
#include "preview/pipeline/pipeline_common.h"
#include "zolvic/helpers.h"

namespace zolvic {
namespace {

constexpr char kMaskTag[] = "DUZ_Preview_Mask";
constexpr ZolvicSize kInputSize = {256, 256};

ZolvicAiTensor TensorOver(const ZolvicImg& img) { return {0, img.data[0], img.plane[0]}; }

bool StartLibrary(stAIMaskCtx& ctx) {
  const ZolvicAiVisionConfig config = {
      "/vendor/lib/rfsa/adsp;/system/lib/rfsa/adsp;/system/vendor/lib/rfsa/adsp;/dsp",
      "/vendor/etc/camera",
      kMaskTag,
      "zolvic-multicam",
      "",
      0,
      "humanSegPreview",
      {3, 1, 1},
      {{"data", TensorOver(*ctx.tensorIn)}},
      {{"output", TensorOver(*ctx.tensorOut)}}};
  return ZolvicAiVisionInit(&config, &ctx.handle);
}

bool Request(bool (*operation)(const ZolvicAiVisionRequest*), void* handle) {
  return Guarded([&] {
           const ZolvicAiVisionRequest request = {kMaskTag, handle};
           return operation(&request) ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN;
         }) == ZOLVIC_OK;
}

// The score times 255 as a 32-bit integer, truncated toward zero: Saturate<int32_t>'s answer, in
// tests that the compiler turns into vector selects.
int32_t ScaledScore(float score) {
  const float scaled = score * 255;
  if (std::isnan(scaled)) return 0;
  if (scaled >= 2147483648.0F) return INT32_MAX;
  if (scaled < -2147483648.0F) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

// A pixel has two scores, of which the second is the person's; the mask keeps the low 8 bits of
// its scaled score truncated to a 32-bit integer, so that scores of 0 to 1 give 0 to 255. Where
// no such integer exists, the answer is Arm's conversion's.
void ScoresToMask(PlaneView<const float> scores, PlaneView<uint8_t> mask) {
  for (int y = 0; y < kMaskSide; ++y) {
    const float* pairs = scores.row(y);
    uint8_t* row = mask.row(y);
    for (int x = 0; x < kMaskSide; ++x) {
      row[x] = static_cast<uint8_t>(ScaledScore(pairs[2 * x + 1]));
    }
  }
}

}  // namespace

bool PreviewAIMaskHasImages(const stAIMaskCtx& ctx) {
  return ctx.mask && ctx.tensorIn && ctx.tensorOut && ctx.work256a && ctx.work256b;
}

bool PreviewAIMaskInit(stAIMaskCtx* ctx_in, ZolvicImg* mainNV12, int32_t /*orientation*/) {
  stAIMaskCtx& ctx = *ctx_in;
  // In this order, up to the first that cannot be made.
  const auto made = [](ImgPtr& img, ZolvicImg* created) { return (img.reset(created), !!img); };
  if (!made(ctx.mask, CreateGrayImg({kMaskSide, kMaskSide})) ||
      !made(ctx.tensorIn, CreateNumericImg({1, 3 * kInputSize.w * kInputSize.h}, ZOLVIC_MAT_F32)) ||
      !made(ctx.tensorOut, CreateNumericImg({2 * kMaskSide, kMaskSide}, ZOLVIC_MAT_F32)) ||
      !made(ctx.work256a, ZolvicCreateImg(kInputSize, 1, {ZOLVIC_IMG_RGB}, -1, 0)) ||
      !made(ctx.work256b, ZolvicCreateImg(kInputSize, 1, {ZOLVIC_IMG_NV12}, -1, 0))) {
    return STAGE_FAIL(false, kEffectTag, "ZolvicCreateImg fail in line%d of %s.\n");
  }
  ctx.input = mainNV12;
  if (!StartLibrary(ctx)) {
    return STAGE_FAIL(false, kProcTag, "ALGO_VIDEO_SEG_Process Init failed at line %d file %s!\n");
  }
  return true;
}

void PreviewAIMaskProcess(stAIMaskCtx* ctx_in, int32_t /*orientation*/) {
  stAIMaskCtx& ctx = *ctx_in;
  YUV_Resize_CVT2RGB_Normalization(ctx.input, ctx.work256b.get(), ctx.work256a.get(),
                                   PlaneOf<float>(*ctx.tensorIn).data);
  const PlaneView<float> scores = PlaneOf<float>(*ctx.tensorOut);
  FillPlane(scores, 0);
  if (Request(ZolvicAiVisionProcess, ctx.handle)) {
    ScoresToMask(scores, PlaneOf(*ctx.mask));
  } else {
    LOG_ERROR_HERE(kProcTag, "ALGO_VIDEO_SEG_Process fail at line %d file %s!\n", __LINE__,
                   __FILE__);
  }
}

void PreviewAIMaskDestory(stAIMaskCtx* ctx_in, int32_t /*orientation*/) {
  stAIMaskCtx& ctx = *ctx_in;
  if (ctx.handle && !Request(ZolvicAiVisionFree, ctx.handle)) {
    LOG_ERROR_HERE(kProcTag, "ALGO_VIDEO_SEG release fail at line %d file %s!\n", __LINE__,
                   __FILE__);
  }
  ctx = {};
}

}  // namespace zolvic
