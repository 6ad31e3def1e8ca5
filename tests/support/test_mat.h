// Operands that notice being overrun. Tests hold their data as cv::Mat.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <opencv2/core.hpp>

#include "basic/mat/core/img.h"

namespace zolvic {

// The same for the same arguments. Integers cover their type's range, floats -100 to 100.
cv::Mat RandomMat(cv::Size size, int cv_type, int seed = 1);
cv::Mat RandomMat(cv::Size size, int cv_type, double low, double high, int seed = 1);

// Bit for bit, or within `tolerance`. Names the first element that differs.
testing::AssertionResult MatsNear(const cv::Mat& actual, const cv::Mat& expected,
                                  double tolerance = 0);

// Headers over each other's data. OpenCV has no U32: it appears as CV_32S.
cv::Mat AsCv(const ZolvicMat& mat);
cv::Mat AsCv(const ZolvicImg& img);
ZolvicMat AsMat(const cv::Mat& mat);

enum class Memory {
  kGuarded,  // Ends at its last pixel, before a page that may not be touched.
  kIon,
  kSvm,
};

// A matrix whose padding and surroundings hold a pattern that is checked when it dies.
class TestMat {
 public:
  // `padding` is in elements for each row.
  explicit TestMat(const cv::Mat& content, int padding = 3, Memory memory = Memory::kGuarded);
  // Holds the pattern throughout.
  TestMat(cv::Size size, int cv_type, int padding = 5, Memory memory = Memory::kGuarded);
  TestMat(TestMat&&) = default;
  ~TestMat();

  ZolvicMat* get() { return &mat_; }
  ZolvicMat* operator->() { return &mat_; }
  cv::Mat cv() const { return pixels_; }
  // Over the same data.
  ZolvicImg img(uint32_t code = ZOLVIC_IMG_GRAY) const;

  // Whether it still holds nothing but the pattern.
  bool untouched() const;

 private:
  std::shared_ptr<uint8_t> block_;
  size_t block_bytes_ = 0;
  ZolvicMat mat_{};
  cv::Mat pixels_;
};

}  // namespace zolvic
