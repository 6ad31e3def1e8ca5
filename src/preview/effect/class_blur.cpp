// Mode 3: a light and a strong Gaussian, blended over the sharp plane by each pixel's class.

#include "basic/video_bokeh/video_bokeh.h"
#include "preview/effect/blur_modes.h"
#include "preview/effect/toolbox.h"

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

void AddScaled(const float* from, float weight, int length, float* sums) {
  for (int x = 0; x < length; ++x) sums[x] += weight * from[x];
}

}  // namespace

int QxBlurUVWithMask(const ZolvicImg* inU, const ZolvicImg* inV, int ksize, ZolvicImg* outU,
                     ZolvicImg* outV, int factor, const ZolvicImg* mask, float sigma) {
  if (factor != 1) return QxBlurUVReduced(inU, inV, factor, ksize, sigma, outU, outV);
  ZOLVIC_TRY(Gaussian(inU, outU, ksize, sigma));
  const int status = Gaussian(inV, outV, ksize, sigma);
  if (mask) {
    // Weight 255 takes the blurred plane, 0 the plane as it came.
    ZolvicVideoBokehImgFusion(outU, inU, mask, outU);
    ZolvicVideoBokehImgFusion(outV, inV, mask, outV);
  }
  return status;
}

// The taps in single precision: exp(-i^2 / (2 sigma^2)), each times the reciprocal of their sum.
void SeparableTaps(int n, float sigma, float* taps) {
  const int half = (n - 1) / 2;
  float sum = 0;
  for (int i = -half; i <= half; ++i) {
    taps[i + half] = std::exp(-0.5F * static_cast<float>(i * i) / (sigma * sigma));
    sum += taps[i + half];
  }
  const float scale = 1 / sum;
  for (int i = 0; i < n; ++i) taps[i] *= scale;
}

int QxGaussianBlurSeparable(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst, int n,
                            float sigma) {
  const int half = n / 2;
  const auto taps = AllocateArray<float>(n);
  const auto line = AllocateArray<float>(src.width + n);
  WorkImg<float> across(src.size());
  if (!taps || !line || !across) return FailNoMem();
  SeparableTaps(n, sigma, taps.get());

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

int PreviewBlurMode3(stBokehMode3* group, ZolvicImg* inY, ZolvicImg* mapFull, ZolvicImg* outY,
                     ZolvicImg* inU, ZolvicImg* inV, ZolvicImg* outU, ZolvicImg* outV) {
  const stBokehMode3& m = *group;
  ZOLVIC_TRY(Rescale(inY, m.smallY));
  ZOLVIC_TRY(QxGaussianBlurSeparable(PlaneOf(*m.smallY), PlaneOf(*m.blurG), m.radius, m.sigma));
  ZOLVIC_TRY(Rescale(m.blurG, m.strongFull));
  ZOLVIC_TRY(Gaussian(m.smallY, m.blurG, kLightSize, kLightSigma));
  ZOLVIC_TRY(Rescale(m.blurG, m.lightFull));

  MapPlane(PlaneOf(*mapFull), WeightsFromClass(0, kLightWeights), PlaneOf(*m.weightLight));
  MapPlane(PlaneOf(*mapFull), WeightsFromClass(8, kStrongWeights), PlaneOf(*m.weightStrong));
  ZOLVIC_TRY(ZolvicVideoBokehImgFusion(m.lightFull, inY, m.weightLight, m.blendLight));
  ZOLVIC_TRY(ZolvicVideoBokehImgFusion(m.strongFull, m.blendLight, m.weightStrong, outY));

  // The chroma weights: the class scaled so that radiusMaxCopy would be 255.
  ZolvicImg* weights = m.classG;
  ZOLVIC_TRY(Rescale(mapFull, weights));
  const int most = m.radiusMaxCopy;
  const float gain = most != 0 ? 255 / static_cast<float>(most) : 0;
  MapPlane(PlaneOf(*weights),
           Tabulate([=](int value) { return Saturate<uint8_t>(gain * static_cast<float>(value)); }),
           PlaneOf(*weights));
  return QxBlurUVWithMask(inU, inV, kLightSize, outU, outV, 1, weights, kLightSigma);
}

}  // namespace zolvic
