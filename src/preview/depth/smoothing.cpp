#include "preview/depth/smoothing.h"

#include <algorithm>
#include <cmath>

#include "basic/filter/filter.h"
#include "basic/mat/transpose.h"
#include "basic/utils/saturate.h"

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

// A pixel's place in the transformed row, and the sum of the values to its left.
struct RowPoint {
  int64_t coordinate;
  uint32_t sum_before;
};

// Writes each row's box means as a column of `out`, so that both directions read along rows.
// `points` holds one more than a row.
void BoxPassTransposed(PlaneView<const uint8_t> values, PlaneView<const uint8_t> guide,
                       int64_t ratio, int radius, RowPoint* points, PlaneView<uint8_t> out) {
  const int width = values.width;
  for (int y = 0; y < values.height; ++y) {
    const uint8_t* row = values.row(y);
    const uint8_t* edges = guide.row(y);
    RowPoint point = {0, 0};
    for (int x = 0, previous = edges[0]; x < width; previous = edges[x++]) {
      point.coordinate += 1 + ratio * std::abs(edges[x] - previous);
      points[x] = point;
      point.sum_before += row[x];
    }
    points[width] = {INT64_MAX, point.sum_before};

    const RowPoint* begin = points;
    const RowPoint* end = points;
    for (int x = 0; x < width; ++x) {
      const int64_t centre = points[x].coordinate;
      while (begin->coordinate < centre - radius) ++begin;
      while (end->coordinate < centre + radius) ++end;
      out.row(x)[y] = WindowMean(end->sum_before - begin->sum_before, end - begin);
    }
  }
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
  const auto points = AllocateArray<RowPoint>(std::max(img->width, img->height) + 1);
  if (!guide || !guide_turned || !halfway || !points) return FailNoMem();
  CopyPlane(PlaneOf(*img), guide.plane());
  ZOLVIC_TRY(ZolvicTranspose(guide.get(), guide_turned.get()));

  for (int i = 1; i <= iterations; ++i) {
    const int radius = BoxRadius(sigma, i, iterations);
    if (radius < 1) break;  // The window would not even hold its own pixel.
    BoxPassTransposed(PlaneOf(*img), guide.plane(), ratio, radius, points.get(), halfway.plane());
    BoxPassTransposed(halfway.plane(), guide_turned.plane(), ratio, radius, points.get(),
                      PlaneOf(*img));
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
  FilterDT(filtered.get(), 1, static_cast<float>(sigmaS), static_cast<float>(sigmaR));
  ZolvicMedianFilter(filtered.get(), disp, static_cast<int>(ksize));
  return ZOLVIC_OK;
}

int PreviewDepthTemporalBlend(stPreviewDepth* ctx) {
  constexpr int kAgreement = 20;
  constexpr int kSurelyPerson = 230;
  StoreInRing(*ctx);
  if (!ctx->ringFull) return ZOLVIC_OK;

  ForEachPixel(
      [w1 = ctx->paramSigma1, w2 = ctx->paramSigma2, w3 = ctx->paramSigma3](
          uint8_t& code, uint8_t oldest, uint8_t middle, uint8_t newest, uint8_t person) {
        const int spread = std::max(std::abs(oldest - middle), std::abs(oldest - newest));
        if (spread > kAgreement || person > kSurelyPerson) return;
        code = Saturate<uint8_t>(std::fmaf(w3, newest, std::fmaf(w2, middle, w1 * oldest)));
      },
      PlaneOf(*ctx->refined), PlaneOf(*ctx->ring[0]), PlaneOf(*ctx->ring[1]),
      PlaneOf(*ctx->ring[2]), PlaneOf(*ctx->mask));
  return ZOLVIC_OK;
}

}  // namespace zolvic
