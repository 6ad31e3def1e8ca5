// The blur stage's keys of the parameter file.

#include "preview/effect/effect_common.h"
#include "preview/effect/radius_map.h"
#include "preview/helpers/param_section.h"

namespace zolvic {
namespace {

constexpr int kMaxRadiusScale = 39;
constexpr int kMaxRadiusPixels = 40;  // The largest disc.

// Needs blurMode and D1 already set, as they choose the key of the far gain and whether the cap is
// checked.
void ReadRadiusKeys(const ParamSection& keys, stBokehPreview& ctx) {
  ctx.tailHighFraction = keys.Float("StructR1");
  ctx.tailLowFraction = keys.Float("StructR2");
  ctx.bandWidth = keys.Float("StructB");
  ctx.nearFactor = keys.Float("StructF");
  ctx.farRadiusGain =
      keys.Float(ctx.blurMode == kGatherBlur && ctx.D1 == 2 ? "StructL11" : "StructL1");
  ctx.nearRadiusGain = keys.Float("StructL2");
  ctx.farExponent = keys.Float("StructBG");
  ctx.nearExponent = keys.Float("StructFG");
  ctx.levelBoost = keys.Float("StructBR");
  ctx.radiusGain = keys.Float("StructCR");
  ctx.radiusScale = keys.Int("StructSR", 1, kMaxRadiusScale);

  // Runs after the keys are stored, because RadiusCap works from the context. With a radiusScale
  // of 4 the cap may reach 160; from 7 on the limit is at least 280, which no byte exceeds, so
  // nothing is refused.
  if (IsLensBlur(ctx.blurMode) && ctx.D1 > 0 &&
      Saturate<uint8_t>(RadiusCap(ctx)) > kMaxRadiusPixels * ctx.radiusScale) {
    keys.Reject("StructCR", "allows a radius over 40 steps");
  }
}

// The two fractions set the depth tails that FindTails looks for; the other four shape the fades
// in QxPreviewCalFocusMask.
void ReadMaskKeys(const ParamSection& keys, stBokehPreview& ctx) {
  ctx.lowFraction = keys.Float("paramT1");
  ctx.highFraction = keys.Float("paramT2");
  ctx.mode0.nearMargin = keys.Int("paramT3");
  ctx.mode0.farWidth = keys.Int("paramT4");
  ctx.mode0.farGain = keys.Float("paramTF");
  ctx.mode0.nearGain = keys.Float("paramTC");
}

}  // namespace
}  // namespace zolvic

// D1 must be set before this call, since it selects the sections that are read: one set for a D1
// of 2, the other for all other values.
void PreviewReadParamsFromJSON_BokehEffect(cJSON* root, stBokehPreview* ctx) {
  using namespace zolvic;
  if (!ctx) return;
  bool valid = true;
  const ParamSection keys(root, kEffectTag, valid);
  const bool half_size = ctx->D1 == 2;

  const ParamSection mode = keys.Section("StructE");
  // A mode beyond the four blurs as mode 0, from the radius keys.
  ctx->blurMode = mode.Int("paramM");
  if (ctx->blurMode == kMaskBlur) {
    ReadMaskKeys(mode, *ctx);
  } else {
    ReadRadiusKeys(keys.Section(half_size ? "StructB1" : "StructB2"), *ctx);
  }

  const ParamSection range = keys.Section("StructB").Section(half_size ? "StructHS" : "StructQS");
  ctx->dispOffset = range.Int("paramE");
  // A value of 64 gives a dispStep of 4. Zero cannot be divided by, and leaves dispStep as it was.
  if (const int per_pixel = range.Int("paramF"); per_pixel != 0) {
    ctx->dispStep = static_cast<float>(256.0 / per_pixel);
  } else {
    LOG_ERROR_HERE(kEffectTag, "Json params error!\n");
  }
  ctx->badParams = !valid;
}
