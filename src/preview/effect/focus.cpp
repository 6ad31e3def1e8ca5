/*
 * Turns a focus point and a blur level into a weight for each pixel, 255 where the picture stays
 * sharp and 0 where it is fully blurred. A job first resets its members and takes its level; mode
 * 0 then averages the depth around the focus point, converts it to a distance, widens that to a
 * band of depth values and maps the depth through a table built from the band. The steps pass
 * their results on through the context, so they must run in that order.
 */
#include "preview/effect/focus.h"

#include <cmath>

namespace zolvic {
namespace {

// Distance times disparity.
constexpr float kDistanceScale = 7279.122F;

struct Level {
  float near_factor;  // The sharp band begins at this share of the focus distance.
  int ksize;
  float sigma;
};

// One row for each level from 0 to 24, so a level must be checked against kLevelWithoutBlur before
// it is used as an index. As the level rises the near share falls and the sharp band widens. Sigma
// falls only within one kernel size: it jumps from 1.6 to 3.0 where the size drops from 7 to 5.
constexpr Level kLevels[kLevelWithoutBlur + 1] = {
    {0.85F, 7, 4.0F}, {0.84F, 7, 3.2F},  {0.83F, 7, 2.7F}, {0.82F, 7, 2.4F}, {0.81F, 7, 1.8F},
    {0.80F, 7, 1.6F}, {0.78F, 5, 3.0F},  {0.77F, 5, 2.7F}, {0.76F, 5, 2.4F}, {0.75F, 5, 2.0F},
    {0.74F, 5, 1.8F}, {0.735F, 5, 1.5F}, {0.73F, 5, 1.2F}, {0.72F, 5, 0.9F}, {0.71F, 3, 2.8F},
    {0.70F, 3, 2.4F}, {0.69F, 3, 2.0F},  {0.68F, 3, 1.8F}, {0.67F, 3, 1.5F}, {0.65F, 3, 1.2F},
    {0.64F, 3, 1.0F}, {0.63F, 3, 0.8F},  {0.62F, 3, 0.5F}, {0.61F, 3, 0.3F}, {0.60F, 3, 0.1F}};

void FindTails(stBokehPreview& ctx) {
  ImgTailValues(ctx.depth, ctx.lowFraction, ctx.highFraction, &ctx.tailLow, &ctx.tailHigh);
}

// The depth value is 255 - dispStep * (kDistanceScale / distance + dispOffset), so it grows with
// the distance. With a dispStep of 4 and no offset, a distance of 145.58 gives 255 - 4 * 50 = 55.
int DepthValueAt(const stBokehPreview& ctx, double distance) {
  return RoundAway<int>(std::fma(-ctx.dispStep, kDistanceScale / distance + ctx.dispOffset, 255.0));
}

// Rises from 0 at `foot` to 255 at `top`.
uint8_t Ramp(int value, int foot, int top) {
  // The foot may lie above the top, which makes the ramp fall: from a foot of 150 to a top of 100,
  // the value 120 gives -30 / -50 * 255, about 153. Values beyond the foot come out negative and
  // saturate to 0. The differences are taken in 64 bits because a foot can be saturated to the
  // limits of int.
  const auto rise = static_cast<float>(int64_t{value} - foot);
  return Saturate<uint8_t>(rise / static_cast<float>(int64_t{top} - foot) * 255);
}

}  // namespace

int ImgTailValues(const ZolvicImg* img, float lowFraction, float highFraction, int32_t* low,
                  int32_t* high) {
  if (!img || !img->data[0] || !low || !high) return FailNull();
  const Histogram counts = CountValues(PlaneOf<const uint8_t>(*img));
  const int pixels = img->width * img->height;
  const auto share = [&](float fraction) {
    return Saturate<int64_t>(fraction * static_cast<float>(pixels));
  };
  *low = 0;
  *high = 255;
  // In the loop's body `below` counts the pixels of values under `value`, as the loop's step adds
  // a value's count on leaving it. If the share is 5, with 4 pixels at 10 and 6 at 11, the tail is
  // 12.
  int64_t below = 0;
  for (int value = 0; value < 256; below += counts[value++]) {
    if (below <= share(lowFraction)) continue;
    *low = value;
    break;
  }
  // Counts the pixels at or below `value`. Of 100 pixels with a share of 95, 3 at 200 and 7 at 190
  // leave 90 from 189 down, so the tail is 189.
  int64_t up_to = pixels;
  for (int value = 255; value >= 0; up_to -= counts[value--]) {
    if (up_to >= share(highFraction)) continue;
    *high = value;
    break;
  }
  return ZOLVIC_OK;
}

int ImgMapTable(const ZolvicImg* src, const uint8_t* table, ZolvicImg* dst) {
  if (!src || !src->data[0] || !table || !dst || !dst->data[0]) return FailNull();
  if (SizeOf(*src) != SizeOf(*dst)) return ZOLVIC_ERR_UNKNOWN;
  ByteTable entries;
  // Reads 256 bytes whatever values the image holds, so the table must have them all.
  std::copy_n(table, entries.size(), entries.begin());
  MapPlane(PlaneOf<const uint8_t>(*src), entries, PlaneOf(*dst));
  return ZOLVIC_OK;
}

int QxPreviewBlurParamInit(stBokehPreview* context, ZolvicPoint* focus, uint32_t level) {
  stBokehPreview& ctx = *context;
  // These defaults matter where a later step finds nothing: focusValue stays 128 if no pixel lies
  // around the focus point.
  ctx.focusValue = 128;
  ctx.bandLow = ctx.tailLow = 0;
  ctx.bandHigh = ctx.tailHigh = 255;
  if (level > kLevelWithoutBlur) {
    return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag, "Bokeh input aperature error\n");
  }
  ctx.level = static_cast<int>(level);
  // The point (0, 0) stands for the centre, so the top left pixel itself cannot be chosen as the
  // focus.
  const bool centre = focus->x == 0 && focus->y == 0;
  ctx.focusX = centre ? ctx.width / 2 : focus->x;
  ctx.focusY = centre ? ctx.height / 2 : focus->y;
  if (IsLensBlur(ctx.blurMode) || ctx.blurMode == kClassBlur) return ZOLVIC_OK;

