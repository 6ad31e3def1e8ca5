#include "preview/effect/spare_maps.h"

#include "preview/effect/radius_map.h"

namespace zolvic {
namespace {

constexpr char kOlderVersion[] = "1.1.1";

}  // namespace

int CalcHist(const ZolvicImg* img, uint32_t* hist) {
  if (!img || !img->data[0] || !hist) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag, "NULL_PTR at Line %d of %s ! \n");
  }
  ForEachPixel([hist](uint8_t value) { ++hist[value]; }, PlaneOf<const uint8_t>(*img));
  return ZOLVIC_OK;
}

int CircleofConfusionMappingStretch(stBokehPreview* ctx) {
  if (!ctx) return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag, "NULL_PTR at Line %d of %s ! \n");
  return FillRadiusLut(*ctx, ctx->stretchLimit);
}

const char* PreviewBokehEffectVersionText() { return kEffectVersion; }

const char* qxPreviewBokehEffectVersionText() { return kOlderVersion; }

void qxPreviewBokehEffectVersion() {
  LOG_INFO(kEffectTag, "qxPreviewBokehEffect version = %s \n", kOlderVersion);
}

}  // namespace zolvic
