/*
 * Times pyramid, integral, corner, optical-flow and homography calls beside their OpenCV
 * counterparts, both sides of a row on the same input. One smooth texture and one list of points
 * feed the helpers that add the rows. Row closures capture by value, so they do not refer to a
 * helper's locals after it returns.
 */
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/video.hpp>

#include "basic/calib3d/homography.h"
#include "basic/features2d/features2d.h"
#include "basic/opticalflow/opticalflow.h"
#include "basic/pyramids/integral.h"
#include "basic/pyramids/pyramid_steps.h"
#include "bench.h"
#include "support/point_list.h"

namespace zolvic {
namespace {

void AddPyramidRows() {
  const BenchMat full(kFrameSize, CV_8U), half(kFrameSize / 2, CV_8U);
  // cv::integral writes an extra leading row and column of zeros, so its destination is one larger
  // each way.
  const BenchMat sums(kFrameSize, CV_32S), padded_sums(kFrameSize + cv::Size(1, 1), CV_32S);
  // The same four bytes per element, labelled unsigned before the closure below copies sums.
  sums.header.elem_type = ZOLVIC_MAT_U32;
  constexpr ZolvicBorderType kReflect = ZOLVIC_BORDER_REFLECT_101;
  AddRow(
      "pyramid_down/u8", [=] { return ZolvicPyramidDown(full.get(), half.get(), kReflect, 5, {}); },
      [=] { cv::pyrDown(full.cv, half.cv); });
  AddRow(
      "pyramid_up/u8", [=] { return ZolvicPyramidUp(half.get(), full.get(), kReflect, 5, {}); },
      [=] { cv::pyrUp(half.cv, full.cv); });
  AddRow(
      "integral/u8", [=] { return ZolvicIntegral(full.get(), sums.get(), ZOLVIC_INTEGRAL_SUM); },
      [=] { cv::integral(full.cv, padded_sums.cv, CV_32S); });
}

template <typename Detect>
int DetectAndDiscard(Detect detect) {
  ZolvicKeyPointArray* points = nullptr;
  const int status = detect(&points);
  // Released before the status returns, so repeated calls do not pile up arrays.
  ZolvicDeallocateKeyPointArray(&points);
  return status;
}

void AddCornerRows(const BenchMat& image) {
  AddRow(
      "corners/500",
      [=] {
        return DetectAndDiscard([&](auto out) {
          return ZolvicGoodFeatureToTrack(image.get(), out, 500, 3, 3, 0, 0.05, 10);
        });
      },
      [=] {
        Points points;
        cv::goodFeaturesToTrack(image.cv, points, 500, 0.05, 10);
      });
  AddRow(
      "fast/16",
      [=] {
        return DetectAndDiscard([&](auto out) { return FASTComm(image.get(), out, 20, 1, 2); });
      },
      [=] {
        std::vector<cv::KeyPoint> points;
        cv::FAST(image.cv, points, 20);
      });
}

void AddFlowRow(const BenchMat& first, const BenchMat& second, const Points& points) {
  // The numbers passed here equal the defaults that cv::calcOpticalFlowPyrLK falls back on below;
  // change both sides together.
  AddRow(
      "optical_flow/500",
      [=] {
        return ZolvicOpticalFlow(first.get(), second.get(), PointList(points).get(),
                                 PointList(points).get(), nullptr, nullptr, {21, 21}, 3,
                                 {0, 30, 0.01, 1, 0}, 0, 1e-4F);
      },
      [=] {
        cv::Mat tracked, status;
        cv::calcOpticalFlowPyrLK(first.cv, second.cv, points, tracked, status, cv::noArray());
      });
}

// Two pairs in five are outliers.
void AddHomographyRow(const Points& src) {
  Points dst = src;
  // Inliers follow a scaling by 1.1: index 7 (7 % 5 = 2) pairs with src[7] * 1.1, while index 5
  // (remainder 0) takes src[2] * 1.1.
  for (size_t i = 0; i < dst.size(); ++i) dst[i] = src[i % 5 < 2 ? i / 2 : i] * 1.1F;
  const BenchMat h({3, 3}, CV_64F);
  AddRow(
      "homography/500",
      [=] {
        return ZolvicFindHomography(PointList(src).get(), PointList(dst).get(), h.get(), 2000, 3,
                                    0.995F);
      },
      [=] { cv::findHomography(src, dst, cv::RANSAC); });
}

const BenchRows kRows([] {
  const cv::Mat texture = SmoothTexture({650, 490}, 2.5);
  // The second view starts 5 right and 3 down, so what lies at (100, 100) in the first lies at
  // (95, 97) in the second.
  const BenchMat first(texture({0, 0, 640, 480}).clone()),
      second(texture({5, 3, 640, 480}).clone());
  const Points points = RandomMat({1, 500}, CV_32FC2, 20, 460);
  AddPyramidRows();
  AddCornerRows(first);
  AddFlowRow(first, second, points);
  AddHomographyRow(points);
});

}  // namespace
}  // namespace zolvic
