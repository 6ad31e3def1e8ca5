// Mode 3: a light and a strong Gaussian, blended over the sharp plane by each pixel's class.

#include <cstring>

#include "basic/mat/border.h"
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

template <typename From>
void AddScaled(const From* from, float weight, int length, float* sums) {
  for (int x = 0; x < length; ++x) sums[x] += weight * from[x];
}

}  // namespace

int QxBlurUVWithMask(const ZolvicImg* inU, const ZolvicImg* inV, int ksize, ZolvicImg* outU,
                     ZolvicImg* outV, int factor, const ZolvicImg* mask, float sigma) {
  if (factor != 1) return QxBlurUVReduced(inU, inV, factor, ksize, sigma, outU, outV);
  const int statusU = Gaussian(inU, outU, ksize, sigma);
  const int statusV = Gaussian(inV, outV, ksize, sigma);
  // The V blur's status, unless the U blur failed: the last job's U would pass for this one's.
  const int status = statusU != ZOLVIC_OK ? statusU : statusV;
  if (mask) {
    // Weight 255 takes the blurred plane, 0 the plane as it came. The blurred planes are fused
    // from copies of their own; a copy that cannot be made has been reported by the memory manager.
    const ImgPtr blurredU(ZolvicCloneImg(outU));
    const ImgPtr blurredV(ZolvicCloneImg(outV));
    if (!blurredU || !blurredV) return ZOLVIC_ERR_NULL_PTR;
    ZolvicVideoBokehImgFusion(blurredU.get(), inU, mask, outU);
    ZolvicVideoBokehImgFusion(blurredV.get(), inV, mask, outV);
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

int QxGaussianBlurSeparable(ZolvicImg* src, ZolvicImg* dst, int n, float sigma) {
  const int half = (n - 1) / 2;
  const auto taps = AllocateArray<float>(n);
  if (!taps) return FailNoMem();
  SeparableTaps(n, sigma, taps.get());

  // The source with `half` pixels repeated on every side, and the float rows filtered across.
  const int width = src->width, height = src->height;
  const ZolvicSize size = {width + n - 1, height + n - 1};
  const ImgPtr bordered(CreateGrayImg(size));
  const ImgPtr across(CreateNumericImg(size, ZOLVIC_MAT_F32));
  if (!bordered || !across) return FailNoMem();
  ZOLVIC_TRY(ZolvicMakeBorder(src, bordered.get(), half, half, half, half, ZOLVIC_BORDER_REPLICATE,
                              0, 0, 0, 0));
  const PlaneView<const uint8_t> in = PlaneOf<const uint8_t>(*bordered);
  const PlaneView<float> sums = PlaneOf<float>(*across);
  constexpr int kChunk = 256;  // Columns filtered at a time.
  float pixels[2 * kChunk];    // A chunk's bordered pixels, for taps of up to kChunk + 1.
  const int chunk = n <= kChunk + 1 ? kChunk : 0;
  for (int y = half; y < height + half; ++y) {
    if (chunk == 0) {
      for (int i = 0; i < n; ++i) AddScaled(in.row(y) + i, taps[i], width, sums.row(y) + half);
      continue;
    }
    for (int x = 0; x < width; x += chunk) {
      const int count = std::min(chunk, width - x);
      std::copy_n(in.row(y) + x, count + n - 1, pixels);
      for (int i = 0; i < n; ++i) AddScaled(pixels + i, taps[i], count, sums.row(y) + half + x);
    }
  }
  // The rows above and below the source's take blocks of its first and last filtered rows.
  const size_t row_bytes = sizeof(float) * static_cast<size_t>(size.w);
  for (int k = 0; k < half; ++k) std::memcpy(sums.row(k), sums.row(half + k), row_bytes);
  for (int k = 0; k < half; ++k) {
    std::memcpy(sums.row(height + half + k), sums.row(height + k), row_bytes);
  }

  const PlaneView<uint8_t> out = PlaneOf(*dst);
  float column_sums[kChunk];
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; x += kChunk) {
      const int count = std::min(kChunk, width - x);
      std::fill_n(column_sums, count, 0.0F);
      for (int i = 0; i < n; ++i) {
        AddScaled(sums.row(y + i) + half + x, taps[i], count, column_sums);
      }
      std::transform(column_sums, column_sums + count, out.row(y) + x,
                     [](float sum) { return static_cast<uint8_t>(sum); });
    }
  }
  return ZOLVIC_OK;
}

int PreviewBlurMode3(stBokehMode3* group, ZolvicImg* inY, ZolvicImg* mapFull, ZolvicImg* outY,
                     ZolvicImg* inU, ZolvicImg* inV, ZolvicImg* outU, ZolvicImg* outV) {
  const stBokehMode3& m = *group;
  // The light blur's status is the result. The failures of the strong blur, of both enlargements
  // and of the chroma are passed on too, the first of them: the frame that a job claimed to have
  // blurred would hold planes of an earlier job. Every step runs, on what the images hold.
  Rescale(inY, m.smallY);
  const int strong = QxGaussianBlurSeparable(m.smallY, m.blurG, m.radius, m.sigma);
  const int strong_up = Rescale(m.blurG, m.strongFull);
  const int light = Gaussian(m.smallY, m.blurG, kLightSize, kLightSigma);
  const int light_up = Rescale(m.blurG, m.lightFull);

  MapPlane(PlaneOf(*mapFull), WeightsFromClass(0, kLightWeights), PlaneOf(*m.weightLight));
  MapPlane(PlaneOf(*mapFull), WeightsFromClass(8, kStrongWeights), PlaneOf(*m.weightStrong));
  ZolvicVideoBokehImgFusion(m.lightFull, inY, m.weightLight, m.blendLight);
  ZolvicVideoBokehImgFusion(m.strongFull, m.blendLight, m.weightStrong, outY);

  // The chroma weights: the class scaled so that radiusMaxCopy would be 255. A radiusMaxCopy of 0
  // makes the scale infinite: class 0 keeps weight 0 (infinity times 0 is NaN, which saturates to
  // 0) and every other class takes 255.
  ZolvicImg* weights = m.classG;
  Rescale(mapFull, weights);
  const float gain = 255 / static_cast<float>(m.radiusMaxCopy);
  MapPlane(PlaneOf(*weights),
           Tabulate([=](int value) { return Saturate<uint8_t>(gain * static_cast<float>(value)); }),
           PlaneOf(*weights));
  const int chroma = QxBlurUVWithMask(inU, inV, kLightSize, outU, outV, 1, weights, kLightSigma);
  for (const int step : {strong, strong_up, light, light_up, chroma}) {
    if (step != ZOLVIC_OK) return step;
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
