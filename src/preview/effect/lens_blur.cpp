// Modes 1 and 2: a box or a disc of each pixel's own radius.

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "algos/bokeh/core/bokeh.h"
#include "algos/bokeh/none/gather_blur.h"
#include "basic/mat/convert.h"
#include "basic/mat/core/operands.h"
#include "basic/morph/morph.h"
#include "basic/video_bokeh/video_bokeh.h"
#include "preview/effect/blur_modes.h"
#include "preview/effect/chroma_gather.h"
#include "preview/effect/gather_blur.h"

namespace zolvic {
namespace {

// The images that modes 1 and 2 share, by their role.
struct LensImages {
  ZolvicImg* radiusG;
  ZolvicImg* blurG;
  ZolvicImg* weightFull;
  ZolvicImg* weightG;
  ZolvicImg* ySmall;
  ZolvicImg* uSmall;
  ZolvicImg* vSmall;
  ZolvicImg* uBlur;
  ZolvicImg* vBlur;
  ZolvicImg* radiusGc;
};

template <typename Group>
LensImages ImagesOf(const Group& m, ZolvicImg* blurred) {
  return {m.radiusG, blurred,  m.weightFull, m.weightG, m.ySmall,
          m.uSmall,  m.vSmall, m.uBlur,      m.vBlur,   m.radiusGc};
}

LensImages ImagesOf(const stBokehPreview& ctx) {
  return ctx.blurMode == kGatherBlur ? ImagesOf(ctx.mode2, ctx.mode2.gatherOut)
                                     : ImagesOf(ctx.mode1, ctx.mode1.boxG);
}

// The maps that follow from mapD2, and last until it changes. Each failure is reported under
// `func`, the mode's entry, as are those of the steps below.
int UpdateMaps(stBokehPreview& ctx, const char* func) {
  const LensImages m = ImagesOf(ctx);
  const bool gather = ctx.blurMode == kGatherBlur;
  EFFECT_TRY_AS(func, Rescale(ctx.mapD2, m.radiusG), "ZolvicReisze fail in line%d of file%s. \n");
  ZOLVIC_TRY(SegDofToRefineRadius(m.radiusG, m.weightG, ctx.radiusScale, ctx.D1));
  EFFECT_TRY_AS(func,
                ZolvicResize(m.weightG, m.weightFull,
                             gather ? ZOLVIC_RESIZE_BILINEAR : ZOLVIC_RESIZE_NEAREST),
                "ZolvikResize fail in lien%d of file%s. \n");
  return ZOLVIC_OK;
}

// The job's parameters of the blur that BlurWithDiscs runs.
void WriteGatherParam(stBokehPreview& ctx) {
  const int discs = DivideUp<int>(ctx.radiusMax, ctx.radiusScale);
  if (ctx.accel) {
    ctx.gatherParam = AcceleratedGatherParam(discs, ctx.radiusScale);
  } else {
    ctx.gatherCpuParam = {discs, 1, ctx.radiusScale, 1, 2, 0, 255, 1};
  }
}

// Each source pixel counts with its blend weight, so what is sharp does not bleed.
int BlurWithDiscs(stBokehPreview& ctx, ZolvicImg* source, const char* func) {
  const LensImages m = ImagesOf(ctx);
  if (ctx.accel) {
    ZolvicBokehHandle* handle = ctx.bokehHandleRef ? *ctx.bokehHandleRef : nullptr;
    EFFECT_TRY_AS(func,
                  ZolvicBokehGatherBlur(handle, source, ctx.mode2.weightG16, &ctx.gatherTable,
                                        m.radiusG, &ctx.gatherParam, m.blurG),
                  "ZolvicBokehGatherBlur fail in line%d of file%s.\n");
  } else {
    const QxDiscTable table = ctx.discTable;
    const QxGatherParam param = ctx.gatherCpuParam;
    EFFECT_TRY_AS(func, GatherBlur(source, ctx.mode2.weightG16, &table, m.radiusG, &param, m.blurG),
                  "GatherBlur fail in line%d of file%s. \n");
  }
  return ZOLVIC_OK;
}

// The guide, or at a larger D1 a blurred and reduced Y, which would alias otherwise.
int LumaSource(const stBokehPreview& ctx, ZolvicImg*& source) {
  source = ctx.guideY;
  if (ctx.D1 < 3) return ZOLVIC_OK;
  ZOLVIC_TRY(Gaussian(ctx.inY, ctx.yWork, 7, 5));
  ZOLVIC_TRY(Rescale(ctx.yWork, ImagesOf(ctx).ySmall));
  source = ImagesOf(ctx).ySmall;
  return ZOLVIC_OK;
}

// The enlarged blur is blended over the sharp plane as it is made, where the fused pass covers
// the images; otherwise in two passes.
int FuseLuma(const stBokehPreview& ctx, ZolvicImg* out, const char* func) {
  const LensImages m = ImagesOf(ctx);
  if (CoversEnlargeFusion(m.blurG, ctx.inY, m.weightFull, out)) {
    EFFECT_TRY_AS(func, ZolvicVideoBokehEnlargeFusion(m.blurG, ctx.inY, m.weightFull, out),
                  "ZolvicResize fail in line%d of file%s.\n");
    return ZOLVIC_OK;
  }
  EFFECT_TRY_AS(func, Rescale(m.blurG, out), "ZolvicResize fail in line%d of file%s.\n");
  EFFECT_TRY_AS(func, ZolvicVideoBokehImgFusion(out, ctx.inY, m.weightFull, out),
                "ZolvicVideoBokehImgFusion fail in lien%d of file%s.\n");
  return ZOLVIC_OK;
}

int ChromaKernel(const stBokehPreview& ctx) { return ctx.radiusMax / ctx.radiusScale > 3 ? 7 : 5; }

// Both chroma planes at the chroma size over D1, blended by the radius there; modes 1 and 2 share
// it. Each failure is reported under the name of the mode's own entry.
int BlurChromaPlanes(const stBokehPreview& ctx, ZolvicImg* outU, ZolvicImg* outV, int ksize,
                     const char* func) {
  const LensImages m = ImagesOf(ctx);
  EFFECT_TRY_AS(func, Rescale(ctx.inU, m.uSmall), "ZolvicResize fail in line%d of file%s. \n");
  EFFECT_TRY_AS(func, Rescale(ctx.inV, m.vSmall), "ZolvicResize fail in line%d of file%s. \n");
  EFFECT_TRY_AS(func, Rescale(ctx.mapD2, m.radiusGc), "ZolvicReisze fail in line%d of file%s. \n");
  const ImgPtr weights(CreateGrayImg(SizeOf(*m.radiusGc)));
  if (!weights) {
    const int line = __LINE__;  // Taken once: the call spans two lines, the text gives one twice.
    LOG_ERROR(kEffectTag, "[%s %d] ZolvicCreateImg fail in line%d of file%s.\n", func, line, line,
              __FILE__);
    return ZOLVIC_ERR_NULL_PTR;
  }
  const int chroma_gain = ctx.radiusMax != 0 ? 255 / ctx.radiusMax - 1 : 0;
  EFFECT_TRY_AS(func,
                ZolvicConvertTo(m.radiusGc, weights.get(), static_cast<float>(chroma_gain), 0),
                "ZolvicConvertTo fail in line%d of file%s.\n");
  const auto sigma = static_cast<float>(ksize / 2);
  EFFECT_TRY_AS(func, Gaussian(m.uSmall, m.uBlur, ksize, sigma),
                "ZolvicGaussianBlur fail in line%d of file%s. \n");
  EFFECT_TRY_AS(func, Gaussian(m.vSmall, m.vBlur, ksize, sigma),
                "ZolvicGaussianBlur fail in line%d of file%s. \n");
  ZolvicVideoBokehImgFusion(m.uBlur, m.uSmall, weights.get(), m.uBlur);
  ZolvicVideoBokehImgFusion(m.vBlur, m.vSmall, weights.get(), m.vBlur);
  EFFECT_TRY_AS(func, Rescale(m.uBlur, outU), "ZolvicResize fail in line%d of file%s.\n ");
  EFFECT_TRY_AS(func, Rescale(m.vBlur, outV), "ZolvicReszie fail in line%d of file%s.\n");
  return ZOLVIC_OK;
}

// The weight of each radius: its entry of `weight_of`, which holds the root up to `radiusScale` and
// gain * r saturated beyond it. Sixteen a step (32 on x86), with the root from one look-up of 64
// entries.
void WeighRadii(PlaneView<const uint8_t> radius, const ByteTable& weight_of, int radiusScale,
                int gain, PlaneView<uint8_t> weight) {
  if (radiusScale < 0 || radiusScale >= 64 || gain < 0 || gain > 255) {
    return MapPlane(radius, weight_of, weight);
  }
#if defined(__aarch64__)
  // On arm64 the roots in one load, so that they stay in their registers, and the high half's
  // products from the whole register.
  const uint8x16x4_t roots = vld1q_u8_x4(weight_of.data());
  const uint8x16_t factors = vdupq_n_u8(static_cast<uint8_t>(gain));
#else
  uint8x16x4_t roots;
  for (int i = 0; i < 4; ++i) roots.val[i] = vld1q_u8(weight_of.data() + 16 * i);
#endif
  const uint8x16_t last_root = vdupq_n_u8(static_cast<uint8_t>(radiusScale));
  const uint8x8_t factor = vdup_n_u8(static_cast<uint8_t>(gain));
#if defined(__AVX2__)
  // On x86, 32 a step: each 16 entries of the roots in both halves of a register, picked by the
  // low four bits of the radius and chosen between by its bits 4 and 5.
  __m256i quarters[4];
  for (int i = 0; i < 4; ++i) {
    quarters[i] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight_of.data() + 16 * i)));
  }
  const __m256i last_roots = _mm256_set1_epi8(static_cast<char>(radiusScale));
  const __m256i gains = _mm256_set1_epi16(static_cast<int16_t>(gain));
  const __m256i most = _mm256_set1_epi16(255);
  const auto wide_step = [&](const uint8_t* in, uint8_t* out) {
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    // The products of pixels 0 to 7 and 16 to 23, then of 8 to 15 and 24 to 31, saturated.
    const auto linear_half = [&](__m256i words) {
      return _mm256_min_epu16(_mm256_mullo_epi16(words, gains), most);
    };
    const __m256i linear =
        _mm256_packus_epi16(linear_half(_mm256_unpacklo_epi8(r, _mm256_setzero_si256())),
                            linear_half(_mm256_unpackhi_epi8(r, _mm256_setzero_si256())));
    const __m256i bit_4 = _mm256_slli_epi16(r, 3), bit_5 = _mm256_slli_epi16(r, 2);
    const auto pick = [&](int i) { return _mm256_shuffle_epi8(quarters[i], r); };
    const __m256i root = _mm256_blendv_epi8(_mm256_blendv_epi8(pick(0), pick(1), bit_4),
                                            _mm256_blendv_epi8(pick(2), pick(3), bit_4), bit_5);
    const __m256i rooted = _mm256_cmpeq_epi8(_mm256_min_epu8(r, last_roots), r);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_blendv_epi8(linear, root, rooted));
  };
