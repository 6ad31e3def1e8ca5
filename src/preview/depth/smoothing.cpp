#include "preview/depth/smoothing.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "basic/filter/filter.h"
#include "basic/mat/transpose.h"
#include "basic/utils/lanes.h"
#include "basic/utils/saturate.h"
#include "preview/helpers/step_log.h"

namespace zolvic {
namespace {

constexpr auto kReciprocalsQ15 = [] {
  std::array<uint32_t, 101> table = {32768};
  for (uint32_t n = 1; n < table.size(); ++n) table[n] = 32768 / n;
  return table;
}();

uint8_t WindowMean(uint32_t sum, uint32_t count) {
  return count < kReciprocalsQ15.size() ? (kReciprocalsQ15[count] * sum) >> 15
                                        : (sum + count / 2) / count;
}

// A row laid out along its transformed axis, where a window's ends are found by table and not by
// a search whose branches no processor could predict.
class TransformedRow {
 public:
  TransformedRow(int width, int64_t ratio, int radius)
      : radius_(radius),
        places_(AllocateArray<int64_t>(width)),
        sums_(AllocateArray<uint32_t>(width + 1)),
        pixels_before_(AllocateArray<int>((width + 2) * (radius_ + 1) + kRun)) {
    // No window crosses a step above the radius, so a longer one would change nothing.
    for (int difference = 0; difference < 256; ++difference) {
      steps_[255 - difference] = steps_[255 + difference] =
          1 + std::min(ratio * difference, radius_);
    }
  }

  explicit operator bool() const { return places_ && sums_ && pixels_before_; }

  // The first pixel, and the end past the last, lie a step above the radius from the others.
  void LayOut(const uint8_t* values, const uint8_t* guide, int width) {
    if (width < 1) return;
    int64_t place = Enter(0, radius_ + 1, -1);
    places_[0] = place;
    sums_[0] = 0;
    uint32_t sum = values[0];
    for (int x = 1; x < width; ++x) {
      place = Enter(x, steps_[255 + guide[x] - guide[x - 1]], place);
      places_[x] = place;
      sums_[x] = sum;
      sum += values[x];
    }
    Enter(width, radius_ + 1, place);
    sums_[width] = sum;
  }

  // With kSmall, for windows of at most 100 pixels.
  template <bool kSmall>
  uint8_t MeanAround(int x) const {
    const int begin = pixels_before_[places_[x] - radius_];
    const int end = pixels_before_[places_[x] + radius_];
    const uint32_t sum = sums_[end] - sums_[begin];
    const auto count = static_cast<uint32_t>(end - begin);
    return kSmall ? (kReciprocalsQ15[count] * sum) >> 15 : WindowMean(sum, count);
  }

 private:
  static constexpr int kRun = 8;  // Entries written at once; the next pixel overwrites the excess.

  // Gives the places up to `step` after `place` to pixel x. Returns the pixel's place.
  int64_t Enter(int x, int64_t step, int64_t place) {
    using Run = Lanes<int, kRun>;
    const Run::Type run = Run::Type{} + x;
    Run::Store(&pixels_before_[place + 1], run);
    if (step > kRun) [[unlikely]] {
      for (int64_t i = 1 + kRun; i <= step; i += kRun) Run::Store(&pixels_before_[place + i], run);
    }
    return place + step;
  }

