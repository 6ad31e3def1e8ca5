// What a resize should give, and the call that holds the back ends to it.
#pragma once

#include <opencv2/imgproc.hpp>

#include "basic/resize/resize.h"
#include "support/back_ends.h"

namespace zolvic {

struct Scaling {
  cv::Size from, to;
};

// Up, down and both ways, from one pixel to beyond every vector length.
inline const std::vector<Scaling> kOddScalings = {
    {{1, 1}, {19, 3}},    {{1, 7}, {5, 4}},     {{9, 1}, {21, 2}},    {{2, 3}, {17, 7}},
    {{3, 2}, {33, 5}},    {{23, 9}, {1, 1}},    {{67, 45}, {35, 19}}, {{20, 11}, {47, 29}},
    {{50, 12}, {25, 36}}, {{12, 40}, {37, 10}}, {{18, 6}, {18, 5}},   {{41, 8}, {20, 4}}};

// Exactly `factor` times smaller, or with a negative one larger.
inline std::vector<Scaling> ScalingsBy(int factor) {
  std::vector<Scaling> scalings;
  for (const cv::Size small : {cv::Size(1, 1), {2, 2}, {3, 1}, {7, 3}, {16, 2}, {37, 5}}) {
    scalings.push_back(factor > 0 ? Scaling{small * factor, small}
                                  : Scaling{small, small * -factor});
  }
  return scalings;
}

inline std::vector<Scaling> OddScalingsAnd(std::initializer_list<int> factors) {
  std::vector<Scaling> scalings = kOddScalings;
  for (const int factor : factors) {
    for (const Scaling scaling : ScalingsBy(factor)) scalings.push_back(scaling);
  }
  return scalings;
}

inline cv::Mat Converted(const cv::Mat& mat, int depth, double scale = 1, double offset = 0) {
  cv::Mat converted;
  mat.convertTo(converted, depth, scale, offset);
  return converted;
}

// OpenCV's, in double precision. `offset` is added before the rounding.
inline cv::Mat Resized(const cv::Mat& input, cv::Size size, int interpolation, double offset = 0) {
  cv::Mat exact;
  cv::resize(Converted(input, CV_64F), exact, size, 0, 0, interpolation);
  // Straight to 16 bits, OpenCV would round in single precision.
  return Converted(input.depth() == CV_32F ? exact : Converted(exact, CV_32S, 1, offset),
                   input.depth());
}

// As an offset, sends a tie up and changes no other multiple of 1/1024.
inline constexpr double kTiesUp = 1.0 / 4096;

// With aligned corners, in integers.
inline cv::Mat Nearest(const cv::Mat& input, cv::Size size) {
  cv::Mat output(size, input.type());
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      std::memcpy(output.ptr(y, x),
                  input.ptr(y * input.rows / size.height, x * input.cols / size.width),
                  input.elemSize());
    }
  }
  return output;
}

// A 4:2:0 frame of `size` luma pixels, made plane by plane from a region of `frame`.
template <typename Resize>
cv::Mat ResizedFrame(const cv::Mat& frame, cv::Rect region, cv::Size size, Resize resize) {
  const cv::Mat chroma = frame.rowRange(frame.rows * 2 / 3, frame.rows).reshape(2);
  const cv::Rect chroma_region({region.x / 2, region.y / 2}, region.size() / 2);
  cv::Mat output;
  cv::vconcat(resize(frame(region), size), resize(chroma(chroma_region), size / 2).reshape(1),
              output);
  return output;
}

inline cv::Mat Bilinear(const cv::Mat& input, cv::Size size) {
  return Resized(input, size, cv::INTER_LINEAR);
}

inline constexpr struct FrameMethod {
  int method;
  cv::Mat (*oracle)(const cv::Mat&, cv::Size);
  double tolerance;
} kFrameMethods[] = {{ZOLVIC_RESIZE_NEAREST, Nearest, 0}, {ZOLVIC_RESIZE_BILINEAR, Bilinear, 1}};

inline cv::Mat RandomFrame(cv::Size luma) {
  return RandomMat({luma.width, luma.height * 3 / 2}, CV_8U);
}

inline void ExpectResize(const Impls& impls, int method, const cv::Mat& input,
                         const cv::Mat& expected, double tolerance = 0) {
  SCOPED_TRACE(testing::Message() << cv::typeToString(input.type()) << " from " << input.size());
  const auto resize = [=](ZolvicMat* src, ZolvicMat* dst, int impl) {
    return ZolvicResizeImpl(src, dst, method, impl, nullptr);
  };
  ExpectBackEnds(impls, input, expected, resize, tolerance);
}

// OpenCV has no U32, so this runs on the signed values plus 2^31.
inline void ExpectBilinearU32(const Impls& impls, const cv::Mat& input, const cv::Mat& expected,
                              double tolerance) {
  const auto resize = [](ZolvicMat* src, ZolvicMat* dst, int impl) {
    src->elem_type = dst->elem_type = ZOLVIC_MAT_U32;
    return ZolvicResizeImpl(src, dst, ZOLVIC_RESIZE_BILINEAR, impl, nullptr);
  };
  const cv::Scalar top_bit(INT32_MIN);
  ExpectBackEnds(impls, cv::Mat(input ^ top_bit), cv::Mat(expected ^ top_bit), resize, tolerance);
}

inline cv::Mat PortableResize(const cv::Mat& input, cv::Size size, int method) {
  cv::Mat output(size, input.type());
  ZolvicMat src = AsMat(input), dst = AsMat(output);
  EXPECT_EQ(ZolvicResizeImpl(&src, &dst, method, ZOLVIC_IMPL_NONE, nullptr), ZOLVIC_OK);
  return output;
}

}  // namespace zolvic
