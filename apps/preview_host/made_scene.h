// A stereo pair for when there are no photographs: a figure before layers at known depths.
#pragma once

#include <opencv2/core.hpp>

namespace zolvic {

struct StereoPair {
  cv::Mat left;  // BGR.
  cv::Mat right;
};

// 1440 x 1080, with the figure at the centre.
StereoPair DrawScene();

}  // namespace zolvic
