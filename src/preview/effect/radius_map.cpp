#include "preview/effect/radius_map.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

void FindTails(stBokehPreview& ctx, const Histogram& counts, const PlaneView<uint8_t>& plane) {
  const auto width = static_cast<float>(plane.width);
  const auto height = static_cast<float>(plane.height);
  FindTail(counts, 0, 1, ctx.tailLowFraction * (width * height), ctx.tailLow);
  FindTail(counts, 255, -1, ctx.tailHighFraction * width * height, ctx.tailHigh);
}

// Clips the map in place to its tails; later jobs without a new map see it clipped.
void ClipToTails(const stBokehPreview& ctx, const PlaneView<uint8_t>& plane) {
  const auto low = static_cast<uint8_t>(ctx.tailLow);
  const auto high = static_cast<uint8_t>(ctx.tailHigh);
  ForEachPixel([=](uint8_t& value) { value = value > high ? high : std::max(value, low); }, plane);
}

// The focus value of the map as it stands.
void SetFocusValue(stBokehPreview& ctx) {
  uint8_t median = 0;
  CalFocusDisp(&ctx, &median);
  ctx.focusValue = median;
}

// The band is laid out in 1 / (255 - value), which grows like the distance. It is up to two and a
// half times as wide for a far focus.
void SetBand(stBokehPreview& ctx) {
  const float distance = 1 / static_cast<float>(255 - ctx.focusValue);
  const float widening = static_cast<float>(std::max(ctx.focusValue - 127, 0)) * (1.5F / 127);
  const float width = std::fma(widening, ctx.bandWidth, ctx.bandWidth);
  // 255 - round(1 / at), the quotient held to `most`; a band edge beyond the i32 range is held
  // to it.
  const auto value_at = [](float at, int most) {
    const int64_t quotient = std::min(RoundAway<int32_t>(1 / at), most);
    return Saturate<int32_t>(255 - quotient);
  };

  ctx.bandHigh = ctx.tailHigh;
  ctx.bandLow = ctx.tailLow;
  if (ctx.tailHigh > ctx.focusValue + 5) {
    ctx.bandHigh = std::min(ctx.tailHigh, value_at(distance + width, INT32_MAX));
  }
  if (ctx.tailLow < ctx.focusValue - 3) {
    // Below the focus the quotient is capped at 255 from above only: a negative one puts the band
    // edge beyond 255.
    ctx.bandLow = std::max(ctx.tailLow, value_at(std::fma(-ctx.nearFactor, width, distance), 255));
  }
}

// A background that the clipped tails fold onto the focus must cover at least this share of the
// map.
constexpr float kFoldedShare = 0.02F;

// When the band reaches both tails, neither side has a span and both radius limits are 0: nothing
// would blur, and clipping would fold all beyond the tails onto the focus, as with a large object
// in focus before a small background. When what lies beyond the tails is at least kFoldedShare of
// the map, the tails then move out to the values the map holds at its ends; a few stray pixels
// beyond them (a flat scene) leave the tails where they are, and that scene sharp.
bool ReopenEmptyTails(stBokehPreview& ctx, const Histogram& counts) {
  if (ctx.bandHigh != ctx.tailHigh || ctx.bandLow != ctx.tailLow) return false;
  uint64_t total = 0, beyond = 0;
  for (int value = 0; value < 256; ++value) {
    total += counts[value];
    if (value < ctx.tailLow || value > ctx.tailHigh) beyond += counts[value];
  }
  if (beyond == 0 || static_cast<float>(beyond) < kFoldedShare * static_cast<float>(total)) {
    return false;
  }
  int lowest = 0;
  int highest = 255;
  while (lowest < 255 && counts[lowest] == 0) ++lowest;
  while (highest > 0 && counts[highest] == 0) --highest;
  ctx.tailLow = std::min(ctx.tailLow, lowest);
  ctx.tailHigh = std::max(ctx.tailHigh, highest);
  return true;
}

// 1 at level 11, 1 + levelBoost at level 0 and 1/13 at level 23.
float LevelFactor(const stBokehPreview& ctx) {
  const auto steps = static_cast<float>(ctx.level - 11);
  return ctx.level > 11 ? 1 - steps * (1.0F / 13) : 1 - steps * (1.0F / 11) * ctx.levelBoost;
}

