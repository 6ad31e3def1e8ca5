#include "preview/rectify/alignment.h"

#include <cmath>

#include "preview/rectify/calibration/camera_matrix.h"
#include "preview/rectify/calibration/undistort.h"
#include "preview/rectify/library/steps.h"

namespace zolvic::rectify {
namespace {

int MatchUndistorted(const stRectify& st, const ZolvicImg* matched_aux, Points& main, Points& aux) {
  rectifyMatch(PlaneOf(*st.mainD2), PlaneOf<const uint8_t>(*matched_aux), st.rectParams, main, aux);
  const int status =
      QxUndisPointProc(&st.calibInfo, main, aux, st.mainD2->width, st.mainD2->height);
  if (status != ZOLVIC_OK) LOG_ERROR(kTag, "QxUndisPointProc.\n");
  if (!main.empty() && main.size() == aux.size()) return status;
  LOG_ERROR(kTag, "Match points size error\n");
  return ZOLVIC_ERR_UNKNOWN;
}

// `h` is at D1 scale, `ratio` times that of the points.
Points MapAtD2(Points points, const float h[9], float ratio) {
  for (Point& p : points) {
    const float q = 1 / std::fma(std::fma(h[6], p.x, h[7] * p.y), ratio, h[8]);
    p = {std::fma(h[0], p.x, std::fma(h[1], p.y, h[2] / ratio)) * q,
         std::fma(h[3], p.x, std::fma(h[4], p.y, h[5] / ratio)) * q};
  }
  return points;
}

bool StillAligns(const stRectify& st, const Points& main, const Points& aux) {
  const RectifyParams& params = st.rectParams;
  const Points mapped = MapAtD2(aux, params.H, ScaleRatio(st.calibInfo));
  CalStandardDeviation(st.orientation, main, mapped);  // Kept for the record; nothing reads it.
  rectifyResidualStats(&st, main, mapped);
  return g_residualFractions[0] >= params.paramP0 && 1 - g_residualFractions[2] <= params.paramP2;
}

// The auxiliary camera is the wider one, so a true alignment never shrinks its image. A NaN fails.
bool IsPlausible(const float h[9]) { return h[0] >= 1 && h[4] >= 1; }

}  // namespace

int UpdateAlignment(stRectify& st, const ZolvicImg* matched_aux, bool trigger, bool& refused) {
  Points main;
  Points aux;
  ZOLVIC_TRY(MatchUndistorted(st, matched_aux, main, aux));
  if (!trigger && StillAligns(st, main, aux)) return ZOLVIC_OK;

  RectifyParams& params = st.rectParams;
  if (params.algType == 3 && FactoryParasToOnlineParas(&st, static_cast<float>(st.auxD1->width) /
                                                                st.auxD2->width) != ZOLVIC_OK) {
    return ZOLVIC_ERR_UNKNOWN;
  }
  float fitted[9];
  params.orientation = st.orientation;
  rectifyHomography(params, SizeOf(*st.auxD1), st.auxD2->width, main, aux, kIdentity, fitted);
  if (IsPlausible(fitted)) {
    std::copy_n(fitted, 9, params.H);
  } else {
    refused = true;
  }
  return ZOLVIC_OK;
}

thread_local float g_residualFractions[3] = {};

void rectifyResidualStats(const stRectify* st, Points main, Points mapped) {
  const double d1_pixel = 1.0 / ScaleRatio(st->calibInfo);
  float within[3] = {};
  for (size_t i = 0; i < main.size(); ++i) {
    const double residual = std::abs(AcrossBaseline(st->orientation, main[i], mapped[i]));
    for (int k = 0; k < 3; ++k) within[k] += residual < (k + 1) * d1_pixel ? 1 : 0;
  }
  for (int k = 0; k < 3; ++k) g_residualFractions[k] = within[k] * (1.0F / main.size());
}

float CalStandardDeviation(int orientation, const Points& main, const Points& mapped) {
  if (main.empty() || main.size() != mapped.size()) {
    return STAGE_FAIL(NAN, "DUZ_Preview_Proc", "Input size error at Line %d of %s ! \n");
  }
  float sum = 0;
  for (size_t i = 0; i < main.size(); ++i) {
    const double residual = AcrossBaseline(orientation, main[i], mapped[i]);
    sum = static_cast<float>(sum + residual * residual);
  }
  return sum / main.size();
}

}  // namespace zolvic::rectify
