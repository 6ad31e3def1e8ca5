#include "preview/pipeline/person_mask.h"

#include <ai_vision/ai_vision.h>

#include <cmath>
#include <cstdint>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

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
[[maybe_unused]] int32_t ScaledScore(float score) {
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
#if defined(__AVX2__)
    // 32 pixels a step, which make a row. The truncating conversion gives 0x80000000 for NaN and
    // every score out of range, whose low byte is ScaledScore's but for scores of 2^31 and above,
    // which take INT32_MAX and so 0xFF.
    const auto scaled = [pairs](int at) {
      const __m256 first = _mm256_loadu_ps(pairs + 2 * at);
      const __m256 second = _mm256_loadu_ps(pairs + 2 * at + 8);
      // The second score of each pair, pixels 0, 1, 4, 5 and 2, 3, 6, 7, put back in order.
      const __m256 persons = _mm256_castpd_ps(
          _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(first, second, 0xDD)), 0xD8));
      const __m256 times = _mm256_mul_ps(persons, _mm256_set1_ps(255));
      const __m256 high = _mm256_cmp_ps(times, _mm256_set1_ps(2147483648.0F), _CMP_GE_OQ);
      const __m256i whole = _mm256_or_si256(_mm256_cvttps_epi32(times), _mm256_castps_si256(high));
      return _mm256_and_si256(whole, _mm256_set1_epi32(0xFF));
    };
    static_assert(kMaskSide % 32 == 0);
    for (int x = 0; x < kMaskSide; x += 32) {
      const __m256i bytes =
          _mm256_packus_epi16(_mm256_packus_epi32(scaled(x), scaled(x + 8)),
                              _mm256_packus_epi32(scaled(x + 16), scaled(x + 24)));
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(row + x),
          _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
    }
#else
    for (int x = 0; x < kMaskSide; ++x) {
      row[x] = static_cast<uint8_t>(ScaledScore(pairs[2 * x + 1]));
    }
#endif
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
  ctx.mask.reset();
  if (ctx.handle && !Request(ZolvicAiVisionFree, ctx.handle)) {
    LOG_ERROR_HERE(kProcTag, "ALGO_VIDEO_SEG release fail at line %d file %s!\n", __LINE__,
                   __FILE__);
  }
  ctx = {};
}

}  // namespace zolvic
