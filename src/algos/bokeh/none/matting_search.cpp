// The first half of shared matting: finding the known pixels that explain each unknown one.
#include <cfloat>

#include "algos/bokeh/none/matting_expand.h"
#include "algos/bokeh/none/matting_steps.h"
#include "basic/utils/saturate.h"

namespace zolvic::matting {
namespace {

// Neighbouring pixels take different rows, so that together they search many directions.
ZolvicPoint StepOf(const ZolvicSharedMattingCtx& record, ZolvicPoint p, int direction) {
  const int32_t* size = record.e_xystep[(p.x + p.y) % 6];
  const int first = size[0] * record.quadrant[direction][0],
            second = size[1] * record.quadrant[direction][1];
  return direction % 2 == 0 ? ZolvicPoint{second, first} : ZolvicPoint{first, second};
}

// Appends the first pixel with `label` on the walk from `p`, if there is one.
void Walk(PlaneView<const uint8_t> labels, ZolvicPoint p, ZolvicPoint step, uint8_t label,
          Samples& samples) {
  do {
    p = {p.x + step.x, p.y + step.y};
    if (p.x < 0 || p.x >= labels.width || p.y < 0 || p.y >= labels.height) return;
  } while (At(labels, p) != label);
  samples.points[samples.count++] = p;
}

// The terms of one target.
template <float (*kEnergy)(const ColorImage&, ZolvicPoint, ZolvicPoint),
          float (*kForeground)(const ColorImage&, ZolvicPoint, const Candidates&),
          float (*kCost)(const ColorImage&, ZolvicPoint, ZolvicPoint, ZolvicPoint, float),
          float (*kSpread)(const ColorImage&, ZolvicPoint)>
struct Terms {
  static float EnergyOf(const ColorImage& image, ZolvicPoint p, ZolvicPoint q) {
    return kEnergy(image, p, q);
  }
  static float Foreground(const ColorImage& image, ZolvicPoint p, const Candidates& candidates) {
    return kForeground(image, p, candidates);
  }
  static float Cost(const ColorImage& image, ZolvicPoint p, ZolvicPoint f, ZolvicPoint b,
                    float pfp) {
    return kCost(image, p, f, b, pfp);
  }
  static float Spread(const ColorImage& image, ZolvicPoint s) { return kSpread(image, s); }
};
using NoneTerms = Terms<EPNone, PfPNone, GpNone, Sigma2None>;
using NeonTerms = Terms<EP, PfP, Gp, Sigma2>;

// High when the colour of `p` changes less toward the foreground than toward the background.
template <typename Terms>
float ForegroundOf(const ColorImage& image, ZolvicPoint p, const Candidates& candidates) {
  const auto least_energy = [&](const Samples& samples) {
    float least = FLT_MAX;
    for (const ZolvicPoint sample : samples)
      least = std::min(least, Terms::EnergyOf(image, p, sample));
    return least;
  };
  const float to_background = least_energy(candidates.background);
  return to_background / (least_energy(candidates.foreground) + FLT_MIN + to_background);
}

template <typename Terms>
void GatherAt(const MattingCall& ctx, int index) {
  const ColorImage& image = ctx.image;
  const ZolvicPoint p = ctx.unknown[index];
  Candidates& candidates = ctx.candidates[index];
  const float pfp = Terms::Foreground(image, p, candidates);

  float least = FLT_MAX;
  ZolvicPoint best_f{}, best_b{};
  for (const ZolvicPoint f : candidates.foreground) {
    for (const ZolvicPoint b : candidates.background) {
      const float cost = Terms::Cost(image, p, f, b, pfp);
      if (cost < least || (cost == 0 && ctx.last_free_pair_wins)) {
        least = cost;
        best_f = f;
        best_b = b;
      }
    }
  }
  if (least == FLT_MAX) return;
  candidates.best = {image[best_f], image[best_b], Terms::Spread(image, best_f),
                     Terms::Spread(image, best_b), true};
  At(ctx.labels, p) = Saturate<uint8_t>(255 * Alpha(image[p], image[best_f], image[best_b]));
}

}  // namespace

int ExpandKnownNone(const ColorImage& image, PlaneView<const uint8_t> trimap, MattingCall& ctx) {
  return ExpandKnownWith<SquaredReach>(image, trimap, ctx, CallSite(__LINE__, __func__));
}

void SampleAt(const MattingCall& ctx, int index) {
  const ZolvicPoint p = ctx.unknown[index];
  for (int direction = 0; direction < ctx.param.kg; ++direction) {
    const ZolvicPoint step = StepOf(*ctx.record, p, direction);
    Walk(ctx.labels, p, step, kForeground, ctx.candidates[index].foreground);
    Walk(ctx.labels, p, step, kBackground, ctx.candidates[index].background);
  }
}

float PfPNone(const ColorImage& image, ZolvicPoint p, const Candidates& candidates) {
  return ForegroundOf<NoneTerms>(image, p, candidates);
}

float PfP(const ColorImage& image, ZolvicPoint p, const Candidates& candidates) {
  return ForegroundOf<NeonTerms>(image, p, candidates);
}

void GathringAt(const MattingCall& ctx, int index) { GatherAt<NoneTerms>(ctx, index); }

// A step of its own, which the gathering runs first.
[[gnu::noinline]] int SampleNone(const MattingCall& ctx) {
  for (int i = 0; i < ctx.unknown_count; ++i) SampleAt(ctx, i);
  return ZOLVIC_OK;
}

int GathringNone(const MattingCall& ctx) {
  if (ctx.param.kg < 0) return Fail(ZOLVIC_ERR_NULL_PTR, "input arguments check fail");
  if (SampleNone(ctx) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_NULL_PTR, "SampleNone fail");
    return ZOLVIC_ERR_UNKNOWN;
  }
  for (int i = 0; i < ctx.unknown_count; ++i) GathringAt(ctx, i);
  return ZOLVIC_OK;
}

void GathringNeonAt(const MattingCall& ctx, int index) { GatherAt<NeonTerms>(ctx, index); }

}  // namespace zolvic::matting