  int64_t radius_;
  std::array<int64_t, 511> steps_;  // By the difference of neighbours, from -255.
  Block<int64_t[]> places_;
  Block<uint32_t[]> sums_;      // Of the values before each pixel.
  Block<int[]> pixels_before_;  // Each place.
};

// Writes each row's box means as a column of `out`, so that both directions read along rows.
template <bool kSmall>
void BoxMeansTransposed(PlaneView<const uint8_t> values, PlaneView<const uint8_t> guide,
                        TransformedRow& row, PlaneView<uint8_t> out) {
  for (int y = 0; y < values.height; ++y) {
    row.LayOut(values.row(y), guide.row(y), values.width);
    for (int x = 0; x < values.width; ++x) out.row(x)[y] = row.MeanAround<kSmall>(x);
  }
}

int BoxPassTransposed(PlaneView<const uint8_t> values, PlaneView<const uint8_t> guide, int ratio,
                      int radius, PlaneView<uint8_t> out) {
  TransformedRow row(values.width, ratio, radius);
  if (!row) return FailNoMem();
  // The places in a window are distinct, and at most twice the radius.
  if (radius <= 50) {
    BoxMeansTransposed<true>(values, guide, row, out);
  } else {
    BoxMeansTransposed<false>(values, guide, row, out);
  }
  return ZOLVIC_OK;
}

// `iteration` counts from 1.
int BoxRadius(float sigma, int iteration, int iterations) {
  constexpr float kRoot3 = 1.7320508F;
  const float share = sigma * kRoot3 * std::ldexp(1.0F, iterations - iteration) /
                      std::sqrt(std::ldexp(1.0F, 2 * iterations) - 1);
  return Saturate<int>(share * kRoot3 + 0.5F);
}

int FilterDTCore(ZolvicImg* img, int iterations, float sigma, int ratio) {
  const ZolvicSize turned = {img->height, img->width};
  WorkImg<> guide(SizeOf(*img));
  WorkImg<> guide_turned(turned);
  WorkImg<> halfway(turned);
  if (!guide || !guide_turned || !halfway) return FailNoMem();
  CopyPlane(PlaneOf(*img), guide.plane());
  ZOLVIC_TRY(ZolvicTranspose(guide.get(), guide_turned.get()));

  for (int i = 1; i <= iterations; ++i) {
    const int radius = BoxRadius(sigma, i, iterations);
    if (radius < 1) break;  // The window would not even hold its own pixel.
    ZOLVIC_TRY(BoxPassTransposed(PlaneOf(*img), guide.plane(), ratio, radius, halfway.plane()));
    ZOLVIC_TRY(
        BoxPassTransposed(halfway.plane(), guide_turned.plane(), ratio, radius, PlaneOf(*img)));
  }
  return ZOLVIC_OK;
}

void StoreInRing(stPreviewDepth& ctx) {
  constexpr int kRingSize = std::extent_v<decltype(ctx.ring)>;
  if (ctx.ringCount == kRingSize) {
    std::rotate(ctx.ring, ctx.ring + 1, ctx.ring + kRingSize);
  } else {
    ++ctx.ringCount;
  }
  CopyPlane(PlaneOf(*ctx.refined), PlaneOf(*ctx.ring[ctx.ringCount - 1]));
  ctx.ringFull = ctx.ringCount == kRingSize;
}

// Blends each code where the three ring values agree and show no person: a loop over the row that
// the compiler vectorises.
void BlendRow(int width, float w1, float w2, float w3, const uint8_t* __restrict oldest,
              const uint8_t* __restrict middle, const uint8_t* __restrict newest,
              const uint8_t* __restrict person, uint8_t* __restrict codes) {
  constexpr int kAgreement = 20;
  constexpr int kSurelyPerson = 230;
  for (int x = 0; x < width; ++x) {
    const int spread = std::max(std::abs(oldest[x] - middle[x]), std::abs(oldest[x] - newest[x]));
    const float blend = std::fmaf(w3, newest[x], std::fmaf(w2, middle[x], w1 * oldest[x]));
    // Saturate<uint8_t>(blend) without its branches: NaN and what lies below 1 give 0.
    const auto blended = static_cast<uint8_t>(std::min(blend > 0 ? blend : 0.0F, 255.0F));
    const bool keep = (spread > kAgreement) | (person[x] > kSurelyPerson);
    codes[x] = keep ? codes[x] : blended;
  }
}

}  // namespace

int FilterDT(ZolvicImg* img, uint32_t iterations, float sigmaS, float sigmaR) {
  const float ratio = sigmaS / sigmaR;
  if (ratio != std::trunc(ratio) || ratio < 0) {
    return LOG_FAIL(kRatioNotWhole, kDepthTag, "FilterDT: change into int failed!!\n");
  }
  return FilterDTCore(img, Saturate<int16_t>(iterations), sigmaS, Saturate<int>(ratio));
}

int PreviewDepthSmooth(ZolvicImg* disp, uint32_t sigmaS, uint32_t sigmaR, uint32_t ksize) {
  WorkImg<> filtered(SizeOf(*disp));
  if (!filtered) {
    return STAGE_FAIL(ZOLVIC_ERR_NO_MEM, kDepthTag, "Create Image fail in line%d of %s.\n");
  }
  CopyPlane(PlaneOf(*disp), filtered.plane());
  LOGGED_STEP(kDepthTag, FilterDT, filtered.get(), 1, static_cast<float>(sigmaS),
              static_cast<float>(sigmaR));
  LOGGED_STEP(kDepthTag, ZolvicMedianFilter, filtered.get(), disp, static_cast<int>(ksize));
  return ZOLVIC_OK;
}

int PreviewDepthTemporalBlend(stPreviewDepth* ctx) {
  StoreInRing(*ctx);
  if (!ctx->ringFull) return ZOLVIC_OK;

  const PlaneView<uint8_t> refined = PlaneOf(*ctx->refined);
  for (int y = 0; y < refined.height; ++y) {
    BlendRow(refined.width, ctx->paramSigma1, ctx->paramSigma2, ctx->paramSigma3,
             PlaneOf(*ctx->ring[0]).row(y), PlaneOf(*ctx->ring[1]).row(y),
             PlaneOf(*ctx->ring[2]).row(y), PlaneOf(*ctx->mask).row(y), refined.row(y));
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
