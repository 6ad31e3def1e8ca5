/*
 * Aligns a pair of images by whichever of two corrections fits the matched points better. The
 * points are matched once, a homography is fitted to them, and the factory's lens terms are scored
 * on the same pairs. The homography rewrites only the auxiliary image, while the factory's path is
 * given both. If matching fails, the choice is still made, with empty lists.
 */
#include "preview/rectify/polynomial/factory_fallback.h"

#include "algos/bokeh/core/bokeh.h"
#include "basic/mat/core/operands.h"
#include "preview/rectify/library/steps.h"
#include "preview/rectify/polynomial/factory_rectify.h"

namespace zolvic::rectify {
namespace {

// The zoom stays off: the library would map the points without having enlarged the image.
ZolvicMatchPointParam MatchParamOf(const RectifyParams& params) {
  // Members not set below stay zero.
  ZolvicMatchPointParam match{};
  match.ransac_threshold = params.ransacThd;
  match.x_scale = params.paramX;
  match.y_scale = params.paramY;
  match.quality = params.paramI;
  match.point_budget = params.featureNum;
  match.pyramid_levels = params.paramH;
  match.verbose = params.bVerbose;
  match.win_size = {params.paramG, params.paramG};
  return match;
}

void Match(const stRectify& st, GrayView main, GrayView aux, Points& main_points,
           Points& aux_points) {
  const ZolvicMatchPointParam param = MatchParamOf(st.rectParams);
  std::vector<ZolvicMatchedPoint> first;
  std::vector<ZolvicMatchedPoint> second;
  if (ZolvicMatchPoint(st.bokehHandle, main.data, main.width, main.height, aux.data, aux.width,
                       aux.height, &param, &first, &second) != ZOLVIC_OK) {
    // What a failed match may have listed is not used: the fit goes on with no pairs.
    LOG_ERROR(kTag, "ZolvicMatchPoint failed\n");
    return;
  }
  for (const auto [x, y] : first) main_points.push_back({x, y});
  for (const auto [x, y] : second) aux_points.push_back({x, y});
}

}  // namespace

int rectifyWithFactoryFallback(stRectify* st, ZolvicImg* main, ZolvicImg* aux) {
  if (!HasData(main) || !HasData(aux)) return FailNull();
  const ZolvicSize size = st->calibInfo.d1Size;
  // The pitch must equal the width because the fit and the factory's maps take the D1 width as the
  // length of a row.
  ZOLVIC_TRY(Require(SizeOf(*main) == size && SizeOf(*aux) == size && main->pitch[0] == size.w &&
                     aux->pitch[0] == size.w));
  Points main_points;
  Points aux_points;
  Match(*st, PlaneOf(*main), PlaneOf(*aux), main_points, aux_points);

  float fitted[9];
  // Both pitches are the same, so the fitted matrix comes back without rescaling.
  const double score = rectifyHomography(&st->rectParams, size.w, size.h, size.w, main_points,
                                         aux_points, kIdentity, fitted);
  // A tie goes to the factory's maps. So does a NaN from factoryPointError, which it returns when
  // it has no lens terms, because a comparison with NaN is false.
  if (score < factoryPointError(&st->calibInfo, main_points, aux_points)) {
    const Block<uint8_t[]> warped =
        rectifyWarp(aux->data[0], aux->pitch[0], aux->height, fitted, &st->rectParams);
    if (!warped) return FailNoMem();
    // The warp fills a block of its own with the same pitch and height, so the whole plane can be
    // copied back at once.
    std::memcpy(aux->data[0], warped.get(), static_cast<size_t>(aux->pitch[0]) * aux->height);
    return ZOLVIC_OK;
  }
  const int status =
      PreviewRectifyImgPairFactoryForVEZedav(&st->calibInfo, main->data[0], aux->data[0]);
  if (status != ZOLVIC_OK) LOG_ERROR(kTag, "FactoryRectify Err\n");
  return status;
}

}  // namespace zolvic::rectify
