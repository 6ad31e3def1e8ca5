// The first half of shared matting: finding the known pixels that explain each unknown one.
#include <cfloat>

#include "algos/bokeh/none/matting_expand.h"
#include "algos/bokeh/none/matting_steps.h"
#include "basic/utils/saturate.h"

namespace zolvic::matting {
namespace {

// Neighbouring pixels take different rows, so that together they search many directions.
constexpr int e_xystep[6][2] = {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}};
constexpr int quadrant[kMaxDirections][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};

ZolvicPoint StepOf(ZolvicPoint p, int direction) {
  const int* size = e_xystep[(p.x + p.y) % 6];
  const int first = size[0] * quadrant[direction][0], second = size[1] * quadrant[direction][1];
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

// The probability that `p` is foreground: high when its colour changes less toward that side.
float PfPNone(const ColorImage& image, ZolvicPoint p, const Candidates& candidates) {
  const auto least_energy = [&](const Samples& samples) {
    float least = FLT_MAX;
    for (const ZolvicPoint sample : samples) least = std::min(least, EPNone(image, p, sample));
    return least;
  };
  const float to_background = least_energy(candidates.background);
  return to_background / (least_energy(candidates.foreground) + FLT_MIN + to_background);
}

}  // namespace

int ExpandKnownNone(const ColorImage& image, PlaneView<const uint8_t> trimap,
                    ZolvicSharedMattingCtx& ctx) {
  return ExpandKnownWith<SquaredReach>(image, trimap, ctx);
}

void SampleNone(const ZolvicSharedMattingCtx& ctx, int index) {
  const ZolvicPoint p = ctx.unknown[index];
  for (int direction = 0; direction < ctx.param.kg; ++direction) {
    Walk(ctx.labels, p, StepOf(p, direction), kForeground, ctx.candidates[index].foreground);
    Walk(ctx.labels, p, StepOf(p, direction), kBackground, ctx.candidates[index].background);
  }
}

void GathringNone(const ZolvicSharedMattingCtx& ctx, int index) {
  const ColorImage& image = ctx.image;
  const ZolvicPoint p = ctx.unknown[index];
  Candidates& candidates = ctx.candidates[index];
  const float pfp = PfPNone(image, p, candidates);

  float least = FLT_MAX;
  ZolvicPoint best_f{}, best_b{};
  for (const ZolvicPoint f : candidates.foreground) {
    for (const ZolvicPoint b : candidates.background) {
      const float cost = GpNone(image, p, f, b, pfp);
      if (cost < least || (cost == 0 && ctx.last_free_pair_wins)) {
        least = cost;
        best_f = f;
        best_b = b;
      }
    }
  }
  if (least == FLT_MAX) return;
  candidates.best = {image[best_f], image[best_b], Sigma2None(image, best_f),
                     Sigma2None(image, best_b), true};
  At(ctx.labels, p) = Saturate<uint8_t>(255 * Alpha(image[p], image[best_f], image[best_b]));
}

}  // namespace zolvic::matting