  const ZolvicImg* depth = ctx.depth;
  // A depth map of another size is logged but does not fail the job, which then keeps the depthRef
  // it had.
  if (depth->width == ctx.width / ctx.D2 && depth->height == ctx.height / ctx.D2) {
    ctx.mode0.depthRef = ctx.depth;
  } else {
    STAGE_FAIL(ZOLVIC_OK, kEffectTag, "input depth size error at Line %d of %s ! \n");
  }
  return ZOLVIC_OK;
}

int QxPreviewSetBlurLevel(stBokehPreview* context, uint32_t level) {
  stBokehPreview& ctx = *context;
  if (level > kLevelWithoutBlur) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag,
                      "input aperture out of range in line%d of %s.\n");
  }
  // Modes 1 and 2 have no Gaussian of their own; a mode beyond the four blurs as mode 0.
  if (ctx.blurMode == kClassBlur) {
    // QxGaussianBlurSeparable takes this as its number of taps, so 11 reaches five pixels to
    // either side. The level has no influence here.
    ctx.mode3.radius = 11;
    ctx.mode3.sigma = 11 * 0.35F;
  } else if (!IsLensBlur(ctx.blurMode)) {
    ctx.mode0.ksize = kLevels[level].ksize;
    ctx.mode0.sigma = kLevels[level].sigma;
  }
  return ZOLVIC_OK;
}

PlaneView<const uint8_t> FocusWindow(const stBokehPreview& ctx, int reach) {
  // The ratio of the heights serves both axes, so the depth map must have the picture's
  // proportions and be no taller than it. With heights of 1080 and 270, the focus (960, 540)
  // becomes (240, 135).
  const int ratio = ctx.height / ctx.depth->height;
  return WindowAround(PlaneOf(*ctx.depth), {ctx.focusX / ratio, ctx.focusY / ratio}, reach);
}

