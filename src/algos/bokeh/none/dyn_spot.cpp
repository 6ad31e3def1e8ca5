/*
 * Brightens each pixel with the brightest samples found along an arc, or a spiral, about a centre.
 * DynSpotNone has BeginDynSpot set up the sweep, which must come before any sampling;
 * ForEachSample then picks the pixels the mask admits, and WalkArc lists the sample positions of
 * each. The callback reads samples from src and compares them with what dst holds so far, so dst
 * accumulates the maximum over the walk.
 */
#include "algos/bokeh/core/dyn_spot.h"

#include "basic/mat/core/img.h"
#include "basic/mat/core/operands.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

constexpr float kPi = 3.14159265F;

struct Direction {
  float cos;
  float sin;
};

// 32768 units make a turn.
float FixedSine(uint32_t units) {
  // Bit 0x2000 marks the second and fourth quarters, where the sine runs backwards: 0x3000
  // complements to a phase of 0x0fff in its low 13 bits, just short of entry 16. Bit 0x4000 marks
  // the negative half. Five bits choose the entry and eight interpolate to the next, so the table
  // needs 33 entries.
  const uint32_t phase = units & 0x2000 ? ~units : units;
  const int low = DynSpotSineQ15[phase >> 8 & 31];
  const int high = DynSpotSineQ15[(phase >> 8 & 31) + 1];
  const int value = low + ((high - low) * static_cast<int>(phase & 255) >> 8);
  return static_cast<float>(units & 0x4000 ? -value : value) * 3.051851e-05F;
}

Direction DirectionOf(float radians) {
  const auto units = static_cast<uint32_t>(Saturate<int>(radians * 5215.189F));
  // Modulo a turn, subtracting 0x5fff adds 8193 units, a quarter turn and one unit, which makes
  // the sine a cosine. Negative angles wrap to large unsigned values, of which only the low 15
  // bits count.
  return {FixedSine(units - 0x5fff), FixedSine(units)};
}

float PolarAngle(float dx, float dy) {
  const float ax = std::abs(dx);
  const float ay = std::abs(dy);
  // The ratio stays within 0 to 1, where the polynomial approximates the arctangent, and the folds
  // below restore the octant. For (-1, 2) it is 0.5, giving 0.464, then 1.107, then 2.034. The
  // tiny addend avoids 0 / 0 at the centre.
  const float t = std::min(ax, ay) / (std::max(ax, ay) + 2.220446e-16F);
  const float t2 = t * t;
  float angle = t * (0.99978787F + t2 * (-0.3258084F + t2 * (0.15557866F - 0.044326555F * t2)));
  if (ay > ax) angle = kPi / 2 - angle;
  if (dx < 0) angle = kPi - angle;
  return dy < 0 ? -angle : angle;
}

// Calls visit(x, y) for the samples of the pixel `at` that are other pixels, and lie before the
// last row and column.
template <typename Visit>
void WalkArc(const DynSpotSweep& sweep, float gain, ZolvicPoint at, Visit visit) {
  const auto dx = static_cast<float>(at.x - sweep.centre.x);
  const auto dy = static_cast<float>(at.y - sweep.centre.y);
  float radius = std::sqrt(dx * dx + dy * dy);
  const float length = gain * std::abs(radius * sweep.angle);
  // The added 1 gives a pixel at the centre one sample, so the division for `step` is defined.
  const int samples = Saturate<int>(length + 1);
  Direction d = DirectionOf(PolarAngle(dx, dy) - sweep.angle * sweep.stretch);
  const Direction step = DirectionOf(-sweep.angle / samples);
  if (sweep.spiral) radius -= sweep.stretch * length;

  for (int i = 0; i < samples; ++i) {
    if (sweep.spiral) radius -= 1;
    // Adds the step's angle by the rotation formula, which spares a table lookup per sample. It
    // precedes the use of d, so the first sample lies one step past the start.
    d = {d.cos * step.cos - d.sin * step.sin, d.sin * step.cos + d.cos * step.sin};
    const int x = RoundAway<int>(sweep.centre.x + radius * d.cos);
    const int y = RoundAway<int>(sweep.centre.y + radius * d.sin);
    const bool inside = x >= 0 && y >= 0 && x < sweep.size.w - 1 && y < sweep.size.h - 1;
    if (inside && (x != at.x || y != at.y)) visit(x, y);
  }
}

// Calls take(pixel, sample) for each pair that the mask admits.
template <typename Take>
void ForEachSample(const ZolvicDynSpotParam& param, const DynSpotSweep& sweep, Take take) {
  const PlaneView<uint8_t> mask = PlaneOf(*param.images->mask);
  // A mask without data admits everything. Pixels to draw and samples to take have thresholds of
  // their own.
  const auto admits = [&](int x, int y, int least) {
    return !mask.data || mask.row(y)[x] >= least;
  };
  for (int y = 0; y < sweep.size.h; ++y) {
    for (int x = 0; x < sweep.size.w; ++x) {
      if (!admits(x, y, param.mask_threshold)) continue;
      WalkArc(sweep, param.gain, {x, y}, [&](int sx, int sy) {
        if (admits(sx, sy, param.sample_threshold)) take(ZolvicPoint{x, y}, ZolvicPoint{sx, sy});
      });
    }
  }
}

}  // namespace

int DynSpotNone(ZolvicBokehHandle* handle, ZolvicDynSpotParam* param) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !param) return FailNull(site);
  // Without its images the record names nothing to draw, and the copy would read through null.
  const ZolvicDynSpotImages* images = param->images;
  if (!images || !images->src || !images->mask || !images->dst) return FailNull(site);
  DynSpotSweep sweep{};
  ZOLVIC_TRY(BeginDynSpot(*param, sweep, site));
  ZOLVIC_TRY(Require(IsDynSpotMode(*param), "error dynspot type", site));
  const ZolvicImg& src = *images->src;
  const ZolvicImg& dst = *images->dst;
  if (IsSemiPlanar(src)) {
    ForEachSample(*param, sweep, [&](ZolvicPoint to, ZolvicPoint from) {
      const uint8_t luma = PlaneOf(src).row(from.y)[from.x];
      // Luma alone decides, and the winner's chroma pair comes along; a tie keeps what is there.
      // Four pixels share a pair, so the last winner among them sets its colour.
      if (luma <= PlaneOf(dst).row(to.y)[to.x]) return;
      PlaneOf(dst).row(to.y)[to.x] = luma;
      std::copy_n(ChromaPairsOf(src).pixel(from.x / 2, from.y / 2), 2,
                  ChromaPairsOf(dst).pixel(to.x / 2, to.y / 2));
    });
  } else {
    ForEachSample(*param, sweep, [&](ZolvicPoint to, ZolvicPoint from) {
      const uint8_t* sample = PlaneOf(src, 3).pixel(from.x, from.y);
      uint8_t* pixel = PlaneOf(dst, 3).pixel(to.x, to.y);
      // Channels compete separately: (200, 10, 10) and (10, 200, 10) give (200, 200, 10).
      for (int c = 0; c < 3; ++c) pixel[c] = std::max(pixel[c], sample[c]);
    });
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
