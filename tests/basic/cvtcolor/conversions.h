// Random frames, and the conversions' results in real numbers.
#pragma once

#include <opencv2/imgproc.hpp>

#include "basic/cvtcolor/cvtcolor.h"
#include "support/back_ends.h"

namespace zolvic {

// Scalar code alone, blocks alone, and both.
inline const std::vector<cv::Size> kEvenSizes = {{2, 2}, {14, 4}, {16, 2}, {54, 10}, {128, 38}};

inline cv::Mat Stacked(const cv::Mat& top, const cv::Mat& bottom) {
  cv::Mat both;
  cv::vconcat(top, bottom, both);
  return both;
}

// Exchanges the first channel with the last: U with V in pairs, or red with blue.
inline cv::Mat Swapped(const cv::Mat& mat) {
  std::vector<cv::Mat> channels;
  cv::split(mat.channels() == 1 ? mat.reshape(2) : mat, channels);
  std::swap(channels.front(), channels.back());
  cv::Mat swapped;
  cv::merge(channels, swapped);
  return swapped.reshape(mat.channels());
}

inline cv::Mat WithChannel(const cv::Mat& mat, const cv::Mat& channel) {
  cv::Mat more;
  cv::merge(std::vector{mat, channel}, more);
  return more;
}

inline cv::Mat Converted(const cv::Mat& mat, int cv_code) {
  cv::Mat converted;
  cv::cvtColor(mat, converted, cv_code);
  return converted;
}

struct Nv12 {
  explicit Nv12(cv::Size size)
      : y(RandomMat(size, CV_8U, 1)), uv(RandomMat({size.width, size.height / 2}, CV_8U, 2)) {}

  // formula(r, g, b, x) gives Y, U and V; the top-left pixel of a block sets its chroma.
  template <typename Formula>
  Nv12(const cv::Mat3b& rgb, Formula formula) : y(rgb.size()), uv(rgb.rows / 2, rgb.cols) {
    for (int i = rgb.rows - 1; i >= 0; --i) {
      for (int x = rgb.cols - 1; x >= 0; --x) {
        const cv::Vec3b yuv = formula(rgb(i, x)[0], rgb(i, x)[1], rgb(i, x)[2], x);
        y(i, x) = yuv[0], uv(i / 2, x & ~1) = yuv[1], uv(i / 2, x | 1) = yuv[2];
      }
    }
  }

  // formula(y, u, v) gives R, G and B, which are then rounded and saturated.
  template <typename Formula>
  cv::Mat ToRgb(Formula formula) const {
    cv::Mat3b rgb(y.size());
    for (int i = 0; i < y.rows; ++i) {
      for (int x = 0; x < y.cols; ++x) {
        rgb(i, x) = formula(y(i, x), uv(i / 2, x & ~1), uv(i / 2, x | 1));
      }
    }
    return rgb;
  }

  cv::Mat nv12() const { return Stacked(y, uv); }
  cv::Mat nv21() const { return Stacked(y, Swapped(uv)); }

  cv::Mat1b y, uv;
};

inline cv::Vec3d FullRangeRgb(int y, int u, int v) {
  return {y + 1.403 * (v - 128), y - 0.343 * (u - 128) - 0.714 * (v - 128), y + 1.770 * (u - 128)};
}

inline cv::Vec3d FullRangeYuv(int r, int g, int b, int /*x*/) {
  return {0.299 * r + 0.587 * g + 0.114 * b, -0.169 * r - 0.331 * g + 0.5 * b + 128,
          0.5 * r - 0.419 * g - 0.081 * b + 128};
}

// The luma and chroma planes of one frame, which share its pitch.
struct Planes {
  explicit Planes(const ZolvicMat& frame)
      : y(MatWindow(frame, {0, 0}, {frame.width(), frame.height() / 3 * 2})),
        uv(MatWindow(frame, {0, y.height()}, {frame.width(), frame.height() - y.height()})) {}

  ZolvicMat y, uv;
};

inline void ExpectYuvToRgb(const Impls& impls, ZolvicCvtCode code, const cv::Mat& y,
                           const cv::Mat& uv, const cv::Mat& rgb, double tolerance,
                           void* extra = nullptr) {
  SCOPED_TRACE(code);
  const auto convert = [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
    Planes in(*src);
    return ZolvicCvtcolorYUVToRGBImpl(&in.y, &in.uv, dst, code, impl, extra);
  };
  ExpectBackEnds(impls, Stacked(y, uv), rgb, convert, tolerance);
}

inline void ExpectRgbToYuv(const Impls& impls, ZolvicCvtCode code, const cv::Mat& rgb,
                           const cv::Mat& y, const cv::Mat& uv, double tolerance,
                           void* extra = nullptr) {
  SCOPED_TRACE(code);
  const auto convert = [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
    Planes out(*dst);
    return ZolvicCvtcolorRGBToYUVImpl(src, &out.y, &out.uv, code, impl, extra);
  };
  ExpectBackEnds(impls, rgb, Stacked(y, uv), convert, tolerance);
}

}  // namespace zolvic
