#include "preview/rectify/library/match.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "basic/utils/saturate.h"
#include "preview/rectify/diagnostics.h"
#include "preview/rectify/sampling/resize_bilinear.h"

namespace zolvic::rectify {
namespace {

// No image has more, and OpenCV reserves room for as many as it is asked for.
constexpr int kMaxPyramidLevel = 31;

bool InRange(const OptFlowMatchParams& params, cv::Size size) {
  return params.featureNum >= 1 && (params.f_proc <= 0 || params.f_proc >= 1) &&
         params.paramG > 2 && params.paramG <= std::max(size.width, size.height) &&
         params.paramH >= 0 && params.paramI > 0;
}

// The middle of the auxiliary image, which shows about what the main image does.
cv::Rect ZoomWindow(cv::Size size, float zoom) {
  if (zoom <= 0) return {{}, size};
  const int w = std::max(Saturate<int>(std::ceil(size.width / zoom)), 1);
  const int h = std::max(Saturate<int>(std::ceil(size.height / zoom)), 1);
  return {(size.width - w) / 2, (size.height - h) / 2, w, h};
}

void FindCorners(const cv::Mat& image, const OptFlowMatchParams& params, CvPoints& corners) {
  const int budget = Saturate<int>(params.featureNum * 1.2);
  const auto spacing = static_cast<float>(std::min(image.cols, image.rows) / std::sqrt(budget));
  cv::goodFeaturesToTrack(image, corners, budget, params.paramI, std::ceil(spacing));
}

void Track(const cv::Mat& main, const cv::Mat& aux, const OptFlowMatchParams& params,
           CvPoints& main_points, CvPoints& aux_points) {
  // Without the zoom the auxiliary image itself is the target.
  const bool zooms = params.f_proc > 0;
  const cv::Rect zoom = ZoomWindow(main.size(), params.f_proc);
  cv::Mat zoomed;
  if (zooms) {
    resizeBilinearU8(aux(zoom), zoomed, main.size());
  } else {
    zoomed = aux;
  }

  // Both pyramids without derivative levels, the target's with as many levels as the main one
  // reached.
  const cv::Size window = {params.paramG, params.paramG};
  std::vector<cv::Mat> main_pyramid, zoomed_pyramid;
  const int levels = cv::buildOpticalFlowPyramid(main, main_pyramid, window,
                                                 std::min(params.paramH, kMaxPyramidLevel), false);
  cv::buildOpticalFlowPyramid(zoomed, zoomed_pyramid, window, levels, false);

  // Asking for the errors also clears the flag of a track that ends outside the image.
  std::vector<uint8_t> found;
  std::vector<float> errors;
  cv::calcOpticalFlowPyrLK(main_pyramid, zoomed_pyramid, main_points, aux_points, found, errors,
                           window, levels,
                           {cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01}, 0, 1e-4);
  KeepPairs(found, main_points, aux_points);
  if (!zooms) return;

  const float scale_x = static_cast<float>(zoom.width) / main.cols;
  const float scale_y = static_cast<float>(zoom.height) / main.rows;
  for (cv::Point2f& point : aux_points) {
    point = {std::fma(point.x, scale_x, static_cast<float>(zoom.x)),
             std::fma(point.y, scale_y, static_cast<float>(zoom.y))};
  }
}

// OpenCV runs a loop nested in one of its own on the thread that is already in it, so inside this
// loop of one pass the tracker's loop over the points, and OpenCV's other loops in `body`, stay on
// the calling thread: on OpenCV's pool they took more processor time in all. OpenCV tells a nested
// loop by one flag for the whole process, so meanwhile the loops of OpenCV's that other threads of
// the process start run on those threads alone too.
template <typename Body>
void OnCallingThread(const Body& body) {
  cv::parallel_for_(cv::Range(0, 1), [&](const cv::Range&) { body(); });
}

}  // namespace

void optFlowMatch(const cv::Mat& main, const cv::Mat& aux, CvPoints& mainPts, CvPoints& auxPts,
                  const OptFlowMatchParams& params, bool verbose) {
  const TimeSpent timer(__func__, verbose);
  if (main.empty() || aux.size() != main.size() || !InRange(params, main.size())) return;
  const int status = Guarded([&] {
    OnCallingThread([&] {
      FindCorners(main, params, mainPts);
      if (!mainPts.empty()) Track(main, aux, params, mainPts, auxPts);
      DropOutliers(mainPts, auxPts, params);
    });
    return ZOLVIC_OK;
  });
  if (status != ZOLVIC_OK) {
    mainPts.clear();
    auxPts.clear();
  }
}

void KeepPairs(const std::vector<uint8_t>& keep, CvPoints& main, CvPoints& aux) {
  size_t kept = 0;
  for (size_t i = 0; i < keep.size(); ++i) {
    main[kept] = main[i];
    aux[kept] = aux[i];
    kept += keep[i] != 0;
  }
  main.resize(kept);
  aux.resize(kept);
}

}  // namespace zolvic::rectify