void SetRadiusLimits(stBokehPreview& ctx) {
  // In whole radius values, and at least 0: a negative limit would wrap to a radius past the disc
  // and box tables.
  const auto limit = [&](float gain, int span, float share) -> int64_t {
    const float steps = static_cast<float>(ctx.radiusScale) *
                        std::log(static_cast<float>(std::abs(int64_t{span}) + 1));
    const float nominal =
        std::ceil(ctx.radiusGain * (share * (gain * steps / static_cast<float>(ctx.D1))));
    return std::max(0, Saturate<int>(std::min(RadiusCap(ctx), LevelFactor(ctx) * nominal)));
  };
  // Mode 3 counts in classes, four to a radius value. The limits keep their low 8 bits.
  const int unit = ctx.blurMode == kClassBlur ? 4 : 1;
  const int64_t far = unit * limit(ctx.farRadiusGain, ctx.tailHigh - ctx.bandHigh, 1);
  const int64_t near = unit * limit(ctx.nearRadiusGain, ctx.bandLow - ctx.tailLow, 0.8333333F);
  ctx.farRadiusMax = static_cast<uint8_t>(far);
  ctx.nearRadiusMax = static_cast<uint8_t>(near);
  // Mode 3's largest class, four times the larger byte, is held at 255 rather than wrap.
  ctx.radiusMax = ctx.blurMode == kClassBlur
                      ? Saturate<uint8_t>(unit * std::max(ctx.farRadiusMax, ctx.nearRadiusMax))
                      : static_cast<uint8_t>(std::max(far, near));
}

// A span of 0 gives the limit.
float RadiusAt(int distance, int span, float exponent, float limit) {
  const float share = static_cast<float>(distance) * (1 / static_cast<float>(span));
  return std::fmin(std::pow(share, exponent) * limit, limit);
}

}  // namespace

// The median around the focus point as the clipped map has it, but never 0.
int CalFocusDisp(const stBokehPreview* context, uint8_t* median) {
  if (!context || !context->depth || !median) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag, "NULL_PTR at Line %d of %s ! \n");
  }
  const stBokehPreview& ctx = *context;
  const PlaneView<const uint8_t> window = FocusWindow(ctx, 5);
  Histogram counts{};
  ForEachPixel([&](uint8_t value) { ++counts[std::clamp<int>(value, ctx.tailLow, ctx.tailHigh)]; },
               window);
  const uint32_t half = window.width * window.height / 2;
  int value = 1;
  for (uint32_t up_to = counts[0] + counts[1]; up_to < half; up_to += counts[value]) ++value;
  *median = static_cast<uint8_t>(value);
  return ZOLVIC_OK;
}

int EliminateAbnormalDisp(stBokehPreview* ctx, ZolvicImg* depth) {
  if (!ctx || !depth || !depth->data[0]) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag, "NULL_PTR at Line %d of %s ! \n");
  }
  const PlaneView<uint8_t> plane = PlaneOf(*depth);
  FindTails(*ctx, CountValues(plane), plane);
  ClipToTails(*ctx, plane);
  return ZOLVIC_OK;
}

// The tails are found before the focus and the band, as by EliminateAbnormalDisp, but the map is
// clipped last: where the band would reach both tails, they first move out (ReopenEmptyTails).
int DofSegmentation(stBokehPreview* ctx, ZolvicImg* depth) {
  if (!ctx || !depth || !depth->data[0]) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag, "NULL_PTR at Line %d of %s ! \n");
  }
  stBokehPreview& seg = *ctx;
  const PlaneView<uint8_t> plane = PlaneOf(*depth);
  const Histogram counts = CountValues(plane);
  FindTails(seg, counts, plane);
  SetFocusValue(seg);
  SetBand(seg);
  if (ReopenEmptyTails(seg, counts)) {
    SetFocusValue(seg);
    SetBand(seg);
  }
  ClipToTails(seg, plane);
  return ZOLVIC_OK;
}

float RadiusCap(const stBokehPreview& ctx) {
  const int pixels = 20 / ctx.D1;
  const float cap = ctx.radiusGain * static_cast<float>(pixels);
  return ctx.blurMode == kClassBlur ? cap : cap * static_cast<float>(ctx.radiusScale);
}

int FillRadiusLut(stBokehPreview& ctx, int far_end) {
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
  return ZOLVIC_OK;
}

int CircleofConfusionMapping(stBokehPreview* ctx) {
  if (!ctx) return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag, "NULL_PTR at Line %d of %s ! \n");
  return FillRadiusLut(*ctx, ctx->tailHigh);
}

int DofSegLUT(const ZolvicImg* src, const float* table, ZolvicImg* dst) {
  if (!src || !src->data[0] || !table || !dst || !dst->data[0]) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag, "NULL_PTR at Line %d of %s ! \n");
  }
  const ByteTable bytes =
      Tabulate([table](int value) { return Saturate<uint8_t>(std::ceil(table[value])); });
  MapPlane(PlaneOf<const uint8_t>(*src), bytes, PlaneOf(*dst));
  return ZOLVIC_OK;
}

int CalcRadiusMap(stBokehPreview* ctx, ZolvicImg* depth) {
  if (!ctx || !depth || !depth->data[0]) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag, "NULL_PTR at Line %d of %s ! \n");
  }
  SetRadiusLimits(*ctx);
  FillRadiusLut(*ctx, ctx->tailHigh);
  // Without mapD2 the mapping is skipped, with its message, and the job goes on.
  DofSegLUT(depth, ctx->radiusLut, ctx->mapD2);
  Rescale(ctx->mapD2, ctx->mapFull);
  return ZOLVIC_OK;
}

}  // namespace zolvic
