// Rows of `make bench`: an operation, and beside it the matching OpenCV call on one thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include <opencv2/imgproc.hpp>

#include "basic/mat/core/operands.h"
#include "support/test_mat.h"

namespace zolvic {

inline const cv::Size kFrameSize = {1440, 1080};

// An image that a row's lambdas capture by value; all copies share the pixels.
struct BenchMat {
  BenchMat(const cv::Mat& content) : cv(content), header(AsMat(content)) {}
  BenchMat(cv::Size size, int cv_type) : BenchMat(RandomMat(size, cv_type)) {}

  ZolvicMat* get() const { return &header; }

  cv::Mat cv;
  mutable ZolvicMat header;
};

// A radius map and blend weights shaped like a portrait's at the blur's size: a sharp subject of
// radius 1 and weight 0 over half the picture before a background of patches of radii `far` - 3
// to `far` and full weight, with a ramp of radii and weights between them.
inline void PortraitRadii(cv::Mat& radius, cv::Mat& weight, int far) {
  cv::Mat noise;
  cv::resize(RandomMat({16, 12}, CV_8U, 0, 4, 7), noise, radius.size(), 0, 0, cv::INTER_NEAREST);
  for (int y = 0; y < radius.rows; ++y) {
    for (int x = 0; x < radius.cols; ++x) {
      const double dx = (x - 0.45 * radius.cols) / (0.3 * radius.cols);
      const double dy = (y - 0.75 * radius.rows) / (0.45 * radius.rows);
      const double inside = 1.0 - std::sqrt(dx * dx + dy * dy);  // Above 0 on the subject.
      const double ramp = std::clamp(1.0 - inside * 8.0, 0.0, 1.0);
      const int far_radius = far - std::min(3, int{noise.at<uint8_t>(y, x)});
      radius.at<uint8_t>(y, x) = static_cast<uint8_t>(1 + std::lround(ramp * (far_radius - 1)));
      weight.at<uint16_t>(y, x) = static_cast<uint16_t>(std::lround(ramp * 255.0));
    }
  }
}

// `ours` returns a status, which must be 0.
void AddRow(const std::string& name, const std::function<int()>& ours,
            const std::function<void()>& opencv = nullptr);

// Each run of `ours` starts with caches that hold none of its data, as a frame's copies do.
void AddColdRow(const std::string& name, const std::function<int()>& ours);

// Runs `add_rows` once the library has started: const BenchRows kRows([] { AddRow(...); });
struct BenchRows {
  explicit BenchRows(void (*add_rows)());
};

}  // namespace zolvic
