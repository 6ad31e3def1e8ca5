#include "preview/depth/disparity_checks.h"

namespace zolvic {
namespace {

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
  const uint32_t scale = shrink * shrink * shrink * shrink;
  if (scale != 0) ClearRareValues(PlaneOf(*ctx->dispD1), kLeastAtHalfSize / scale);
}

float LaplacianVariance(const ZolvicImg* src) {
  const PlaneView<const uint8_t> in = PlaneOf(*src);
  int64_t sum = 0;
  int64_t squares = 0;
  for (int y = 1; y < in.height - 1; ++y) {
    const uint8_t* above = in.row(y - 1);
    const uint8_t* row = in.row(y);
    const uint8_t* below = in.row(y + 1);
    for (int x = 1; x < in.width - 1; ++x) {
      const int laplacian = above[x] + below[x] + row[x - 1] + row[x + 1] - 4 * row[x];
      const int level = (255 * laplacian + 260865) / 2047;
      sum += level;
      squares += static_cast<uint32_t>(level * level);
    }
  }
  const double count = static_cast<double>(in.width - 2) * (in.height - 2);
  const double mean = static_cast<double>(sum) / count;
  return static_cast<float>(static_cast<double>(squares) / count - mean * mean);
}

int PreviewSpDispCheck(stPreviewDepth* ctx, bool& recalc) {
  const stDepthStereoBlock& limits = ctx->stereo;
  const auto is_flat = [&] {
    return Below(LaplacianVariance(ctx->mainRot), limits.sceneLapMain) &&
           Below(LaplacianVariance(ctx->dispD1), limits.sceneLapDisp);
  };
  recalc =
      limits.sceneCheckOn && (Below(ValidShare(*ctx->dispD1), limits.sceneValidShare) || is_flat());
  return ZOLVIC_OK;
}

}  // namespace zolvic
