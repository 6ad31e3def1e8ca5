#pragma once

#include <opencv2/core/mat.hpp>

namespace zolvic::rectify {

// One channel, with weights of 11 bits. `dst` is made to `size` unless it has it already.
void resizeBilinearU8(const cv::Mat& src, cv::Mat& dst, cv::Size size);

}  // namespace zolvic::rectify