#endif
  for (int y = 0; y < radius.height; ++y) {
    const uint8_t* in = radius.row(y);
    uint8_t* out = weight.row(y);
    const auto step = [&](int x) {
      const uint8x16_t r = vld1q_u8(in + x);
#if defined(__aarch64__)
      const uint8x16_t linear =
          vqmovn_high_u16(vqmovn_u16(vmull_u8(vget_low_u8(r), factor)), vmull_high_u8(r, factors));
#else
      const uint8x16_t linear = vcombine_u8(vqmovn_u16(vmull_u8(vget_low_u8(r), factor)),
                                            vqmovn_u16(vmull_u8(vget_high_u8(r), factor)));
#endif
      vst1q_u8(out + x, vbslq_u8(vcleq_u8(r, last_root), vqtbl4q_u8(roots, r), linear));
    };
    const auto scalar = [&](int x) { out[x] = weight_of[in[x]]; };
#if defined(__AVX2__)
    int x = 0;
    for (; x + 32 <= radius.width; x += 32) wide_step(in + x, out + x);
    for (; x + 16 <= radius.width; x += 16) step(x);
    for (; x < radius.width; ++x) scalar(x);
#else
    ForEachStep<16>(radius.width, step, scalar);
#endif
  }
}

// Each pixel of `own` below its pixel of `nearby` becomes its entry of `raised`. Sixteen a step;
// few grow, only beside a larger weight, so a step without one looks nothing up.
void RaiseWhereGrown(PlaneView<uint8_t> own, PlaneView<const uint8_t> nearby,
                     const ByteTable& raised) {
  const ByteLookUp look_up(raised.data());
  for (int y = 0; y < own.height; ++y) {
    uint8_t* values = own.row(y);
    const uint8_t* near = nearby.row(y);
    const auto step = [&](int x) {
      const uint8x16_t value = vld1q_u8(values + x);
      const uint8x16_t grown = vcgtq_u8(vld1q_u8(near + x), value);
      const uint64x2_t halves = vreinterpretq_u64_u8(grown);
      if ((vgetq_lane_u64(halves, 0) | vgetq_lane_u64(halves, 1)) == 0) return;
      vst1q_u8(values + x, vbslq_u8(grown, look_up(value), value));
    };
    const auto scalar = [&](int x) {
      if (near[x] > values[x]) values[x] = raised[values[x]];
    };
#if defined(__AVX2__)
    // On x86, 32 pixels tested at once: a pixel has grown where the larger of the two is not its
    // own, and only the steps of 16 that hold one look up.
    int x = 0;
    for (; x + 32 <= own.width; x += 32) {
      const __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + x));
      const __m256i larger =
          _mm256_max_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(near + x)), value);
      if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(larger, value)) == -1) continue;
      step(x);
      step(x + 16);
    }
    for (; x + 16 <= own.width; x += 16) step(x);
    for (; x < own.width; ++x) scalar(x);