int QxPreviewCalFocusDist(stBokehPreview* context) {
  stBokehPreview& ctx = *context;
  constexpr int kReach = 10;
  const PlaneView<const uint8_t> window = FocusWindow(ctx, kReach);
  int sum = 0;
  ForEachPixel([&](uint8_t value) { sum += value; }, window);
  const int count = window.width * window.height;
  // The window's extent as the focus point gives it, which is negative where the point lies
  // beyond the map; the sum is still that of the pixels in the map.
  const int ratio = ctx.height / ctx.depth->height;
  const auto extent = [&](int at, int size) {
    const int64_t centre = at / ratio;
    return std::min<int64_t>(centre + kReach + 1, size) - std::max<int64_t>(centre - kReach, 0);
  };
  if (extent(ctx.focusY, ctx.depth->height) * extent(ctx.focusX, ctx.depth->width) != count) {
    STAGE_FAIL(ZOLVIC_OK, kEffectTag, "cal focus dist error in line%d of %s.\n");
  }
  if (count > 0) ctx.focusValue = sum / count;

  const float offset = ctx.dispStep * static_cast<float>(ctx.dispOffset);
  const auto value = static_cast<float>(ctx.focusValue);
  // Where offset and value together stay below 255, this is DepthValueAt solved for the distance:
  // value 55 with a dispStep of 4 and no offset gives 4 * 7279.122 / 200, or 145.58.
  ctx.focusDistance = offset + value > 255
                          ? std::fma(-kDistanceScale, ctx.dispStep, 255.0F) - offset
                          : ctx.dispStep * kDistanceScale / (255 - value - offset);
  return ZOLVIC_OK;
}

int QxPreviewCalFocusRange(stBokehPreview* context) {
  stBokehPreview& ctx = *context;
  FindTails(ctx);
  const double focus = ctx.focusDistance;
  const double near = kLevels[ctx.level].near_factor * ctx.focusDistance;
  // The band reaches 0.6 times as far behind the focus as in front of it: at level 0, a focus of
  // 100 gives 85 to 109.
  const double far = std::fma(focus - near, 0.6, focus);
  // The inner bound keeps the focus value inside the band and the outer one then cuts the band at
  // the tail, so the tail wins if they conflict. Value 55 from the example above gives a band of
  // 20 to 72 at level 0, if the tails lie outside it.
  ctx.bandHigh = std::min(ctx.tailHigh, std::max(DepthValueAt(ctx, far), ctx.focusValue));
  ctx.bandLow = std::max(ctx.tailLow, std::min(DepthValueAt(ctx, near), ctx.focusValue));
  return ZOLVIC_OK;
}

int QxPreviewCalFocusMask(stBokehPreview* context) {
  stBokehPreview& ctx = *context;
  const stBokehMode0& keys = ctx.mode0;
  const auto far_limit = [&](int64_t factor, int least, int most) {
    const float width = static_cast<float>(factor * keys.farWidth) / ctx.focusDistance;
    return static_cast<float>(std::clamp(Saturate<int>(width), least, most));
  };
  const float near_fade = std::max(keys.nearGain * static_cast<float>(ctx.bandLow - ctx.tailLow),
                                   static_cast<float>(keys.nearMargin));
  // The lower limit is 20 to 30 and the upper one 30 to 80, so they cannot cross, as std::clamp
  // requires. The fade is thus at least 20 wide, which keeps far_foot apart from bandHigh and
  // Ramp's divisor from being 0.
  const float far_fade = std::clamp(keys.farGain * static_cast<float>(ctx.tailHigh - ctx.bandHigh),
                                    far_limit(20, 20, 30), far_limit(50, 30, 80));
  const int near_foot = Saturate<int>(static_cast<float>(ctx.bandLow) - near_fade);
  const int far_foot = Saturate<int>(static_cast<float>(ctx.bandHigh) + far_fade);

  // Worked out once for each depth value instead of each pixel: 0 up to the near foot, rising to
  // 255 at bandLow, level to bandHigh, then falling to 0 at the far foot.
  const ByteTable weights = Tabulate([&](int value) -> uint8_t {
    if (value < near_foot) return 0;
    if (value < ctx.bandLow) return Ramp(value, near_foot, ctx.bandLow);
    return value <= ctx.bandHigh ? 255 : Ramp(value, far_foot, ctx.bandHigh);
  });
  std::copy(weights.begin(), weights.end(), PlaneOf(*ctx.mode0.focusLut).data);
  const ZolvicImg* depth = ctx.mode0.depthRef;
  // Without a depth map of the right size, mapD2 keeps its earlier weights, and those are what is
  // enlarged into mapFull.
  if (depth && SizeOf(*depth) == SizeOf(*ctx.mapD2)) {
    MapPlane(PlaneOf(*depth), weights, PlaneOf(*ctx.mapD2));
  }
  Rescale(ctx.mapD2, ctx.mapFull);
  return ZOLVIC_OK;
}

}  // namespace zolvic
