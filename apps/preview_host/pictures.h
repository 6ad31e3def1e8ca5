// Pictures as files and as camera frames. A failure throws, with a line for the user.
#pragma once

#include <opencv2/core.hpp>
#include <string>

namespace zolvic {

// As BGR.
cv::Mat ReadPng(const std::string& path);
void WritePng(const std::string& path, const cv::Mat& bgr);

// One channel, with the chroma rows under the luma. The size must be even.
cv::Mat ToNv12(const cv::Mat& bgr);
cv::Mat FromNv12(const cv::Mat& nv12);

}  // namespace zolvic
