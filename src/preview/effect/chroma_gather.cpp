/*
 * Blurs both chroma planes with a gather at a working size and scales the results to the outputs.
 * The planes and radii are first resized into the images of mode2, which serve as scratch space,
 * and the weights into temporaries. Both planes then go through the gather with the same weights,
 * radii and parameters, so their blur matches.
 */
#include "preview/effect/chroma_gather.h"

#include "preview/effect/gather_blur.h"

namespace zolvic {

int QxGatherBlurAccelerateUV(stBokehPreview* ctx, ZolvicImg* outU, ZolvicImg* outV) {
  if (!ctx || !outU || !outV) {
    return STAGE_FAIL(ZOLVIC_ERR_IO, kEffectTag, "InputPtr error in Line%d of file%s. \n");
  }
  const stBokehMode2& m = ctx->mode2;
  EFFECT_TRY(Rescale(ctx->inU, m.uSmall), "ZolvicResize fail in line%d of file%s. \n");
  EFFECT_TRY(Rescale(ctx->inV, m.vSmall), "ZolvicResize fail in line%d of file%s. \n");
  EFFECT_TRY(Rescale(ctx->mapD2, m.radiusGc), "ZolvicReisze fail in line%d of file%s. \n");

  // The chroma size over D1 is half of G.
  constexpr int kGuideRatio = 2;
  const ZolvicSize size = SizeOf(*m.uSmall);
  WorkImg<> weight(size);
  WorkImg<uint16_t> weight16(size);
  if (!weight || !weight16) {
    return STAGE_FAIL(ZOLVIC_ERR_NO_MEM, kEffectTag, "ZolvicCreateImg fail in line%d of file%s.\n");
  }
  EFFECT_TRY(Rescale(m.weightG, weight.get()), "ZolvikResize fail in lien%d of file%s. \n");
  SpotProcess(weight.get(), weight16.get());
  // Radii shrink with the image, 7 becoming 3. The division is in place, so it relies on the fresh
  // copy of mapD2 made above.
  ForEachPixel([](uint8_t& radius) { radius /= kGuideRatio; }, PlaneOf<uint8_t>(*m.radiusGc));

  // The largest radius is reduced like the map: 48 at scale 8 gives 6, then 3.
  const int discs = DivideUp(DivideUp<int>(ctx->radiusMax, ctx->radiusScale), kGuideRatio);
  const ZolvicGatherBlurParam param = AcceleratedGatherParam(discs, ctx->radiusScale);
  ZolvicBokehHandle* handle = ctx->bokehHandleRef ? *ctx->bokehHandleRef : nullptr;
  for (const auto& [small, blurred] : {std::pair(m.uSmall, m.uBlur), {m.vSmall, m.vBlur}}) {
    EFFECT_TRY(ZolvicBokehGatherBlur(handle, small, weight16.get(), &ctx->gatherTable, m.radiusGc,
                                     &param, blurred),
               "ZolvicBokehGatherBlur fail in line%d of file%s.\n");
  }
  // The outputs are first written here, after both blurs have succeeded, so an earlier failure
  // does not leave one plane blurred and the other not.
  EFFECT_TRY(Rescale(m.uBlur, outU), "ZolvicResize fail in line%d of file%s.\n");
  EFFECT_TRY(Rescale(m.vBlur, outV), "ZolvicResize fail in line%d of file%s.\n");
  return ZOLVIC_OK;
}

}  // namespace zolvic
