// The second half of shared matting: neighbours share their samples, then smooth their estimates.
#include <array>
#include <cfloat>

#include "algos/bokeh/none/matting_steps.h"
#include "basic/utils/saturate.h"

namespace zolvic::matting {
namespace {

constexpr int kRefineRadius = 3;
constexpr int kSmoothRadius = 5;
constexpr float kSmallConfidence = 1e-8F;

// The smoothing's Gaussian by squared distance, for those within its three sigmas.
const auto kGaussian = [] {
  constexpr double kSigmaSquared = 100 / (9 * M_PI);
  std::array<float, static_cast<size_t>(9 * kSigmaSquared) + 1> table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = std::exp(-(i / kSigmaSquared));
  return table;
}();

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

float Trust(const ColorImage& image, ZolvicPoint p, Color f, Color b) {
  return std::exp(-10 * MpNone(p.y, p.x, f, b, &image));
}

Color Clamped(Color color) {
  const auto clamp = [](float value) { return std::clamp(value, 0.0F, 255.0F); };
  return {clamp(color.c0), clamp(color.c1), clamp(color.c2)};
}

// The mean of the three neighbours' pairs that explain `p` best; zeros when there are none.
ZolvicTuple SharedPair(const MattingCall& ctx, ZolvicPoint p) {
  struct Ranked {
    float distortion = FLT_MAX;
    const ZolvicTuple* pair = nullptr;
  } best[3];
  ctx.image.ForEachAround(p, kRefineRadius, [&](ZolvicPoint q) {
    if (At(ctx.delta, q)) return;
    const ZolvicTuple& pair = ctx.tuples[At(ctx.index, q)];
    if (pair.flag != 1) return;
    const Ranked entry = {MpNone(p.y, p.x, pair.f_val, pair.b_val, &ctx.image), &pair};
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
  void Add(const ZolvicFtuple& e, float color_weight, float alpha_weight) {
    foreground.Add(color_weight * e.alphar, e.f_val);
    background.Add(color_weight * (1 - e.alphar), e.b_val);
    contrast.Add(e.confidence * e.alphar * (1 - e.alphar), Distance(e.f_val, e.b_val));
    alpha.Add(alpha_weight, e.alphar);
  }

  WeightedMean<Color> foreground, background;
  WeightedMean<float> contrast, alpha;
};

Neighbourhood NeighbourhoodOf(const MattingCall& ctx, ZolvicPoint p) {
  const auto delta = [&](ZolvicPoint q) { return static_cast<float>(At(ctx.delta, q)); };
  const ZolvicFtuple& own = At(ctx.estimates, p);
  Neighbourhood around;
  ctx.image.ForEachAround(p, kSmoothRadius, [&](ZolvicPoint q) {
    const size_t distance = SquaredDistance(p, q);
    if (distance == 0 || distance >= kGaussian.size()) return;
    const ZolvicFtuple& other = At(ctx.estimates, q);
    const float weight = kGaussian[distance] * other.confidence;
    around.Add(other, weight * std::abs(other.alphar - own.alphar), weight + delta(q));
  });
  around.Add(own, own.confidence, own.confidence + delta(p));
  return around;
}

}  // namespace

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

void RefineSampleAt(const MattingCall& ctx, int index) {
  const ZolvicPoint p = ctx.unknown[index];
  const Color color = ctx.image[p];
  const ZolvicTuple shared = SharedPair(ctx, p);
  // A colour within the noise around a sample is that side's own.
  const Color f = SquaredDistance(color, shared.f_val) < shared.sigmaf ? color : shared.f_val;
  const Color b = SquaredDistance(color, shared.b_val) < shared.sigmab ? color : shared.b_val;
  const float confidence =
      f == b ? kSmallConfidence : Trust(ctx.image, p, shared.f_val, shared.b_val);
  At(ctx.estimates, p) = {f, b, Alpha(color, f, b), confidence};
  At(ctx.trust, p) = confidence;
}

void LocalSmoothAt(const MattingCall& ctx, int index) {
  const ZolvicPoint p = ctx.unknown[index];
  const Color color = ctx.image[p];
  const Neighbourhood around = NeighbourhoodOf(ctx, p);
  const Color f = Clamped(around.foreground.Mean()), b = Clamped(around.background.Mean());

  // Colours that lie closer together than the neighbours' pairs deserve less trust.
  const double contrast = double{Distance(f, b)} * (around.contrast.total + FLT_MIN);
  const double separation = contrast < around.contrast.sum ? contrast / around.contrast.sum : 1;
  const auto confidence = static_cast<float>(separation * Trust(ctx.image, p, f, b));
  const float smooth_alpha = std::clamp(around.alpha.Mean(), 0.0F, 1.0F);
  const float alpha = confidence * Alpha(color, f, b) + (1 - confidence) * smooth_alpha;

  At(ctx.matte, p) = Saturate<uint8_t>(255 * alpha);
  At(ctx.trust, p) = confidence;
}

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
