/*
 * Zeroes disparity codes that too few pixels share, and decides whether the alignment has to be
 * redone. That decision weighs the Laplacian variance of mainRot and of dispD1 against the share
 * of non-zero codes in dispD1. A code of 0 counts as unmatched, so clearing rare codes before the
 * check lowers that share.
 */
#include "preview/depth/disparity_checks.h"

namespace zolvic {
namespace {

// An image without pixels gives 0 / 0, a NaN, which Below then reports as under the limit.
float ValidShare(const ZolvicImg& disparity) {
  int valid = 0;
  ForEachPixel([&](uint8_t code) { valid += code != 0; }, PlaneOf(disparity));
  return static_cast<float>(valid) / static_cast<float>(disparity.width * disparity.height);
}

// True for NaN too.
bool Below(float value, float limit) { return !(value >= limit); }

}  // namespace

void ClearRareValues(PlaneView<uint8_t> disparity, uint32_t least) {
  const Histogram counts = CountValues(disparity);
  ForEachPixel([&](uint8_t& code) { code = counts[code] < least ? 0 : code; }, disparity);
}

void PreviewDispHistClean(stPreviewDepth* ctx) {
  if (ctx->calibMode != 1) return;
  constexpr uint32_t kLeastAtHalfSize = 4760;
  const auto shrink = static_cast<uint32_t>(ctx->D1 / 2);
  // The threshold falls with the fourth power of half of D1: a D1 of 4 gives a shrink of 2, a
  // scale of 16 and a threshold of 4760 / 16 = 297.
  const uint32_t scale = shrink * shrink * shrink * shrink;
  if (scale != 0) ClearRareValues(PlaneOf(*ctx->dispD1), kLeastAtHalfSize / scale);
}

float LaplacianVariance(const ZolvicImg* src, ZolvicImg* work) {
  const PlaneView<const uint8_t> in = PlaneOf(*src);
  const PlaneView<uint8_t> levels = TightPlane(PlaneOf(*work).data, in.width, in.height);
  const auto count = static_cast<float>((in.width - 2) * (in.height - 2));
  int64_t sum = 0;
  for (int y = 1; y < in.height - 1; ++y) {
    const uint8_t* above = in.row(y - 1);
    const uint8_t* row = in.row(y);
    const uint8_t* below = in.row(y + 1);
    for (int x = 1; x < in.width - 1; ++x) {
      const int laplacian = above[x] + below[x] + row[x - 1] + row[x + 1] - 4 * row[x];
      // The offset keeps the numerator positive over the whole range: -1020 gives 765 / 2047 = 0,
      // a flat spot 127, and 1020 gives 254.
      sum += levels.row(y)[x] = static_cast<uint8_t>((255 * laplacian + 260865) / 2047);
    }
  }
  const float mean = static_cast<float>(sum) / count;
  float squares = 0;
  for (int y = 1; y < in.height - 1; ++y) {
    for (int x = 1; x < in.width - 1; ++x) {
      const float deviation = static_cast<float>(levels.row(y)[x]) - mean;
      squares += deviation * deviation;
    }
  }
  return squares / count;
}

int PreviewSpDispCheck(stPreviewDepth* ctx, bool& recalc) {
  const stDepthStereoBlock& limits = ctx->stereo;
  if (!limits.sceneCheckOn) {
    recalc = false;
    return ZOLVIC_OK;
  }
  EngineImg<> work(SizeOf(*ctx->dispD1));
  if (!work) {
    return STAGE_FAIL(ZOLVIC_ERR_NO_MEM, kDepthTag, "ZolvicCreateImg fail in line%d of %s.\n");
  }
  const float valid_share = ValidShare(*ctx->dispD1);
  // Both calls use the same work image; the second overwrites the first's levels, and just the
  // returned variances matter here.
  const float main_spread = LaplacianVariance(ctx->mainRot, work.get());
  const float disparity_spread = LaplacianVariance(ctx->dispD1, work.get());
  recalc =
      (Below(main_spread, limits.sceneLapMain) && Below(disparity_spread, limits.sceneLapDisp)) ||
      Below(valid_share, limits.sceneValidShare);
  return ZOLVIC_OK;
}

}  // namespace zolvic
