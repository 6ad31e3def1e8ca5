// The borders, sizes and back ends on which the filters are tried.
#pragma once

#include <opencv2/imgproc.hpp>

#include "basic/filter/filter.h"
#include "support/back_ends.h"

namespace zolvic {

// The filters take their border values as a plain array, which they only read.
inline float case_border_value[4] = {77.9F, 3, 200, 0};
inline float no_border_value[4] = {};

inline constexpr int kNeon = ZOLVIC_IMPL_NEON;
inline constexpr int kGpu = ZOLVIC_IMPL_OPENCL;
inline constexpr int kDsp = ZOLVIC_IMPL_CDSP;

struct FilterCase {
  // What `filter` makes of the source with its border, cut back to the source's size.
  cv::Mat Expected(int ksize, const std::function<void(const cv::Mat&, cv::Mat&)>& filter) const {
    constexpr int kCvBorders[] = {cv::BORDER_CONSTANT, cv::BORDER_REPLICATE,
                                  cv::BORDER_REFLECT_101};
    const int r = std::max(ksize / 2, 1);
    const cv::Scalar value(src.depth() == CV_32F ? case_border_value[0] : 77, 3, 200);
    cv::Mat bordered, result;
    cv::copyMakeBorder(src, bordered, r, r, r, r, kCvBorders[border - 1], value);
    filter(bordered, result);
    return result({{r, r}, src.size()});
  }

  // The portable back end, and those of `others` that take this case.
  Impls On(const Impls& others, ZolvicBorderType dsp_border = ZOLVIC_BORDER_REPLICATE) const {
    Impls impls = {ZOLVIC_IMPL_NONE};
    for (const int impl : others) {
      if (impl == kDsp && border != dsp_border) continue;
      if (impl == kGpu && (src.cols < 18 || src.rows < 11)) continue;
      impls.push_back(impl);
    }
    return impls;
  }

  cv::Mat src;
  ZolvicBorderType border;
};

// Noise of every size, and black and white noise, which drives sums to their limits. The borders
// take turns, but for one size that has all three.
inline std::vector<FilterCase> FilterCases(int type) {
  std::vector<cv::Mat> sources;
  for (const cv::Size size : kOddSizes) sources.push_back(RandomMat(size, type));
  sources.push_back(RandomMat({263, 5}, type));
  sources.push_back(RandomMat({18, 11}, type));
  cv::Mat extremes = RandomMat({40, 22}, type, 0, 2) * 65535;
  extremes.rowRange(0, 9).setTo(cv::Scalar::all(65535));
  if (CV_MAT_DEPTH(type) != CV_32F) sources.push_back(extremes);

  std::vector<FilterCase> cases;
  for (const cv::Mat& src : sources) {
    cases.push_back({src, static_cast<ZolvicBorderType>(1 + cases.size() % 3)});
  }
  for (const auto border :
       {ZOLVIC_BORDER_CONSTANT, ZOLVIC_BORDER_REPLICATE, ZOLVIC_BORDER_REFLECT_101}) {
    cases.push_back({RandomMat({29, 14}, type), border});
  }
  return cases;
}

// floor(value * scale + bias), saturated to `depth`. `values` are doubles.
inline cv::Mat Floored(const cv::Mat& values, double scale, double bias, int depth) {
  cv::Mat_<double> scaled = values.clone();
  for (double& value : scaled) value = std::clamp(std::floor(value * scale + bias), -1e9, 1e9);
  cv::Mat result;
  scaled.convertTo(result, depth);
  return result;
}

}  // namespace zolvic
