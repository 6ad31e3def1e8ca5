// Pairs of points that show the same detail: corners of the main image, tracked into the auxiliary
// one by optical flow and thinned by RANSAC.
#pragma once

#include <opencv2/core.hpp>

namespace zolvic::rectify {

using CvPoints = std::vector<cv::Point2f>;

// As the members of RectifyParams with these names.
struct OptFlowMatchParams {
  int32_t featureNum;
  float f_proc;     // At least 1, or at most 0 for no zoom.
  float ransacThd;  // At most 0 means 3.
  float paramX;
  float paramY;  // Only its whole part counts.
  int32_t paramG;
  int32_t paramH;
  float paramI;
};

// For two 8-bit images of one size. The strongest corner comes first. Parameters out of their range
// give empty lists.
void optFlowMatch(const cv::Mat& main, const cv::Mat& aux, CvPoints& mainPts, CvPoints& auxPts,
                  const OptFlowMatchParams& params, bool verbose);

// Drops the pairs that the best homography of four of them misses. Equal input gives equal output.
void DropOutliers(CvPoints& main, CvPoints& aux, const OptFlowMatchParams& params);

// Keeps the pairs whose flag is set, in order.
void KeepPairs(const std::vector<uint8_t>& keep, CvPoints& main, CvPoints& aux);

}  // namespace zolvic::rectify
