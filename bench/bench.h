// Rows of `make bench`: an operation, and beside it the matching OpenCV call on one thread.
#pragma once

#include <functional>
#include <string>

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

// `ours` returns a status, which must be 0.
void AddRow(const std::string& name, const std::function<int()>& ours,
            const std::function<void()>& opencv = nullptr);

// Runs `add_rows` once the library has started: const BenchRows kRows([] { AddRow(...); });
struct BenchRows {
  explicit BenchRows(void (*add_rows)());
};

}  // namespace zolvic
