/*
 * Times resizing by area, bilinear, bicubic and nearest methods, mostly beside the matching OpenCV
 * call. Fixed pairs of planes show the cost when the same memory is used again and again, while a
 * ring of frames shows it when the pixels come from or go to memory. Some rows repeat a case on
 * the portable back end, for comparison with the default one.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "basic/resize/resize.h"
#include "bench.h"

namespace zolvic {
namespace {

// The caller must pass a method and an interpolation that name the same filter, since nothing here
// checks that the two agree.
void AddResize(const std::string& name, int method, int interpolation, cv::Size from, cv::Size to,
               int type = CV_8U) {
  // The destination already has the size and type that cv::resize produces, so no allocation
  // enters the OpenCV timing.
  const BenchMat src(from, type), dst(to, type);
  AddRow(
      "resize/" + name, [=] { return ZolvicResize(src.get(), dst.get(), method); },
      [=] { cv::resize(src.cv, dst.cv, to, 0, 0, interpolation); });
}

// The same on the portable back end, which no frame takes.
void AddPortableResize(const std::string& name, int method, int interpolation, cv::Size from,
                       cv::Size to, int type = CV_8U) {
  const BenchMat src(from, type), dst(to, type);
  AddRow(
      "resize/" + name,
      [=] { return ZolvicResizeImpl(src.get(), dst.get(), method, ZOLVIC_IMPL_NONE, nullptr); },
      [=] { cv::resize(src.cv, dst.cv, to, 0, 0, interpolation); });
}

// To the input of the person mask.
void AddFrameResize() {
  const int height = kFrameSize.height;
  // NV12 as one single-channel plane, luma rows first and half as many chroma rows below: 1080
  // luma rows would make 1620. The target likewise holds 256 + 128 = 384 rows.
  const BenchMat src({kFrameSize.width, height * 3 / 2}, CV_8U), dst({256, 384}, CV_8U);
  AddRow(
      "resize/nv12_to_256",
      [=] {
        return ZolvicResizeYUV(src.get(), dst.get(), ZOLVIC_RESIZE_BILINEAR, ZOLVIC_IMG_NV12);
      },
      [=] {
        cv::resize(src.cv.rowRange(0, height), dst.cv.rowRange(0, 256), {256, 256});
        // Seen as two channels, 256 bytes of a row are 128 UV pairs, so U is averaged only with U
        // and V only with V.
        cv::resize(src.cv.rowRange(height, src.cv.rows).reshape(2),
                   dst.cv.rowRange(256, 384).reshape(2), {128, 128});
      });
}

// A frame's luma reaches the means from memory, not from a cache: each call takes the next of
// frames that together outgrow the caches. Beside them, the same bytes copied.
void AddUncachedMeans() {
  constexpr int kFrames = 32;
  auto sources = std::make_shared<std::vector<BenchMat>>();
  for (int i = 0; i < kFrames; ++i) sources->emplace_back(kFrameSize, CV_8U);
  auto next = std::make_shared<int>(0);
  // Moves on at every call, and the rows share the counter. A closure must therefore call it just
  // once per run, or it would skip frames and go round the ring sooner.
  const auto source = [=] { return &(*sources)[*next = (*next + 1) % kFrames]; };
  for (const int factor : {2, 4}) {
    const BenchMat small(kFrameSize / factor, CV_8U);
    AddRow(
        "resize/area_down" + std::to_string(factor) + "_uncached",
        [=] { return ZolvicResize(source()->get(), small.get(), ZOLVIC_RESIZE_AREA); },
        [=] { cv::resize(source()->cv, small.cv, small.cv.size(), 0, 0, cv::INTER_AREA); });
  }
  // The enlargements write a frame's plane that is not in a cache either.
  const BenchMat half(kFrameSize / 2, CV_8U);
  // Here the ring is the destination: these rows overwrite the frames that the means read, so no
  // row may rely on what the frames contain.
  AddRow(
      "resize/bilinear_up2_uncached",
      [=] { return ZolvicResize(half.get(), source()->get(), ZOLVIC_RESIZE_BILINEAR); },
      [=] { cv::resize(half.cv, source()->cv, kFrameSize, 0, 0, cv::INTER_LINEAR); });
  const BenchMat quarter(kFrameSize / 4, CV_8U);
  AddRow(
      "resize/bilinear_up4_uncached",
      [=] { return ZolvicResize(quarter.get(), source()->get(), ZOLVIC_RESIZE_BILINEAR); },
      [=] { cv::resize(quarter.cv, source()->cv, kFrameSize, 0, 0, cv::INTER_LINEAR); });
  const BenchMat copy(kFrameSize, CV_8U);
  // A bare copy of one whole frame shows how much of the other rows' time is memory traffic alone.
  AddRow("resize/plain_copy_uncached", [=] {
    std::memcpy(copy.cv.data, source()->cv.data, copy.cv.total());
    return 0;
  });
}

const BenchRows kRows([] {
  // Halves and quarters have whole-number ratios; uneven is there for the general case. From
  // 1440x1080, for example, it would be a factor of 2.25.
  const cv::Size full = kFrameSize, half = full / 2, quarter = full / 4, uneven(640, 480);
  AddResize("area_down2", ZOLVIC_RESIZE_AREA, cv::INTER_AREA, full, half);
  AddResize("area_down4", ZOLVIC_RESIZE_AREA, cv::INTER_AREA, full, quarter);
  AddResize("area_down", ZOLVIC_RESIZE_AREA, cv::INTER_AREA, full, uneven);
  AddResize("area_down_u16", ZOLVIC_RESIZE_AREA, cv::INTER_AREA, full, uneven, CV_16U);
  // Same sizes and filter as area_down, so the two rows differ only in the back end.
  AddPortableResize("area_down_portable", ZOLVIC_RESIZE_AREA, cv::INTER_AREA, full, uneven);
  AddPortableResize("area_down_u16_portable", ZOLVIC_RESIZE_AREA, cv::INTER_AREA, full, uneven,
                    CV_16U);
  AddResize("bilinear_down2", ZOLVIC_RESIZE_BILINEAR, cv::INTER_LINEAR, full, half);
  AddResize("bilinear_down4", ZOLVIC_RESIZE_BILINEAR, cv::INTER_LINEAR, full, quarter);
  AddResize("bilinear_down", ZOLVIC_RESIZE_BILINEAR, cv::INTER_LINEAR, full, uneven);
  AddResize("bilinear_up2", ZOLVIC_RESIZE_BILINEAR, cv::INTER_LINEAR, half, full);
  AddResize("bilinear_up4", ZOLVIC_RESIZE_BILINEAR, cv::INTER_LINEAR, quarter, full);
  AddResize("bilinear_up", ZOLVIC_RESIZE_BILINEAR, cv::INTER_LINEAR, uneven, full);
  AddResize("bilinear_u8c3", ZOLVIC_RESIZE_BILINEAR, cv::INTER_LINEAR, full, uneven, CV_8UC3);
  AddResize("bilinear_f32", ZOLVIC_RESIZE_BILINEAR, cv::INTER_LINEAR, uneven, full, CV_32F);
  AddResize("bicubic_down2", ZOLVIC_RESIZE_BICUBIC, cv::INTER_CUBIC, full, half);
  AddResize("bicubic_up", ZOLVIC_RESIZE_BICUBIC, cv::INTER_CUBIC, uneven, full);
  AddResize("nearest_down2", ZOLVIC_RESIZE_NEAREST, cv::INTER_NEAREST, full, half);
  AddResize("nearest_up2", ZOLVIC_RESIZE_NEAREST, cv::INTER_NEAREST, half, full);
  AddFrameResize();
  AddUncachedMeans();
});

}  // namespace
}  // namespace zolvic
