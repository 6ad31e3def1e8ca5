// The second half of shared matting: neighbours share their samples, then smooth their estimates.
#include <array>
#include <cfloat>

#include "algos/bokeh/none/matting_steps.h"
#include "basic/utils/saturate.h"

namespace zolvic::matting {
namespace {

// The values that the GPU's program takes under the same names.
constexpr int ZOLVIC_BOKEH_SM_SAMPLE_REFINE_RADIUS = 3;
// The confidence of an estimate whose two colours are equal. It hardly counts beside a trusted
// neighbour, yet it is far above FLT_MIN, so a pixel with no other support still gets a mean of
// its own values.
constexpr float ZOLVIC_BOKEH_SM_SMALL_CONFIDENCE = 1e-8F;
constexpr int ZOLVIC_BOKEH_SM_LOCAL_SMOOTH_NUM = 100;
// The disc's squared radius is 100 / pi, about 31.8, and an offset of 6 already squares to 36, so
// a window of 5 holds all of it. A larger disc may need a larger radius here.
constexpr int kSmoothRadius = 5;

// The smoothing's tables by row and column offset from -5 to 5: within the disc of squared radius
// 9 sigma^2 about the centre, without it, its Gaussian weight and 1.
using SmoothTable = std::array<std::array<float, 2 * kSmoothRadius + 1>, 2 * kSmoothRadius + 1>;
struct SmoothTables {
  SmoothTable gaussian, disc;
};
const SmoothTables kSmooth = [] {
  // Chosen so that the disc, pi times 9 sigma^2, has an area of 100 pixels; sigma^2 is about 3.54.
  constexpr double kSigmaSquared = ZOLVIC_BOKEH_SM_LOCAL_SMOOTH_NUM / (9 * M_PI);
  SmoothTables tables{};
  for (int dr = -kSmoothRadius; dr <= kSmoothRadius; ++dr) {
    for (int dc = -kSmoothRadius; dc <= kSmoothRadius; ++dc) {
      const int squared = dr * dr + dc * dc;
      // Skipped entries keep the 0 they were initialised with: offset (5, 2) squares to 29 and is
      // kept, (4, 4) squares to 32 and is not.
      if (squared == 0 || squared > 9 * kSigmaSquared) continue;
      tables.gaussian[dr + kSmoothRadius][dc + kSmoothRadius] =
          static_cast<float>(std::exp(-squared / kSigmaSquared));
      tables.disc[dr + kSmoothRadius][dc + kSmoothRadius] = 1;
    }
  }
  return tables;
}();

// Keeps the weighted sum and the total weight apart, since the smoothing also reads them singly.
// Adding FLT_MIN to the divisor makes the mean of nothing 0 instead of NaN and leaves an ordinary
// total unchanged.
template <typename Value>
struct WeightedMean {
  void Add(float weight, Value value) {
    sum = sum + weight * value;
    total += weight;
  }
  Value Mean() const { return sum / (total + FLT_MIN); }

