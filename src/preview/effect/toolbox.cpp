#include "preview/effect/toolbox.h"

#include "basic/morph/morph.h"
#include "preview/effect/radius_map.h"

namespace zolvic {

std::pair<uint8_t, uint8_t> ImgMaxMin(PlaneView<const uint8_t> plane) {
  std::pair<uint8_t, uint8_t> range = {255, 0};
  ForEachPixel(
      [&](uint8_t value) {
        range = {std::min(range.first, value), std::max(range.second, value)};
      },
      plane);
  return range;
}

void ReverseDisparity(PlaneView<uint8_t> depth) {
  ForEachPixel([](uint8_t& value) { value = 255 - value; }, depth);
}

int DivideDisparity(const stBokehPreview& ctx, int& stretchLimit) {
  WorkImg<> mark(SizeOf(*ctx.depth));
  if (!mark) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag, "ZolvicCreateImg fail at line%d of %s.\n");
  }
  MapPlane(PlaneOf(*ctx.depth), Tabulate([&](int value) { return value > ctx.bandHigh + 10; }),
           mark.plane());
  EFFECT_TRY(ZolvicDilate(mark.get(), mark.get(), 7, ZOLVIC_RECT, {-1, -1}, 8,
                          ZOLVIC_BORDER_REPLICATE, {}),
             "ZolvicDilate fail at line%d of %s.\n");
  ForEachPixel(
      [&](uint8_t marked, int value) {
        if (marked) stretchLimit = std::max(stretchLimit, value);
      },
      mark.plane(), PlaneOf(*ctx.depth));
  return ZOLVIC_OK;
}

int ReCalcRadiusMapWithDsRatio(const stBokehPreview& ctx, float ratio, PlaneView<uint8_t> radii) {
  if (!(ratio > 0)) {
    return STAGE_FAIL(
        ZOLVIC_ERR_NULL_PTR, kEffectTag,
        "downRation is not positive in ReCalcRadiusMapWithDsRatio at Line %d of %s ! \n");
  }
  DofSegLUT(ctx, static_cast<float>(ctx.D1) / ratio, radii);
  return ZOLVIC_OK;
}

void SplitDepthIntoMasks(PlaneView<const uint8_t> depth, const ByteTable& table, int split,
                         uint8_t cap, PlaneView<uint8_t> far, PlaneView<uint8_t> near) {
  MapPlane(depth, Tabulate([&](int v) { return v > split ? std::min(table[v], table[cap]) : 0; }),
           far);
  MapPlane(depth, Tabulate([&](int v) { return v > split ? 255 : table[v]; }), near);
}

}  // namespace zolvic
