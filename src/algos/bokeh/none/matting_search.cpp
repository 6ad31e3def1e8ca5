// The first half of shared matting: finding the known pixels that explain each unknown one.
#include <cfloat>

#include "algos/bokeh/none/matting_expand.h"
#include "algos/bokeh/none/matting_steps.h"
#include "basic/utils/saturate.h"

namespace zolvic::matting {
namespace {

// The step of one walk, in rows and columns. Neighbouring pixels take different rows of the step
// table, so that together they search many directions.
Position StepOf(const ZolvicSharedMattingCtx& record, Position p, int direction) {
  // For the pixel (2, 3) the sum 5 picks the pair {1, 3}. Directions 0 to 3 then step by (1, 3),
  // (-3, 1), (-1, -3) and (3, -1), each a quarter turn from the one before; the swap in odd
  // directions is what turns them.
  const int32_t* size = record.e_xystep[(p.row + p.col) % 6];
  const int first = size[0] * record.quadrant[direction][0],
            second = size[1] * record.quadrant[direction][1];
  return direction % 2 == 0 ? Position{first, second} : Position{second, first};
}

// Appends the first pixel with `label` on the walk from `p`, if there is one.
void Walk(PlaneView<const uint8_t> labels, Position p, Position step, uint8_t label,
          Samples& samples) {
  // Moves before it tests, so `p` itself is no candidate, and checks the bounds before the label
  // is read. No pair in the step table is zero in both parts, so a walk that meets no match ends
  // at the border.
  do {
    p = {p.row + step.row, p.col + step.col};
    if (p.col < 0 || p.col >= labels.width || p.row < 0 || p.row >= labels.height) return;
  } while (At(labels, p) != label);
  // There is room because the lists start at count 0, SampleAt adds at most one sample per
  // direction to each, and the sampling step refuses a `kg` above kMaxDirections.
  samples.points[samples.count++] = p;
}

// High when the colour of `p` changes less toward the foreground than toward the background; 0
// without an image.
template <typename Terms>
float ForegroundOf(Position p, const Samples& foreground, const Samples& background,
                   const ColorImage* image, CallSite site) {
  if (!image) {
    FailNull(site);
    return 0;
  }
  const auto least_energy = [&](const Samples& samples) {
    // An empty list leaves FLT_MAX. Without background samples alone the result is near 1, without
    // foreground samples near 0; GatherAt then has no pair to use it on.
    float least = FLT_MAX;
    for (const Position sample : samples)
      least = std::min(least, Terms::EP(p.row, p.col, sample.row, sample.col, image));
    return least;
  };
  const float to_background = least_energy(background);
  // Energies of 30 toward the background and 10 toward the foreground give 30 / 40 = 0.75. FLT_MIN
  // keeps the divisor above 0 when both energies are 0, and the result is then 0.
  return to_background / (least_energy(foreground) + FLT_MIN + to_background);
}

// Tries each foreground sample with each background sample, at most 16 pairs, and keeps the
// cheapest. It writes only the pixel's own tuple, index entry and label, which is what lets
// different indices run at once.
template <typename Terms,
          float (*kForeground)(Position, const Samples&, const Samples&, const ColorImage*)>
void GatherAt(const MattingCall& ctx, int index) {
  const ColorImage& image = ctx.image;
  const ZolvicSize dims = {ctx.param.width, ctx.param.height};
  const Position p = ctx.unknown[index];
  const Samples &foreground = ctx.foreground[index], &background = ctx.background[index];
  const float pfp = kForeground(p, foreground, background, &image);

  float least = FLT_MAX;
  Position best_f{}, best_b{};
  ZolvicTuple& tuple = ctx.tuples[index];
  // Reset before the search, because SizeTuples can leave old elements in place. A pixel without a
  // pair then keeps the flag -1 instead of an earlier result.
  tuple = {{}, {}, 0, 0, -1};
  At(ctx.index, p) = index;
  for (const Position f : foreground) {
    const float dpf = Distance(p, f);
    for (const Position b : background) {
      const float cost = Terms::Gp(p, f, b, &image, &dims, dpf, pfp);
      // The strict comparison keeps the first of equal costs. With costs 0, 5, 0 the first pair
      // stays, unless `last_free_pair_wins` is set, which moves the choice to the third.
      if (cost < least || (cost == 0 && ctx.last_free_pair_wins)) {
        least = cost;
        best_f = f;
        best_b = b;
      }
    }
  }
  // Nothing lowered `least`, as when either list is empty: the label stays as the expansion left
  // it.
  if (least == FLT_MAX) return;
  tuple = {image[best_f], image[best_b], Terms::Sigma2(best_f, &image, &dims),
           Terms::Sigma2(best_b, &image, &dims), 1};
  // Overwrites a label that Walk reads: an alpha of 0.2 becomes 51, and alphas of 0 and 1 become
  // the values of known labels. Sampling must therefore be finished for the whole list before the
  // first pixel is gathered.
  At(ctx.labels, p) = Saturate<uint8_t>(255 * Alpha(image[p], image[best_f], image[best_b]));
}

}  // namespace

int ExpandKnownNone(const ZolvicMat& image, ZolvicMat& trimap, ZolvicSharedMattingCtx& ctx) {
  return ExpandKnownWith<SquaredReach>(image, trimap, ctx, CallSite(__LINE__, __func__));
}

void SampleAt(const MattingCall& ctx, int index) {
  const Position p = ctx.unknown[index];
  // With `kg` at 0 or below no walk is made, and both lists stay empty.
  for (int direction = 0; direction < ctx.param.kg; ++direction) {
    const Position step = StepOf(*ctx.record, p, direction);
    // Both walks start again from `p`, so a sample of one side is found even when it lies beyond a
    // pixel of the other.
    Walk(ctx.labels, p, step, kForeground, ctx.foreground[index]);
    Walk(ctx.labels, p, step, kBackground, ctx.background[index]);
  }
}

float PfPNone(Position p, const Samples& foreground, const Samples& background,
              const ColorImage* image) {
  return ForegroundOf<PortableCostTerms>(p, foreground, background, image,
                                         CallSite(__LINE__, __func__));
}

float PfP(Position p, const Samples& foreground, const Samples& background,
          const ColorImage* image) {
  return ForegroundOf<NeonCostTerms>(p, foreground, background, image,
                                     CallSite(__LINE__, __func__));
}

void GathringAt(const MattingCall& ctx, int index) {
  GatherAt<PortableCostTerms, PfPNone>(ctx, index);
}

MattingCall StepCall(ZolvicSharedMattingCtx& record, const ZolvicMat* image, ZolvicMat* trimap,
                     ZolvicMat* matte, ZolvicMat* delta, bool last_free_pair_wins) {
  const ZolvicSharedMattingParam param = {record.width, record.height, record.ki,
                                          record.kg,    record.kc,     0};
  MattingCall call{param,
                   last_free_pair_wins,
                   image ? ColorImage(*image) : ColorImage(),
                   matte ? PlaneOf<uint8_t>(*matte) : PlaneView<uint8_t>{},
                   {}};
  if (trimap) call.labels = PlaneOf<uint8_t>(*trimap);
  if (record.index) call.index = PlaneOf<int>(*record.index);
  if (record.confidence) call.trust = PlaneOf<float>(*record.confidence);
  if (delta) call.delta = PlaneOf<uint8_t>(*delta);
  if (!record.ftuples.empty()) {
    call.estimates = TightPlane(record.ftuples.data(), record.width, record.height);
  }
  // These are raw pointers into the record's vectors. A step must size its lists before it calls
  // this, since a later growth could move the elements away from the views.
  call.unknown = record.unknown.data();
  call.unknown_count = static_cast<int>(record.unknown.size());
  call.tuples = record.tuples.data();
  call.record = &record;
  return call;
}

int SizeSampleLists(SampleList& foreground, SampleList& background,
                    const ZolvicSharedMattingCtx& ctx, CallSite site) {
  return Guarded(
      [&] {
        // Replaces every element, where a resize would keep the old ones: Walk appends at `count`,
        // so samples left from an earlier run would otherwise remain and use up the room.
        foreground.assign(ctx.unknown.size(), Samples{});
        background.assign(ctx.unknown.size(), Samples{});
        return ZOLVIC_OK;
      },
      site);
}

int SizeTuples(ZolvicSharedMattingCtx& ctx, CallSite site) {
  return Guarded(
      [&] {
        ctx.tuples.resize(ctx.unknown.size());
        return ZOLVIC_OK;
      },
      site);
}

int SizeFtuples(ZolvicSharedMattingCtx& ctx, CallSite site) {
  return Guarded(
      [&] {
        // The cast comes before the product, so 50000 by 50000 does not overflow an int. The view
        // made in StepCall spans width by height elements, which leaves the last one outside it.
        ctx.ftuples.resize(static_cast<size_t>(ctx.width) * ctx.height + 1);
        return ZOLVIC_OK;
      },
      site);
}

int SampleNone(SampleList* foreground, SampleList* background, ZolvicMat* trimap,
               ZolvicSharedMattingCtx* ctx) {
  const CallSite site(__LINE__, __func__);
  if (!foreground || !background || !trimap || !ctx) return FailNull(site);
  // The sign table has a row for each of four directions, and a pixel's samples room for four.
  if (ctx->kg > kMaxDirections) {
    return Fail(ZOLVIC_ERR_NULL_PTR, "input arguments check fail", site);
  }
  ZOLVIC_TRY(SizeSampleLists(*foreground, *background, *ctx, site));
  MattingCall call = StepCall(*ctx, nullptr, trimap, nullptr, nullptr);
  call.foreground = foreground->data();
  call.background = background->data();
  for (int i = 0; i < call.unknown_count; ++i) SampleAt(call, i);
  return ZOLVIC_OK;
}

int GathringNone(const ZolvicMat* image, ZolvicMat* trimap, ZolvicSharedMattingCtx* ctx,
                 ZolvicMat* matte) {
  const CallSite site(__LINE__, __func__);
  if (!image || !trimap || !ctx || !matte) return FailNull(site);
  if (ctx->kg < 0) return Fail(ZOLVIC_ERR_NULL_PTR, "input arguments check fail", site);
  ZOLVIC_TRY(SizeTuples(*ctx, site));
  SampleList foreground, background;
  // Samples the whole list before the loop below starts to change the labels. Whatever code the
  // sampling fails with, the caller gets -1.
  if (SampleNone(&foreground, &background, trimap, ctx) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_NULL_PTR, "SampleNone fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  MattingCall call = StepCall(*ctx, image, trimap, nullptr, nullptr);
  call.foreground = foreground.data();
  call.background = background.data();
  for (int i = 0; i < call.unknown_count; ++i) GathringAt(call, i);
  return ZOLVIC_OK;
}

void GathringNeonAt(const MattingCall& ctx, int index) { GatherAt<NeonCostTerms, PfP>(ctx, index); }

}  // namespace zolvic::matting