  Value sum{};
  float total = 0;
};

// exp(-10 m) of the distortion m of `p` against the pair, by the target's copy of the term.
template <typename Terms>
float Trust(const ColorImage& image, ZolvicPoint p, Color f, Color b) {
  return std::exp(-10 * Terms::Mp(p.y, p.x, f, b, &image));
}

Color Clamped(Color color) {
  const auto clamp = [](float value) { return std::clamp(value, 0.0F, 255.0F); };
  return {clamp(color.c0), clamp(color.c1), clamp(color.c2)};
}

// The mean of the three neighbours' pairs that explain `p` best; zeros when there are none.
template <typename Terms>
ZolvicTuple SharedPair(const MattingCall& ctx, ZolvicPoint p) {
  // Sorted by rising distortion, with the empty places, those without a pair, at the end.
  struct Ranked {
    float distortion = FLT_MAX;
    const ZolvicTuple* pair = nullptr;
  } best[3];
  ctx.image.ForEachAround(p, ZOLVIC_BOKEH_SM_SAMPLE_REFINE_RADIUS, [&](ZolvicPoint q) {
    // Known pixels are passed over before their index is read, so delta must be filled in
    // beforehand.
    if (At(ctx.delta, q)) return;
    const ZolvicTuple& pair = ctx.tuples[At(ctx.index, q)];
    if (pair.flag != 1) return;
    const Ranked entry = {Terms::Mp(p.y, p.x, pair.f_val, pair.b_val, &ctx.image), &pair};
    // The entry climbs from the last place, pushing each one it beats down by one: 0.2 into 0.1,
    // 0.3, 0.5 leaves 0.1, 0.2, 0.3. On a tie the earlier pixel keeps its place.
    for (int rank = 2; rank >= 0 && entry.distortion < best[rank].distortion; --rank) {
      if (rank < 2) best[rank + 1] = best[rank];
      best[rank] = entry;
    }
  });

  WeightedMean<Color> f, b;
  WeightedMean<float> sigmaf, sigmab;
  for (const Ranked& entry : best) {
    if (!entry.pair) break;
    f.Add(1, entry.pair->f_val);
    b.Add(1, entry.pair->b_val);
    sigmaf.Add(1, entry.pair->sigmaf);
    sigmab.Add(1, entry.pair->sigmab);
  }
  return {f.Mean(), b.Mean(), sigmaf.Mean(), sigmab.Mean(), best[0].pair ? 1 : -1};
}

struct Neighbourhood {
  // `color_weight` before the side's share, `contrast_weight` before alpha (1 - alpha).
  void Add(const ZolvicFtuple& e, float color_weight, float contrast_weight, float alpha_weight) {
    // An estimate counts for each side by its share of it: at alpha 0.8, 0.8 of the weight goes to
    // the foreground colour and 0.2 to the background's.
    foreground.Add(color_weight * e.alphar, e.f_val);
    background.Add(color_weight * (1 - e.alphar), e.b_val);
    // Greatest at alpha 0.5 and zero at 0 or 1, so known pixels have no say in the contrast.
    contrast.Add(contrast_weight * e.alphar * (1 - e.alphar), Distance(e.f_val, e.b_val));
    alpha.Add(alpha_weight, e.alphar);
  }

