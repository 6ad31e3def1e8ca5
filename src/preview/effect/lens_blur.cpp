// Modes 1 and 2: a box or a disc of each pixel's own radius.

#include "algos/bokeh/core/bokeh.h"
#include "algos/bokeh/none/gather_blur.h"
#include "basic/mat/convert.h"
#include "basic/mat/core/operands.h"
#include "basic/morph/morph.h"
#include "basic/video_bokeh/video_bokeh.h"
#include "preview/effect/blur_modes.h"

namespace zolvic {
namespace {

// The maps that follow from mapD2, and last until it changes.
int UpdateMaps(stBokehPreview& ctx) {
  const stBokehLensBlur& m = ctx.lens;
  const bool gather = ctx.blurMode == kGatherBlur;
  EFFECT_TRY(Rescale(ctx.mapD2, m.radiusG), "ZolvicReisze fail in line%d of file%s. \n");
  ZOLVIC_TRY(SegDofToRefineRadius(m.radiusG, m.weightG, ctx.radiusScale, ctx.D1, m.blurG));
  EFFECT_TRY(ZolvicResize(m.weightG, m.weightFull,
                          gather ? ZOLVIC_RESIZE_BILINEAR : ZOLVIC_RESIZE_NEAREST),
             "ZolvikResize fail in lien%d of file%s. \n");
  if (gather) {
    ForEachPixel([](uint8_t weight, uint16_t& wide) { wide = weight; }, PlaneOf(*m.weightG),
                 PlaneOf<uint16_t>(*m.weightG16));
  }

  EFFECT_TRY(Rescale(ctx.mapD2, m.radiusGc), "ZolvicReisze fail in line%d of file%s. \n");
  const int chroma_gain = ctx.radiusMax != 0 ? 255 / ctx.radiusMax - 1 : 0;
  EFFECT_TRY(ZolvicConvertTo(m.radiusGc, m.weightGc, static_cast<float>(chroma_gain), 0),
             "ZolvicConvertTo fail in line%d of file%s.\n");
  return ZOLVIC_OK;
}

const ZolvicGatherBlurTable& DiscTable() {
  static const ZolvicGatherBlurTable table = [] {
    ZolvicGatherBlurTable discs{};
    FillGatherBlurTable(discs);
    return discs;
  }();
  return table;
}

// Each source pixel counts with its blend weight, so what is sharp does not bleed.
int BlurWithDiscs(const stBokehPreview& ctx, ZolvicImg* source) {
  const stBokehLensBlur& m = ctx.lens;
  ZolvicGatherBlurParam param{};
  param.radius = DivideUp<int>(ctx.radiusMax, ctx.radiusScale);
  param.first_level = 1;
  param.weight_scale = 255;
  param.scale = ctx.radiusScale;
  param.outer_weight = 1;
  param.inner_weight = 2;
  param.mode = 2;
  param.impl = ZOLVIC_IMPL_CDSP;

  if (ctx.accel) {
    ZolvicBokehHandle* handle = ctx.bokehHandleRef ? *ctx.bokehHandleRef : nullptr;
    EFFECT_TRY(ZolvicBokehGatherBlur(handle, source, m.weightG16, &DiscTable(), m.radiusG, &param,
                                     m.blurG),
               "ZolvicBokehGatherBlur fail in line%d of file%s.\n");
  } else {
    EFFECT_TRY(GatherBlurPlanes(PlaneOf(*source), PlaneOf<uint16_t>(*m.weightG16), DiscTable(),
                                PlaneOf(*m.radiusG), param, PlaneOf(*m.blurG)),
               "GatherBlur fail in line%d of file%s. \n");
  }
  return ZOLVIC_OK;
}

int BlurLuma(const stBokehPreview& ctx, ZolvicImg* out) {
  const stBokehLensBlur& m = ctx.lens;
  ZolvicImg* source = ctx.guideY;
  if (ctx.D1 >= 3) {  // That far down the guide would alias.
    ZOLVIC_TRY(Gaussian(ctx.inY, ctx.yWork, 7, 5));
    ZOLVIC_TRY(Rescale(ctx.yWork, m.ySmall));
    source = m.ySmall;
  }

  if (ctx.blurMode == kGatherBlur) {
    ZOLVIC_TRY(BlurWithDiscs(ctx, source));
  } else {
    EFFECT_TRY(QxBoxBlur(PlaneOf(*source), PlaneOf(*m.radiusG), ctx.radiusMax / ctx.radiusScale + 1,
                         ctx.radiusScale, PlaneOf(*m.blurG)),
               "QxBoxBlur fail in line%d of file%s. \n");
  }
  EFFECT_TRY(Rescale(m.blurG, out), "ZolvicResize fail in line%d of file%s.\n");
  EFFECT_TRY(ZolvicVideoBokehImgFusion(out, ctx.inY, m.weightFull, out),
             "ZolvicVideoBokehImgFusion fail in lien%d of file%s.\n");
  return ZOLVIC_OK;
}

int BlurChroma(const stBokehPreview& ctx, const ZolvicImg* in, ZolvicImg* small, ZolvicImg* blurred,
               ZolvicImg* out) {
  const int ksize = ctx.radiusMax / ctx.radiusScale > 3 ? 7 : 5;
  const int sigma = ksize / 2;
  EFFECT_TRY(Rescale(in, small), "ZolvicResize fail in line%d of file%s. \n");
  EFFECT_TRY(Gaussian(small, blurred, ksize, static_cast<float>(sigma)),
             "ZolvicGaussianBlur fail in line%d of file%s. \n");
  ZOLVIC_TRY(ZolvicVideoBokehImgFusion(blurred, small, ctx.lens.weightGc, blurred));
  EFFECT_TRY(Rescale(blurred, out), "ZolvicResize fail in line%d of file%s.\n ");
  return ZOLVIC_OK;
}

}  // namespace

int SegDofToRefineRadius(ZolvicImg* radius, ZolvicImg* weight, int radiusScale, int D1,
                         ZolvicImg* scratch) {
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

  MapPlane(PlaneOf(*radius), weight_of, PlaneOf(*scratch));
  EFFECT_TRY(ZolvicErode(scratch, weight, 5, ZOLVIC_RECT, {-1, -1}, 2, ZOLVIC_BORDER_REPLICATE, {}),
             "ZolvicErode fail in line%d of file%s.\n");
  ForEachPixel(
      [table = raised.data()](uint8_t& own, uint8_t nearby) {
        if (nearby > own) own = table[own];
      },
      PlaneOf(*scratch), PlaneOf(*weight));

  ZOLVIC_TRY(Gaussian(scratch, weight, 5, 2));
  ZOLVIC_TRY(Gaussian(radius, scratch, 5, 2));
  ForEachPixel(
      [](uint8_t& r, uint8_t w, uint8_t smoothed) { r = r == 0 && w != 255 ? smoothed + 1 : r; },
      PlaneOf(*radius), PlaneOf(*weight), PlaneOf(*scratch));
  return ZOLVIC_OK;
}

int QxLensBlurYUV(stBokehPreview& ctx, const OutputPlanes& out) {
  const stBokehLensBlur& m = ctx.lens;
  if (ctx.depthChanged) ZOLVIC_TRY(UpdateMaps(ctx));
  ZOLVIC_TRY(BlurLuma(ctx, out.y));
  ZOLVIC_TRY(BlurChroma(ctx, ctx.inU, m.uSmall, m.uBlur, out.u));
  return BlurChroma(ctx, ctx.inV, m.vSmall, m.vBlur, out.v);
}

}  // namespace zolvic