#else
    ForEachStep<16>(own.width, step, scalar);
#endif
  }
}

}  // namespace

ZolvicGatherBlurParam AcceleratedGatherParam(int discs, int radiusScale) {
  ZolvicGatherBlurParam param{};
  param.radius = discs;
  param.first_level = 1;
  param.weight_scale = 255;
  param.scale = radiusScale;
  param.outer_weight = 1;
  param.inner_weight = 2;
  param.mode = 2;
  param.impl = ZOLVIC_IMPL_CDSP;
  return param;
}

int SegDofToRefineRadius(ZolvicImg* radius, ZolvicImg* weight, int radiusScale, int D1) {
  if (!radius || !weight) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag, "Input NULL pointer in line%d of file%s.\n");
  }
  // The weight rises as a root up to a radius of one pixel.
  const int gain = D1 <= 2 ? 255 : 255 / (radiusScale / 2 + 1);
  const ByteTable weight_of = Tabulate([&](int r) {
    const float pixels = 1 / static_cast<float>(radiusScale) * static_cast<float>(r);
    return r <= radiusScale ? Saturate<uint8_t>(std::sqrt(pixels) * static_cast<float>(gain))
                            : Saturate<uint8_t>(gain * r);
  });
  // Beside a larger weight, a weight goes half way to the next step of that root.
  const ByteTable raised = Tabulate([&](int from) {
    const auto* end = weight_of.begin() + radiusScale + 1;
    const auto* next = std::upper_bound(weight_of.begin(), end, from);
    return static_cast<uint8_t>(((next != end ? *next : 0) + from) / 2);
  });

  // The weights are made in the copy, which the erosion reads.
  const ImgPtr copy(CreateGrayImg(SizeOf(*weight)));
  if (!copy) {
    WeighRadii(PlaneOf(*radius), weight_of, radiusScale, gain, PlaneOf(*weight));
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag,
                      "ZolvicCreateImg fail in line%d of file%s. \n");
  }
  WeighRadii(PlaneOf(*radius), weight_of, radiusScale, gain, PlaneOf(*copy));
  if (ZolvicErode(copy.get(), weight, 5, ZOLVIC_RECT, {-1, -1}, 2, ZOLVIC_BORDER_REPLICATE, {}) !=
      ZOLVIC_OK) {
    CopyFirstPlane(*copy, *weight);  // The weights stay as the radii gave them.
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag, "ZolvicErode fail in line%d of file%s.\n");
  }
  // The copy takes the raised weights, as the weights' second copy.
  RaiseWhereGrown(PlaneOf(*copy), PlaneOf(*weight), raised);

  ZOLVIC_TRY(Gaussian(copy.get(), weight, 5, 2));
  ZOLVIC_TRY(Gaussian(radius, copy.get(), 5, 2));
  ForEachPixel(
      [](uint8_t& r, uint8_t w, uint8_t smoothed) { r = r == 0 && w != 255 ? smoothed + 1 : r; },
      PlaneOf(*radius), PlaneOf(*weight), PlaneOf(*copy));
  return ZOLVIC_OK;
}

