// Mode 3: a light and a strong Gaussian, blended over the sharp plane by each pixel's class.

#include "basic/video_bokeh/video_bokeh.h"
#include "preview/effect/blur_modes.h"

namespace zolvic {
namespace {

constexpr int kLightSize = 5;
constexpr float kLightSigma = 4;

// The light blur fades in over the first classes, and the strong one over the next.
constexpr uint8_t kLightWeights[] = {0, 55, 85, 115, 145, 175, 195, 225, 255};
constexpr uint8_t kStrongWeights[] = {0, 20, 60, 80, 120, 160, 200, 240};

template <int kCount>
ByteTable WeightsFromClass(int first, const uint8_t (&weights)[kCount]) {
  return Tabulate([&](int value) { return weights[std::clamp(value - first, 0, kCount - 1)]; });
}

int QxBlurUVWithMask(const stBokehPreview& ctx, const OutputPlanes& out) {
  ZolvicImg* weights = ctx.mode3.classG;
  ZOLVIC_TRY(Rescale(ctx.mapFull, weights));
  const int most = ctx.mode3.radiusMaxCopy;
  const float gain = most != 0 ? 255 / static_cast<float>(most) : 0;
  MapPlane(PlaneOf(*weights),
           Tabulate([=](int value) { return Saturate<uint8_t>(gain * static_cast<float>(value)); }),
           PlaneOf(*weights));
  ZOLVIC_TRY(QxGaussianBlurUV(ctx.inU, ctx.inV, kLightSize, kLightSigma, out.u, out.v));
  ZOLVIC_TRY(ZolvicVideoBokehImgFusion(out.u, ctx.inU, weights, out.u));
  return ZolvicVideoBokehImgFusion(out.v, ctx.inV, weights, out.v);
}

void AddScaled(const float* from, float weight, int length, float* sums) {
  for (int x = 0; x < length; ++x) sums[x] += weight * from[x];
}

}  // namespace

int QxGaussianBlurSeparable(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst, int n,
                            float sigma) {
  const int half = n / 2;
  const auto taps = AllocateArray<float>(n);
  const auto line = AllocateArray<float>(src.width + n);
  WorkImg<float> across(src.size());
  if (!taps || !line || !across) return FailNoMem();
  ZolvicGetGaussianKernel(n, taps.get(), sigma);

  for (int y = 0; y < src.height; ++y) {
    const uint8_t* row = src.row(y);
    std::fill_n(line.get(), half, row[0]);
    std::fill_n(std::copy_n(row, src.width, &line[half]), half, row[src.width - 1]);
    for (int i = 0; i < n; ++i) AddScaled(&line[i], taps[i], src.width, across.plane().row(y));
  }
  for (int y = 0; y < src.height; ++y) {
    std::fill_n(line.get(), src.width, 0);
    for (int i = 0; i < n; ++i) {
      int from = y + i - half;
      from += from < 0 ? half : from >= src.height ? -half : 0;
      AddScaled(across.plane().row(std::clamp(from, 0, src.height - 1)), taps[i], src.width,
                line.get());
    }
    std::transform(line.get(), &line[src.width], dst.row(y),
                   [](float sum) { return static_cast<uint8_t>(sum); });
  }
  return ZOLVIC_OK;
}

int PreviewBlurMode3(stBokehPreview& ctx, const OutputPlanes& out) {
  const stBokehMode3& m = ctx.mode3;
  ZOLVIC_TRY(Rescale(ctx.inY, m.smallY));
  ZOLVIC_TRY(QxGaussianBlurSeparable(PlaneOf(*m.smallY), PlaneOf(*m.blurG), m.radius, m.sigma));
  ZOLVIC_TRY(Rescale(m.blurG, m.strongFull));
  ZOLVIC_TRY(Gaussian(m.smallY, m.blurG, kLightSize, kLightSigma));
  ZOLVIC_TRY(Rescale(m.blurG, m.lightFull));

  if (ctx.depthChanged) {
    MapPlane(PlaneOf(*ctx.mapFull), WeightsFromClass(0, kLightWeights), PlaneOf(*m.weightLight));
    MapPlane(PlaneOf(*ctx.mapFull), WeightsFromClass(8, kStrongWeights), PlaneOf(*m.weightStrong));
  }
  ZOLVIC_TRY(ZolvicVideoBokehImgFusion(m.lightFull, ctx.inY, m.weightLight, m.blendLight));
  ZOLVIC_TRY(ZolvicVideoBokehImgFusion(m.strongFull, m.blendLight, m.weightStrong, out.y));
  return QxBlurUVWithMask(ctx, out);
}

}  // namespace zolvic
