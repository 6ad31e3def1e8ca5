/*
 * Times the steps of rectification: remapping through undistortion maps, warping by a homography
 * and matching points between two views. The maps and the scene are made once while the rows are
 * registered, so their cost stays out of the timings.
 */
#include <opencv2/imgproc.hpp>

#include "bench.h"
#include "preview/rectify/calibration/distortion_table.h"
#include "preview/rectify/library/match.h"
#include "preview/rectify/sampling/remap.h"
#include "preview/rectify/sampling/warp.h"
#include "support/preview_scene.h"

namespace zolvic::rectify {
namespace {

ZolvicImg ImgOver(const BenchMat& mat) {
  ZolvicImg img{};
  ZolvicGetImg(mat.get(), &img, ZOLVIC_IMG_NUMERIC);
  return img;
}

const BenchRows kRows([] {
  const cv::Size size = kFrameSize / 2;
  const BenchMat src(size, CV_8U);
  const BenchMat dst(size, CV_8U);
  // Two 16-bit values a pixel, hence the doubled width; reshape(2) below shows them to OpenCV as
  // one two-channel pixel.
  const BenchMat xy({2 * size.width, size.height}, CV_16S);
  const BenchMat fraction(size, CV_16U);
  ZolvicImg xy_img = ImgOver(xy);
  ZolvicImg fraction_img = ImgOver(fraction);
  const float barrel[] = {0, 0, -0.1, -0.3, -0.6, -1, -2, -3.5, -6, -9, -12};
  qxDistorTableinitUndistortRectifyMapForVEZedav(barrel, size.width, size.height, 0, kMainCamera,
                                                 &xy_img, &fraction_img, 1, 1, 0, 0, 0, 0);

  for (const int method : {kNearest, kBilinear}) {
    // The same method number goes to cv::remap, so these constants must agree with OpenCV's
    // interpolation codes. Only the OpenCV closure captures the map planes themselves; the other
    // holds just their descriptors.
    AddRow(
        method == kNearest ? "rectify/remap_nearest" : "rectify/remap_bilinear",
        [=] {
          const ZolvicImg in = ImgOver(src);
          ZolvicImg out = ImgOver(dst);
          return remapImage(&in, &out, &xy_img, &fraction_img, method, kConstant);
        },
        [=] { cv::remap(src.cv, dst.cv, xy.cv.reshape(2), fraction.cv, method); });
  }

  // Row by row, as h.val passes it on: the origin maps to (-25, -9).
  const cv::Matx33f h(1.06, 0.02, -25, -0.02, 1.06, -9, 1e-6, 1e-6, 1);
  AddRow(
      "rectify/warp",
      [=] {
        const PlaneView<uint8_t> from = PlaneOf<uint8_t>(src.header);
        return qxWarpImage(h.val, from.data, from.pitch, from.height, false) ? ZOLVIC_OK
                                                                             : ZOLVIC_ERR_NO_MEM;
      },
      [=] { cv::warpPerspective(src.cv, dst.cv, h, size); });

  // A calibration frame's matching, at the preview's matching size, with the shipped parameters.
  const CardScene scene(kFrameSize / 4, 4, 40);
  // The point lists are local, so each call starts from empty ones, and finding no point counts as
  // a failure.
  AddRow("rectify/match", [=] {
    CvPoints main;
    CvPoints aux;
    optFlowMatch(scene.main, scene.aux, main, aux, {800, 1.06F, 4, 1, 1, 21, 3, 0.01F}, false);
    return main.empty() ? ZOLVIC_ERR_UNKNOWN : ZOLVIC_OK;
  });
});

}  // namespace
}  // namespace zolvic::rectify
