// Key points for tests and benchmarks, and an image to find them in.
#pragma once

#include <opencv2/imgproc.hpp>
#include <vector>

#include "basic/features2d/key_points.h"
#include "support/test_mat.h"

namespace zolvic {

using Points = std::vector<cv::Point2f>;

inline Points PositionsOf(const ZolvicKeyPointArray& array) {
  Points points;
  for (uint32_t i = 0; i < array.count; ++i) {
    points.emplace_back(array.points[i].x, array.points[i].y);
  }
  return points;
}

// A full array over storage of exactly its size, so that a sanitizer sees an overrun.
class PointList {
 public:
  explicit PointList(const Points& points) : storage_(points.size()) {
    for (size_t i = 0; i < points.size(); ++i) {
      storage_[i].x = points[i].x;
      storage_[i].y = points[i].y;
    }
  }

  ZolvicKeyPointArray* get() {
    const auto count = static_cast<uint32_t>(storage_.size());
    return &(array_ = {storage_.data(), count, count});
  }

 private:
  std::vector<ZolvicKeyPoint> storage_;
  ZolvicKeyPointArray array_{};
};

// Blurred noise of full contrast, in U8.
inline cv::Mat SmoothTexture(cv::Size size, double sigma) {
  cv::Mat texture;
  cv::GaussianBlur(RandomMat(size, CV_32F), texture, {}, sigma);
  cv::normalize(texture, texture, 0, 255, cv::NORM_MINMAX, CV_8U);
  return texture;
}

}  // namespace zolvic
