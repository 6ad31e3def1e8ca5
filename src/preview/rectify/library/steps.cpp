#include "preview/rectify/library/steps.h"

#include "preview/rectify/diagnostics.h"
#include "preview/rectify/fit/variants.h"
#include "preview/rectify/library/match.h"
#include "preview/rectify/sampling/resize_bilinear.h"
#include "preview/rectify/sampling/warp.h"

namespace zolvic::rectify {
namespace {

// Empty when nothing is left of the image.
cv::Mat Reduced(GrayView image, int shift) {
  cv::Mat full(image.height, image.width, CV_8U, const_cast<uint8_t*>(image.data), image.pitch);
  if (shift == 0) return full;
  shift = std::min(shift, 31);
  const cv::Size size(image.width >> shift, image.height >> shift);
  cv::Mat reduced;
  if (!size.empty()) resizeBilinearU8(full, reduced, size);
  return reduced;
}

void AppendAtFullSize(const CvPoints& found, cv::Size reduced, ZolvicSize full, Points& points) {
  const auto enlarge = [](float at, int from, int to) {
    return from == to ? at : (at + 0.5F) * to / from - 0.5F;
  };
  points.reserve(points.size() + found.size());
  for (const cv::Point2f& p : found) {
    points.push_back({enlarge(p.x, reduced.width, full.w), enlarge(p.y, reduced.height, full.h)});
  }
}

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

void rectifyMatch(GrayView main, GrayView aux, const RectifyParams& params, Points& mainPts,
                  Points& auxPts) {
  const RedirectDiagnostics redirect(params.logStream);
  const cv::Mat main_image = Reduced(main, params.paramDS);
  const cv::Mat aux_image = Reduced(aux, params.paramDS);
  CvPoints main_found;
  CvPoints aux_found;
  optFlowMatch(main_image, aux_image, main_found, aux_found,
               {params.featureNum, params.f_proc, params.ransacThd, params.paramX, params.paramY,
                params.paramG, params.paramH, params.paramI},
               params.bVerbose);
  AppendAtFullSize(main_found, main_image.size(), main.size(), mainPts);
  AppendAtFullSize(aux_found, aux_image.size(), aux.size(), auxPts);
}

double rectifyHomography(RectifyParams& params, ZolvicSize d1, int d2Width, const Points& mainPts,
                         const Points& auxPts, const float Hin[9], float Hout[9]) {
  const RedirectDiagnostics redirect(params.logStream);
  TeleWideParam fit = TeleWideParamOf(params, Hin, d1.w, d1.h);
  if (params.algType == 3) {
    std::copy_n(params.KMain, 9, fit.KMain);
    std::copy_n(params.KAux, 9, fit.KAux);
    std::copy_n(params.RAux, 9, fit.RAux);
  }
  VariantOf(params.algType)(fit, mainPts, auxPts);

  const float scale = static_cast<float>(d1.w) / d2Width;
  std::copy_n(fit.H, 9, Hout);
  for (const int translation : {2, 5}) Hout[translation] *= scale;
  for (const int perspective : {6, 7}) Hout[perspective] /= scale;
  return fit.score;
}

Block<uint8_t[]> rectifyWarp(const uint8_t* image, int pitch, int height, const float H[9],
                             const RectifyParams& params) {
  const RedirectDiagnostics redirect(params.logStream);
  return qxWarpImage(H, image, pitch, height, params.bVerbose);
}

Block<uint8_t[]> rectifyStep(GrayView main, GrayView aux, const float Hin[9], float Hout[9],
                             RectifyParams& params) {
  Points main_points;
  Points aux_points;
  rectifyMatch(main, aux, params, main_points, aux_points);
  rectifyHomography(params, main.size(), main.width, main_points, aux_points, Hin, Hout);
  // The warp reads rows of the auxiliary width.
  std::vector<uint8_t> tight(static_cast<size_t>(aux.width) * aux.height);
  CopyPlane(aux, TightPlane(tight.data(), aux.width, aux.height));
  return rectifyWarp(tight.data(), aux.width, aux.height, Hout, params);
}

}  // namespace zolvic::rectify
