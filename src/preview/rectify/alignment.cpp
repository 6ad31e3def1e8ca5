/*
 * Decides on a calibration frame whether the homography in force still fits the two cameras, and
 * replaces it when it does not. UpdateAlignment takes point pairs at D2 scale from
 * MatchUndistorted, lets StillAligns judge them under the context's own matrix, and stores a new
 * fit in the process-wide g_onlineHomography. The matrix then found there is checked and, on
 * success, copied to the context. The shared arrays are reached through LoadShared and
 * StoreShared, which hold SharedMutex for each copy.
 */
#include "preview/rectify/alignment.h"

#include <cmath>

#include "preview/rectify/calibration/camera_matrix.h"
#include "preview/rectify/calibration/undistort.h"
#include "preview/rectify/library/steps.h"

namespace zolvic::rectify {
namespace {

// The points come from matching in its own frame, 2^paramDS times smaller than D2, and are brought
// to D2 after their undistortion.
void ToD2(Points& points, ZolvicSize reduced, ZolvicSize d2) {
  // Pixel centres lie at whole numbers, hence the half pixels: from 100 to 400, the first centre 0
  // goes to 0.5 * 4 - 0.5 = 1.5, the middle of the four pixels it covers.
  const auto enlarge = [](float at, int from, int to) {
    return from == to ? at : (at + 0.5F) * to / from - 0.5F;
  };
  for (Point& p : points) p = {enlarge(p.x, reduced.w, d2.w), enlarge(p.y, reduced.h, d2.h)};
}

int MatchUndistorted(const stRectify& st, const ZolvicImg* matched_aux, Points& main, Points& aux) {
  const ZolvicImg& d2 = *st.mainD2;
  const RectifyParams& params = st.rectParams;
  rectifyMatch(st.bokehHandle, d2.data[0], d2.width, d2.height, matched_aux->data[0],
               matched_aux->width, matched_aux->height, &params, main, aux);
  const ZolvicSize reduced = {ReducedSide(d2.width, params.paramDS),
                              ReducedSide(d2.height, params.paramDS)};
  const int status = QxUndisPointProc(&st.calibInfo, main, aux, reduced.w, reduced.h);
  if (status != ZOLVIC_OK) LOG_ERROR(kTag, "QxUndisPointProc.\n");
  if (params.paramDS != 0) {
    ToD2(main, reduced, SizeOf(d2));
    ToD2(aux, reduced, SizeOf(d2));
  }
  // The statistics divide by the number of pairs and index both lists together, so an empty or
  // uneven result must stop here.
  if (!main.empty() && main.size() == aux.size()) return status;
  LOG_ERROR(kTag, "Match points size error\n");
  return ZOLVIC_ERR_UNKNOWN;
}

// `h` is at D1 scale, `ratio` times that of the points.
Points MapAtD2(Points points, const float h[9], float ratio) {
  for (Point& p : points) {
    // The matrix is adapted to the points: its perspective terms are multiplied by `ratio` and its
    // shifts divided by it. With a ratio of 4, a shift of 8 D1 pixels becomes 2 D2 pixels.
    const float q = 1 / std::fma(std::fma(h[6], p.x, h[7] * p.y), ratio, h[8]);
    p = {std::fma(h[0], p.x, std::fma(h[1], p.y, h[2] / ratio)) * q,
         std::fma(h[3], p.x, std::fma(h[4], p.y, h[5] / ratio)) * q};
  }
  return points;
}

bool StillAligns(const stRectify& st, const Points& main, const Points& aux) {
  const RectifyParams& params = st.rectParams;
  const Points mapped = MapAtD2(aux, params.H, ScaleRatio(st.calibInfo));
  CalStandardDeviation(&st.orientation, main, mapped);  // Kept for the record; nothing reads it.
  rectifyResidualStats(&st, main, mapped);
  float fractions[3];
  LoadShared(g_residualFractions, fractions);
  // With 80 of 100 pairs within one D1 pixel and 95 within three, 0.8 is held against paramP0 and
  // 0.05 against paramP2.
  return fractions[0] >= params.paramP0 && 1 - fractions[2] <= params.paramP2;
}

// The auxiliary camera is the wider one, so a true alignment never shrinks its image. A NaN fails.
bool IsPlausible(const float h[9]) { return h[0] >= 1 && h[4] >= 1; }

}  // namespace

float g_onlineHomography[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
float g_residualFractions[3] = {};

std::mutex& SharedMutex() {
  static std::mutex mutex;
  return mutex;
}

int UpdateAlignment(stRectify& st, const ZolvicImg* matched_aux, bool trigger,
                    bool& recalcHomography) {
  const float Hin[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Points main;
  Points aux;
  ZOLVIC_TRY(MatchUndistorted(st, matched_aux, main, aux));
  RectifyParams& params = st.rectParams;
  int status = ZOLVIC_OK;
  if (trigger || !StillAligns(st, main, aux)) {
    const ZolvicImg& d1 = *st.auxD1;
    const ZolvicImg& d2 = *st.auxD2;
    if (params.algType == 3 &&
        FactoryParasToOnlineParas(
            &st, static_cast<float>(d1.width) / static_cast<float>(d2.width)) != ZOLVIC_OK) {
      status = ZOLVIC_ERR_UNKNOWN;
    } else {
      params.orientation = st.orientation;
      float fitted[9];
      rectifyHomography(&params, d1.pitch[0], d1.height, d2.pitch[0], main, aux, Hin, fitted);
      StoreShared(g_onlineHomography, fitted);
    }
  }
  // Read back even when nothing was fitted, since another engine may have replaced the shared
  // matrix.
  float in_force[9];
  LoadShared(g_onlineHomography, in_force);
  if (!IsPlausible(in_force)) {
    recalcHomography = true;
    // `params.H` still holds the context's previous matrix here, so a fit with a first entry of
    // 0.98 is replaced by that one.
    StoreShared(g_onlineHomography, params.H);
    std::copy_n(params.H, 9, in_force);
  }
  if (status == ZOLVIC_OK) std::copy_n(in_force, 9, params.H);
  return status;
}

void rectifyResidualStats(const stRectify* st, Points main, Points mapped) {
  const double d1_pixel = 1.0 / ScaleRatio(st->calibInfo);
  float within[3] = {};
  for (size_t i = 0; i < main.size(); ++i) {
    const double residual = std::abs(AcrossBaseline(st->orientation, main[i], mapped[i]));
    // The shares are cumulative. At a ratio of 4 the limits are 0.25, 0.5 and 0.75 D2 pixels, so a
    // residual of 0.3 counts for the second and the third.
    for (int k = 0; k < 3; ++k) within[k] += residual < (k + 1) * d1_pixel ? 1 : 0;
  }
  for (float& share : within) share *= 1.0F / main.size();
  StoreShared(g_residualFractions, within);
}

float CalStandardDeviation(const int32_t* orientation, const Points& main, const Points& mapped) {
  if (main.empty() || main.size() != mapped.size()) {
    return STAGE_FAIL(NAN, "DUZ_Preview_Proc", "Input size error at Line %d of %s ! \n");
  }
  float sum = 0;
  // Residuals of 1 and 3 give (1 + 9) / 2 = 5.
  for (size_t i = 0; i < main.size(); ++i) {
    const double residual = AcrossBaseline(*orientation, main[i], mapped[i]);
    sum = static_cast<float>(sum + residual * residual);
  }
  return sum / main.size();
}

}  // namespace zolvic::rectify
