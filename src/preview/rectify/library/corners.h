// Corners of an 8-bit image by the smaller eigenvalue of its gradients' products.
#pragma once

#include <opencv2/core.hpp>

#include "preview/rectify/library/match.h"

namespace zolvic::rectify {

// What OpenCV's goodFeaturesToTrack finds with no mask, blocks of 3 and gradients of 3: local
// maxima above `quality` times the strongest response, strongest first (of equal ones the later
// in row order), none nearer than `spacing` to a stronger one, at most `budget` of them when it is
// above 0. Only the response is OpenCV's; the choice among its maxima is made here, without a list
// of pointers or a grid of lists.
void FindStrongCorners(const cv::Mat& image, int budget, double quality, double spacing,
                       CvPoints& corners);

}  // namespace zolvic::rectify
