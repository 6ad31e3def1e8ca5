// The depth stage's keys of the parameter file.

#include <algorithm>

#include "preview/depth/depth_common.h"
#include "preview/helpers/param_section.h"

namespace zolvic {
namespace {

constexpr int kMaxWindow = 255;
constexpr int kMaxDisparities = 256;  // Each needs an 8-bit code of its own.
constexpr int kMaxDisparityOffset = 4096;
constexpr int kMaxBlurRepeats = 255;  // Destroy waits for a running job.

void ReadMatching(const ParamSection& keys, int divisor, stDepthStereoBlock& stereo) {
  stereo.paramA = keys.Int("paramA", 1, kMaxWindow);
  stereo.paramB = keys.Int("paramB", 0, UINT8_MAX);
  stereo.paramC = keys.Int("paramC", 1, kMaxWindow);
  stereo.paramH = keys.Int("paramH");

  // A divisor of 2 selects StructHS and every other value StructQS, so `D1` must be set before the
  // parameters are read.
  const ParamSection range = keys.Section(divisor == 2 ? "StructHS" : "StructQS");
  stereo.paramE = range.Int("paramE", -kMaxDisparityOffset, kMaxDisparityOffset);
  // 0 launches: block matching then refuses each stereo job, and the bokeh stage keeps its step.
  stereo.paramF = range.Int("paramF", 0, kMaxDisparities);
}

void ReadSolver(const ParamSection& keys, stDepthSolveParams& solve) {
  // Pulls a value outside the range to its nearest end: 7 becomes 3 and -2 becomes 0.
  solve.paramT = std::clamp(keys.Int("paramT"), 0, 3);
  solve.paramD = keys.Int("paramD");
  // Has no bounds here; launch refuses a value that makes the grid too wide for the refine image.
  solve.shiftX = keys.Int("paramSX");
  solve.shiftY = keys.Int("paramSY");
  solve.paramL0 = keys.Int("paramL0", 1, 8);
  solve.paramL1 = keys.Int("paramL1");
  solve.paramL2 = keys.Int("paramL2");
  solve.paramL3 = keys.Int("paramL3");
  solve.paramL4 = keys.Int("paramL4");
  solve.lambda = keys.Double("paramL", -FLT_MAX, FLT_MAX);
  // The refine job filters the guide only when this is exactly 1, so 2 leaves the filter off.
  solve.guideMedian = static_cast<uint8_t>(keys.Int("paramF"));
}

void ReadMaskTagging(const ParamSection& keys, stMaskTagParams& tagging) {
  tagging.fillOn = keys.Int("paramB") != 0;
  tagging.paramU = keys.Int("paramU") != 0;
  tagging.paramBF = keys.Int("paramBF") != 0;
  tagging.blurRepeats = keys.Int("paramI", INT_MIN, kMaxBlurRepeats);
  tagging.blurKsize = keys.Int("paramW", 3, 7);
  // With the range above, this leaves 3, 5 and 7 as the accepted sizes.
  if (tagging.blurKsize % 2 == 0) keys.Reject("paramW", "is not odd");
  tagging.blurSigma = keys.Int("paramS");
  tagging.gradThresh = keys.Int("paramGT");
  tagging.maskThresh = keys.Int("paramT");
  tagging.paramR = keys.Float("paramR");
  tagging.paramWR = keys.Float("paramWR");
  tagging.paramAR = keys.Float("paramAR");
}

void ReadSceneCheck(const ParamSection& keys, stDepthStereoBlock& stereo) {
  stereo.sceneCheckOn = keys.Int("paramA") != 0;
  stereo.sceneLapMain = keys.Float("paramL");
  stereo.sceneLapDisp = keys.Float("paramS");
  stereo.sceneValidShare = keys.Float("paramR");
}

void ReadBlend(const ParamSection& keys, stPreviewDepth& ctx) {
  // Launch creates the ring images only if this is set, and close frees them by the same flag, so
  // a new value must not arrive between the two.
  ctx.blendOn = keys.Int("paramS") != 0;
  ctx.paramSigma1 = keys.Float("paramSigma1");
  ctx.paramSigma2 = keys.Float("paramSigma2");
  ctx.paramSigma3 = keys.Float("paramSigma3");
}

}  // namespace
}  // namespace zolvic

// Returns nothing: `badParams` is how a bad file reaches the caller, and launch refuses to start
// while it is set. The fields are filled in even then.
void PreviewReadParamsFromJSON_StereoDepth(cJSON* root, stPreviewDepth* ctx) {
  using namespace zolvic;
  if (!ctx) return;
  bool valid = true;
  const ParamSection keys(root, kDepthTag, valid);
  ReadMatching(keys.Section("StructB"), ctx->D1, ctx->stereo);
  ReadSolver(keys.Section("StructC"), ctx->solve);
  // This section is optional. Without it the tagging parameters keep the values that the context
  // already had.
  if (keys.Has("StructI")) ReadMaskTagging(keys.Section("StructI"), ctx->stereo.tagParams);
  ReadSceneCheck(keys.Section("StructSC"), ctx->stereo);
  ReadBlend(keys.Section("StructCA"), *ctx);
  // Written after the last section, since each of them shares `valid`. Every call overwrites it,
  // so reading a good file clears the mark left by a bad one.
  ctx->badParams = !valid;
}
