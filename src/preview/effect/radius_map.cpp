#include "preview/effect/radius_map.h"

#include <cmath>

#include "preview/effect/focus.h"

namespace zolvic {
namespace {

// Walks the histogram from `first` by `step` until more than `share` pixels have been passed.
void FindTail(const Histogram& counts, int first, int step, float share, int32_t& tail) {
  uint32_t passed = 0;
  for (int value = first; value >= 0 && value < 256; value += step) {
    passed += counts[value];
    if (share >= static_cast<float>(passed)) continue;
    tail = value;
    return;
  }
}

// The median around the focus point, but never 0.
int CalFocusDisp(const stBokehPreview& ctx) {
  const PlaneView<const uint8_t> window = FocusWindow(ctx, 5);
  const Histogram counts = CountValues(window);
  const uint32_t half = window.width * window.height / 2;
  int value = 1;
  for (uint32_t up_to = counts[0] + counts[1]; up_to < half; up_to += counts[value]) ++value;
  return value;
}

// 1 at level 11, 1 + levelBoost at level 0 and 1/13 at level 23.
float LevelFactor(const stBokehPreview& ctx) {
  const auto steps = static_cast<float>(ctx.level - 11);
  return ctx.level > 11 ? 1 - steps * (1.0F / 13) : 1 - steps * (1.0F / 11) * ctx.levelBoost;
}

void SetRadiusLimits(stBokehPreview& ctx) {
  const auto limit = [&](float gain, int span, float share) {
    const float steps =
        static_cast<float>(ctx.radiusScale) * std::log(static_cast<float>(std::abs(span) + 1));
    const float nominal =
        std::ceil(ctx.radiusGain * (share * (gain * steps / static_cast<float>(ctx.D1))));
    return Saturate<uint8_t>(std::min(RadiusCap(ctx), LevelFactor(ctx) * nominal));
  };
  // Mode 3 counts in classes, four to a radius value.
  const int unit = ctx.blurMode == kClassBlur ? 4 : 1;
  ctx.farRadiusMax =
      Saturate<uint8_t>(unit * limit(ctx.farRadiusGain, ctx.tailHigh - ctx.bandHigh, 1));
  ctx.nearRadiusMax =
      Saturate<uint8_t>(unit * limit(ctx.nearRadiusGain, ctx.bandLow - ctx.tailLow, 0.8333333F));
  ctx.radiusMax = Saturate<uint8_t>(unit * std::max(ctx.farRadiusMax, ctx.nearRadiusMax));
}

// A span of 0 gives the limit.
float RadiusAt(int distance, int span, float exponent, float limit) {
  const float share = static_cast<float>(distance) * (1 / static_cast<float>(span));
  return std::fmin(std::pow(share, exponent) * limit, limit);
}

}  // namespace

int EliminateAbnormalDisp(stBokehPreview* ctx, ZolvicImg* depth) {
  if (!ctx || !depth || !depth->data[0]) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag, "NULL_PTR at Line %d of %s ! \n");
  }
  const PlaneView<uint8_t> plane = PlaneOf(*depth);
  const Histogram counts = CountValues(plane);
  const auto width = static_cast<float>(plane.width);
  const auto height = static_cast<float>(plane.height);
  FindTail(counts, 0, 1, ctx->tailLowFraction * (width * height), ctx->tailLow);
  FindTail(counts, 255, -1, ctx->tailHighFraction * width * height, ctx->tailHigh);

  const auto low = static_cast<uint8_t>(ctx->tailLow);
  const auto high = static_cast<uint8_t>(ctx->tailHigh);
  ForEachPixel([=](uint8_t& value) { value = value > high ? high : std::max(value, low); }, plane);
  return ZOLVIC_OK;
}

int DofSegmentation(stBokehPreview* ctx, ZolvicImg* depth) {
  if (!ctx || !depth || !depth->data[0]) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag, "NULL_PTR at Line %d of %s ! \n");
  }
  if (EliminateAbnormalDisp(ctx, depth) != ZOLVIC_OK) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag,
                      "EliminateAbnormalDisp fail at line%d of %s.\n");
  }
  stBokehPreview& seg = *ctx;
  seg.focusValue = CalFocusDisp(seg);

  // The band is laid out in 1 / (255 - value), which grows like the distance. It is up to two and
  // a half times as wide for a far focus.
  const float distance = 1 / static_cast<float>(255 - seg.focusValue);
  const float widening = static_cast<float>(std::max(seg.focusValue - 127, 0)) * (1.5F / 127);
  const float width = std::fma(widening, seg.bandWidth, seg.bandWidth);
  const auto value_at = [](float at) { return 255 - RoundAway<int16_t>(1 / at); };

  seg.bandHigh = seg.tailHigh;
  seg.bandLow = seg.tailLow;
  if (seg.tailHigh > seg.focusValue + 5) {
    seg.bandHigh = std::min(seg.tailHigh, value_at(distance + width));
  }
  if (seg.tailLow < seg.focusValue - 3) {
    seg.bandLow = std::max(seg.tailLow, value_at(std::fma(-seg.nearFactor, width, distance)));
  }
  return ZOLVIC_OK;
}

float RadiusCap(const stBokehPreview& ctx) {
  const int pixels = 20 / ctx.D1;
  const float cap = ctx.radiusGain * static_cast<float>(pixels);
  return ctx.blurMode == kClassBlur ? cap : cap * static_cast<float>(ctx.radiusScale);
}

void CircleofConfusionMapping(stBokehPreview& ctx, int far_end) {
  for (int value = 0; value < 256; ++value) {
    float& radius = ctx.radiusLut[value] = 0;
    if (value > ctx.bandHigh) {
      radius =
          RadiusAt(value - ctx.bandHigh, far_end - ctx.bandHigh, ctx.farExponent, ctx.farRadiusMax);
    } else if (value < ctx.bandLow) {
      radius = RadiusAt(ctx.bandLow - value, ctx.bandLow - ctx.tailLow, ctx.nearExponent,
                        ctx.nearRadiusMax);
    }
  }
}

void DofSegLUT(const stBokehPreview& ctx, float scale, PlaneView<uint8_t> radii) {
  const ByteTable table = Tabulate(
      [&](int value) { return Saturate<uint8_t>(std::ceil(ctx.radiusLut[value] * scale)); });
  MapPlane(PlaneOf(*ctx.depth), table, radii);
}

int CalcRadiusMap(stBokehPreview& ctx) {
  SetRadiusLimits(ctx);
  CircleofConfusionMapping(ctx, ctx.tailHigh);
  DofSegLUT(ctx, 1, PlaneOf(*ctx.mapD2));
  return ctx.mapFull ? Rescale(ctx.mapD2, ctx.mapFull) : ZOLVIC_OK;
}

}  // namespace zolvic
