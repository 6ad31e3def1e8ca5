/*
 * Registers benchmark rows for compositing planes, for a 5 x 5 filter and for colour conversion,
 * most with an OpenCV call beside them. The images are made once, before the rows are added, and
 * the lambdas share their pixels, so allocation and random filling stay out of the operations.
 * Rows of a group write to the same output, whose content no blend row relies on.
 */
#include <array>
#include <memory>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "basic/cvtcolor/cvtcolor.h"
#include "basic/morph/morph.h"
#include "basic/video_bokeh/video_bokeh.h"
#include "bench.h"

namespace zolvic {
namespace {

const BenchRows kCompositingRows([] {
  const BenchMat a(kFrameSize, CV_8U), b(kFrameSize, CV_8U), mask(kFrameSize, CV_8U);
  const BenchMat out(kFrameSize, CV_8U);
  cv::Mat weight;
  // OpenCV's blend takes two float weights, so the mask is scaled to 0 to 1 and its complement
  // made here, outside the timed call.
  mask.cv.convertTo(weight, CV_32F, 1.0 / 255);
  const cv::Mat rest = 1 - weight, square = cv::Mat::ones(5, 5, CV_8U);

  AddRow(
      "video_bokeh/blend",
      [=] { return ZolvicVideoBokehImgFusion(a.get(), b.get(), mask.get(), out.get()); },
      [=] { cv::blendLinear(a.cv, b.cv, weight, rest, out.cv); });
  const BenchMat half(kFrameSize / 2, CV_8U);
  AddRow(
      "video_bokeh/enlarge_and_blend",
      [=] { return ZolvicVideoBokehEnlargeFusion(half.get(), b.get(), mask.get(), out.get()); },
      [=] {
        cv::resize(half.cv, out.cv, kFrameSize, 0, 0, cv::INTER_LINEAR);
        cv::blendLinear(out.cv, b.cv, weight, rest, out.cv);
      });
  // In the frame the sharp plane, the weights and the output come from memory, not from a cache:
  // each call takes the next of sets of them that together outgrow the caches.
  constexpr int kSets = 16;
  // One set is three planes of 1,555,200 bytes, so the 16 come to about 75 MB.
  auto sets = std::make_shared<std::vector<std::array<BenchMat, 3>>>();
  for (int i = 0; i < kSets; ++i) {
    sets->push_back(
        {BenchMat(kFrameSize, CV_8U), BenchMat(kFrameSize, CV_8U), BenchMat(kFrameSize, CV_8U)});
  }
  // Shared and held by pointer, because a lambda that is not mutable cannot change its own
  // captures.
  auto next = std::make_shared<int>(0);
  AddRow("video_bokeh/enlarge_and_blend_uncached", [=] {
    // Starts at set 1 and returns to 0 after 15.
    const auto& set = (*sets)[*next = (*next + 1) % kSets];
    return ZolvicVideoBokehEnlargeFusion(half.get(), set[0].get(), set[1].get(), set[2].get());
  });
  AddRow("video_bokeh/divide_and_blend", [=] {
    return ZolvicVideoBokehDivideAndImgFusion(a.get(), b.get(), a.get(), mask.get(), out.get());
  });
  AddRow(
      "morph/maximum_5x5",
      [=] {
        return ZolvicErode(a.get(), out.get(), 5, ZOLVIC_RECT, {-1, -1}, 1, ZOLVIC_BORDER_REPLICATE,
                           {});
      },
      [=] {
        // A dilation is the maximum over the square, hence the name of the row.
        cv::dilate(a.cv, out.cv, square, {-1, -1}, 1, cv::BORDER_REPLICATE);
      });
});

const BenchRows kConversionRows([] {
  // NV12 and I420 both take one and a half times the rows, here 1620, so one buffer serves both
  // rows: each reads what the other writes.
  const BenchMat yuv({kFrameSize.width, kFrameSize.height * 3 / 2}, CV_8U),
      rgb(kFrameSize, CV_8UC3);
  AddRow(
      "cvtcolor/nv12_to_rgb",
      [=] { return ZolvicCvtcolor(yuv.get(), rgb.get(), ZOLVIC_CVT_NV122RGB); },
      [=] { cv::cvtColor(yuv.cv, rgb.cv, cv::COLOR_YUV2RGB_NV12); });
  AddRow(
      "cvtcolor/bgr_to_i420",
      [=] { return ZolvicCvtcolor(rgb.get(), yuv.get(), ZOLVIC_CVT_BGR2I420); },
      [=] { cv::cvtColor(rgb.cv, yuv.cv, cv::COLOR_BGR2YUV_I420); });
});

}  // namespace
}  // namespace zolvic
