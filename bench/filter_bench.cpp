/*
 * Times the smoothing, median, general and derivative filters beside OpenCV's, with equal kernel
 * sizes and replicated borders on both sides. The full-frame rows share one source and write over
 * common destinations, so no row may rely on what another left there.
 */
#include <opencv2/imgproc.hpp>

#include "basic/filter/filter.h"
#include "bench.h"

namespace zolvic {
namespace {

// Must name the same border as kCvBorder, or the two sides of a row do different work at the
// edges.
constexpr ZolvicBorderType kBorder = ZOLVIC_BORDER_REPLICATE;
float border_value[4] = {};
constexpr int kCvBorder = cv::BORDER_REPLICATE;

const BenchRows kRows([] {
  const BenchMat src(kFrameSize, CV_8U), dst(kFrameSize, CV_8U), derivative(kFrameSize, CV_16S);

  for (const int k : {3, 5, 7}) {
    const std::string size = "/" + std::to_string(k);
    // For cv::GaussianBlur a sigma of 0 means that the kernel size sets the weights: size 3 gives
    // 1/4, 1/2, 1/4.
    for (const int sigma : {0, 2}) {
      AddRow(
          "gaussian" + size + "/sigma" + std::to_string(sigma),
          [=] {
            return ZolvicGaussianBlur(src.get(), dst.get(), k, sigma, sigma, kBorder, border_value);
          },
          [=] {
            cv::GaussianBlur(src.cv, dst.cv, {k, k}, sigma, sigma, kCvBorder);
          });
    }
    // cv::medianBlur takes no border argument; it replicates the edge itself.
    AddRow(
        "median" + size, [=] { return ZolvicMedianFilter(src.get(), dst.get(), k); },
        [=] { cv::medianBlur(src.cv, dst.cv, k); });
  }

  // The frame's own calls: 5x5 at sigma 2 on the half and quarter planes, 7x7 at sigma 3 on the
  // quarter plane.
  const struct {
    int k, sigma;
    cv::Size size;
  } kFrameCalls[] = {{5, 2, kFrameSize / 2}, {5, 2, kFrameSize / 4}, {7, 3, kFrameSize / 4}};
  for (const auto& call : kFrameCalls) {
    const BenchMat part(call.size, CV_8U), blurred(call.size, CV_8U);
    const int k = call.k;
    const float sigma = static_cast<float>(call.sigma);
    // The size in the name keeps these rows apart from the full-frame gaussian/5/sigma2 above.
    AddRow(
        "gaussian/" + std::to_string(k) + "/sigma" + std::to_string(call.sigma) + "/" +
            std::to_string(call.size.width) + "x" + std::to_string(call.size.height),
        [=] {
          return ZolvicGaussianBlur(part.get(), blurred.get(), k, sigma, sigma, kBorder,
                                    border_value);
        },
        [=] {
          cv::GaussianBlur(part.cv, blurred.cv, {k, k}, sigma, sigma, kCvBorder);
        });
  }

  // The closures' copies share this matrix's reference-counted buffer, so both sides use the same
  // 25 weights.
  const cv::Mat_<float> taps = RandomMat({5, 5}, CV_32F, -0.1, 0.2);
  AddRow(
      "box/5", [=] { return ZolvicBoxFilter(src.get(), dst.get(), 5, kBorder, border_value); },
      [=] {
        cv::blur(src.cv, dst.cv, {5, 5}, {-1, -1}, kCvBorder);
      });
  AddRow(
      "filter2d/5",
      [=] { return ZolvicFilter2D(src.get(), dst.get(), 5, taps[0], kBorder, border_value); },
      [=] {
        cv::filter2D(src.cv, dst.cv, -1, taps, {-1, -1}, 0, kCvBorder);
      });
  AddRow(
      "laplacian/3",
      [=] { return ZolvicLaplacian(src.get(), derivative.get(), 3, 0, kBorder, border_value); },
      [=] { cv::Laplacian(src.cv, derivative.cv, CV_16S, 3, 1, 0, kCvBorder); });
  // The derivative is signed and exceeds 8 bits: weights 1, 2, 1 on 8-bit pixels reach 4 * 255 =
  // 1020 either way, hence the 16-bit destination.
  AddRow(
      "sobel/3",
      [=] {
        return ZolvicSobelFilter(src.get(), derivative.get(), 1, 0, 3, kBorder, 1, border_value);
      },
      [=] { cv::Sobel(src.cv, derivative.cv, CV_16S, 1, 0, 3, 1, 0, kCvBorder); });
});

}  // namespace
}  // namespace zolvic