  WeightedMean<Color> foreground, background;
  WeightedMean<float> contrast, alpha;
};

Neighbourhood NeighbourhoodOf(const MattingCall& ctx, ZolvicPoint p) {
  const auto delta = [&](ZolvicPoint q) { return static_cast<float>(At(ctx.delta, q)); };
  const ZolvicFtuple& own = At(ctx.estimates, p);
  Neighbourhood around;
  // Both tables are 0 at `p` itself, which adds its own terms below.
  ctx.image.ForEachAround(p, kSmoothRadius, [&](ZolvicPoint q) {
    const int row = q.y - p.y + kSmoothRadius, column = q.x - p.x + kSmoothRadius;
    const float gaussian = kSmooth.gaussian[row][column], disc = kSmooth.disc[row][column];
    const ZolvicFtuple& other = At(ctx.estimates, q);
    // Neighbours with the same alpha as this pixel add nothing to the colours. A known one inside
    // the disc adds a further 1 to its alpha weight, so it pulls harder on the smoothed alpha.
    around.Add(other, gaussian * other.confidence * std::abs(other.alphar - own.alphar),
               disc * other.confidence, disc * (other.confidence * gaussian + delta(q)));
  });
  around.Add(own, own.confidence, own.confidence, own.confidence + delta(p));
  return around;
}

// Reads the gathered pairs and writes just this pixel's estimate and trust, so the pixels may be
// taken in any order.
template <typename Terms>
void RefineAt(const MattingCall& ctx, int index) {
  const ZolvicPoint p = ctx.unknown[index];
  const Color color = ctx.image[p];
  const ZolvicTuple shared = SharedPair<Terms>(ctx, p);
  // A colour within the noise around a sample is that side's own.
  const Color f = SquaredDistance(color, shared.f_val) < shared.sigmaf ? color : shared.f_val;
  const Color b = SquaredDistance(color, shared.b_val) < shared.sigmab ? color : shared.b_val;
  // Equal colours arise when no neighbour had a pair, as both sides are then zeros, or when the
  // pixel's colour replaced both. The trust is measured on the shared samples, since a side
  // replaced by the pixel's own colour would explain it perfectly.
  const float confidence = f == b ? ZOLVIC_BOKEH_SM_SMALL_CONFIDENCE
                                  : Trust<Terms>(ctx.image, p, shared.f_val, shared.b_val);
  At(ctx.estimates, p) = {f, b, Alpha(color, f, b), confidence};
  At(ctx.trust, p) = confidence;
}

// Reads the estimates but writes only matte and trust, so no pixel sees a neighbour's smoothed
// result.
template <typename Terms>
void SmoothAt(const MattingCall& ctx, int index) {
  const ZolvicPoint p = ctx.unknown[index];
  const Color color = ctx.image[p];
  const Neighbourhood around = NeighbourhoodOf(ctx, p);
  const Color f = Clamped(around.foreground.Mean()), b = Clamped(around.background.Mean());

  // Colours that lie closer together than the neighbours' pairs deserve less trust.
  const double contrast = double{Distance(f, b)} * (around.contrast.total + FLT_MIN);
  // Compares the distance with the neighbours' mean without dividing by their weight: 30 against a
  // mean of 60 gives 0.5. When the sum is 0 the test fails and the result is 1, which avoids a
  // division by zero.
  const double separation = contrast < around.contrast.sum ? contrast / around.contrast.sum : 1;
  const auto confidence = static_cast<float>(separation * Trust<Terms>(ctx.image, p, f, b));
  const float smooth_alpha = std::clamp(around.alpha.Mean(), 0.0F, 1.0F);
  // Confidence 0.75 with an own alpha of 0.8 and a smoothed one of 0.4 gives 0.6 + 0.1 = 0.7.
  const float alpha = confidence * Alpha(color, f, b) + (1 - confidence) * smooth_alpha;

  At(ctx.matte, p) = Saturate<uint8_t>(255 * alpha);
  At(ctx.trust, p) = confidence;
}

}  // namespace

// Marks each pixel as known or not in delta, and gives the known ones their final matte and a
// fully confident estimate. Unknown pixels get their estimates from the refinement, which reads
// delta and so must come after.
void SettleKnown(const MattingCall& ctx) {
  for (int y = 0; y < ctx.labels.height; ++y) {
    for (int x = 0; x < ctx.labels.width; ++x) {
      const ZolvicPoint p = {x, y};
      const uint8_t label = At(ctx.labels, p);
      At(ctx.delta, p) = IsKnown(label);
      if (!IsKnown(label)) continue;
      At(ctx.estimates, p) = {ctx.image[p], ctx.image[p], label == kForeground ? 1.0F : 0.0F, 1};
      At(ctx.matte, p) = label;
    }
  }
}

void RefineSampleAt(const MattingCall& ctx, int index) { RefineAt<PortableCostTerms>(ctx, index); }
void RefineSampleNeonAt(const MattingCall& ctx, int index) { RefineAt<NeonCostTerms>(ctx, index); }
void LocalSmoothAt(const MattingCall& ctx, int index) { SmoothAt<PortableCostTerms>(ctx, index); }
void LocalSmoothNeonAt(const MattingCall& ctx, int index) { SmoothAt<NeonCostTerms>(ctx, index); }

// Sizes the estimates before the call is built on them. The pairs are dropped at the end because
// the smoothing works from the estimates alone.
int RefineSampleNone(const ZolvicMat* image, ZolvicMat* trimap, ZolvicSharedMattingCtx* ctx,
                     ZolvicMat* matte, ZolvicMat* delta) {
  const CallSite site(__LINE__, __func__);
  if (!image || !trimap || !ctx || !matte || !delta) return FailNull(site);
  ZOLVIC_TRY(SizeFtuples(*ctx, site));
  const MattingCall call = StepCall(*ctx, image, trimap, matte, delta);
  SettleKnown(call);
  for (int i = 0; i < call.unknown_count; ++i) RefineSampleAt(call, i);
  ctx->tuples.clear();
  return ZOLVIC_OK;
}

// Needs the estimates and delta that the refinement left, and clears the estimates when done, so
// each smoothing needs a refinement before it. Delta comes before matte here, the reverse of the
// refinement's order.
int LocalSmoothNone(const ZolvicMat* image, ZolvicMat* trimap, ZolvicSharedMattingCtx* ctx,
                    ZolvicMat* delta, ZolvicMat* matte) {
  const CallSite site(__LINE__, __func__);
  if (!image || !trimap || !ctx || !delta || !matte) return FailNull(site);
  const MattingCall call = StepCall(*ctx, image, trimap, matte, delta);
  for (int i = 0; i < call.unknown_count; ++i) LocalSmoothAt(call, i);
  ctx->ftuples.clear();
  return ZOLVIC_OK;
}

}  // namespace zolvic::matting
