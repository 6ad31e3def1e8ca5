/*
 * Runs the matching, the fit and the warp on plain 8-bit buffers, one by one or in a row. Matching
 * works on reduced copies and appends its pairs to the caller's lists, the fit turns such pairs
 * into a homography at the output's scale, and the warp applies that to an image. The parameters
 * go through all three and choose the reduction, the tracker's settings and the variant of the
 * fit.
 */
#include "preview/rectify/library/steps.h"

#include "preview/rectify/diagnostics.h"
#include "preview/rectify/fit/variants.h"
#include "preview/rectify/library/match.h"
#include "preview/rectify/sampling/resize_bilinear.h"
#include "preview/rectify/sampling/warp.h"

namespace zolvic::rectify {
namespace {

// Empty when nothing is left of the image.
cv::Mat Reduced(const uint8_t* image, int width, int height, int shift) {
  // Wraps the caller's pixels without copying them; the cast is there because cv::Mat takes no
  // const pointer. With a shift of 0 this view itself is returned, so it must not be written to or
  // outlive the buffer.
  cv::Mat full(height, width, CV_8U, const_cast<uint8_t*>(image));
  if (shift == 0) return full;
  const cv::Size size(ReducedSide(width, shift), ReducedSide(height, shift));
  cv::Mat reduced;
  // A side can vanish: 3 pixels shifted by 2 leave 0. The result then stays empty, and
  // optFlowMatch finds no pairs in it.
  if (!size.empty()) resizeBilinearU8(full, reduced, size);
  return reduced;
}

void Append(const CvPoints& found, Points& points) {
  points.reserve(points.size() + found.size());
  for (const cv::Point2f& p : found) points.push_back({p.x, p.y});
}

// Variant 1 serves for 1 and for every number without a case of its own.
auto* VariantOf(int alg_type) {
  switch (alg_type) {
    case 0:
      return findHomography_TeleWide_v0;
    case 2:
      return findHomography_TeleWide_v2;
    case 3:
      return findHomography_TeleWide_v3;
    default:
      return findHomography_TeleWide_v1;
  }
}

}  // namespace

void rectifyMatch(ZolvicBokehHandle* /*handle*/, const uint8_t* main, int mainWidth, int mainHeight,
                  const uint8_t* aux, int auxWidth, int auxHeight, const RectifyParams* params,
                  Points& mainPts, Points& auxPts) {
  const RedirectDiagnostics redirect(params->logStream);
  const cv::Mat main_image = Reduced(main, mainWidth, mainHeight, params->paramDS);
  const cv::Mat aux_image = Reduced(aux, auxWidth, auxHeight, params->paramDS);
  CvPoints main_found;
  CvPoints aux_found;
  optFlowMatch(main_image, aux_image, main_found, aux_found,
               {params->featureNum, params->f_proc, params->ransacThd, params->paramX,
                params->paramY, params->paramG, params->paramH, params->paramI},
               params->bVerbose);
  Append(main_found, mainPts);
  Append(aux_found, auxPts);
}

double rectifyHomography(RectifyParams* params, int d1Pitch, int d1Height, int d2Pitch,
                         const Points& mainPts, const Points& auxPts, const float Hin[9],
                         float Hout[9]) {
  const RedirectDiagnostics redirect(params->logStream);
  TeleWideParam fit = TeleWideParamOf(*params, Hin, d1Pitch, d1Height);
  // Only variant 3 is handed the camera matrices; for the others these fields stay as
  // TeleWideParamOf left them.
  if (params->algType == 3) {
    std::copy_n(params->KMain, 9, fit.KMain);
    std::copy_n(params->KAux, 9, fit.KAux);
    std::copy_n(params->RAux, 9, fit.RAux);
  }
  VariantOf(params->algType)(fit, mainPts, auxPts);

  // Changing the unit of length on both sides multiplies the translation and divides the
  // perspective terms, while the other five entries stay. From a width of 500 to one of 1000 the
  // scale is 2: a shift of 10 becomes 20, and a perspective term of 0.0002 becomes 0.0001.
  const float scale = static_cast<float>(d1Pitch) / d2Pitch;
  std::copy_n(fit.H, 9, Hout);
  for (const int translation : {2, 5}) Hout[translation] *= scale;
  for (const int perspective : {6, 7}) Hout[perspective] /= scale;
  return fit.score;
}

Block<uint8_t[]> rectifyWarp(const uint8_t* image, int pitch, int height, const float H[9],
                             const RectifyParams* params) {
  const RedirectDiagnostics redirect(params->logStream);
  return qxWarpImage(H, image, pitch, height, params->bVerbose);
}

Block<uint8_t[]> rectifyStep(const uint8_t* main, int width, int height, const uint8_t* aux,
                             int auxWidth, int auxHeight, const float Hin[9], float Hout[9],
                             RectifyParams* params) {
  const RedirectDiagnostics redirect(params->logStream);
  // These start empty because rectifyMatch appends to what it is given.
  Points main_points;
  Points aux_points;
  rectifyMatch(nullptr, main, width, height, aux, auxWidth, auxHeight, params, main_points,
               aux_points);
  // The score is dropped, so the warp follows whatever the quality of the fit.
  rectifyHomography(params, width, height, width, main_points, aux_points, Hin, Hout);
  return rectifyWarp(aux, auxWidth, auxHeight, Hout, params);
}

}  // namespace zolvic::rectify