int QxGaussianBlurAccelerateBoxUV(stBokehPreview* ctx, ZolvicImg* outU, ZolvicImg* outV,
                                  int ksize) {
  return BlurChromaPlanes(*ctx, outU, outV, ksize, __func__);
}

int QxGaussianBlurAccelerateGatherUV(stBokehPreview* ctx, ZolvicImg* outU, ZolvicImg* outV,
                                     int ksize) {
  return BlurChromaPlanes(*ctx, outU, outV, ksize, __func__);
}

int QxBoxBlurYUV(stBokehPreview* ctx, ZolvicImg* outY, ZolvicImg* outU, ZolvicImg* outV) {
  if (!outY || !outU || !outV) {
    return STAGE_FAIL(ZOLVIC_ERR_IO, kEffectTag, "InputPtr error in Line%d of file%s. \n");
  }
  const LensImages m = ImagesOf(*ctx);
  ctx->mode1.padRadius = ctx->radiusScale != 0 ? ctx->radiusMax / ctx->radiusScale + 1 : 1;
  if (ctx->depthChanged) ZOLVIC_TRY(UpdateMaps(*ctx, __func__));
  ZolvicImg* source = nullptr;
  ZOLVIC_TRY(LumaSource(*ctx, source));
  EFFECT_TRY(QxBoxBlur(source, m.radiusG, ctx->mode1.padRadius, kBoxArea.data(), ctx->radiusScale,
                       m.blurG),
             "QxBoxBlur fail in line%d of file%s. \n");
  ZOLVIC_TRY(FuseLuma(*ctx, outY, __func__));
  // Passed on: a job that claimed success here would show its new luma with the last chroma.
  ZOLVIC_TRY(QxGaussianBlurAccelerateBoxUV(ctx, outU, outV, ChromaKernel(*ctx)));
  return ZOLVIC_OK;
}

int QxGatherBlurYUV(stBokehPreview* ctx, ZolvicImg* outY, ZolvicImg* outU, ZolvicImg* outV) {
  if (!outY || !outU || !outV) {
    return STAGE_FAIL(ZOLVIC_ERR_IO, kEffectTag, "InputPtr error in Line%d of file%s. \n");
  }
  const LensImages m = ImagesOf(*ctx);
  if (ctx->depthChanged) ZOLVIC_TRY(UpdateMaps(*ctx, __func__));
  SpotProcess(m.weightG, ctx->mode2.weightG16);
  WriteGatherParam(*ctx);
  ZolvicImg* source = nullptr;
  ZOLVIC_TRY(LumaSource(*ctx, source));
  ZOLVIC_TRY(BlurWithDiscs(*ctx, source, __func__));
  ZOLVIC_TRY(FuseLuma(*ctx, outY, __func__));
  // Passed on: a job that claimed success here would show its new luma with the last chroma.
  ZOLVIC_TRY(QxGaussianBlurAccelerateGatherUV(ctx, outU, outV, ChromaKernel(*ctx)));
  return ZOLVIC_OK;
}

}  // namespace zolvic
