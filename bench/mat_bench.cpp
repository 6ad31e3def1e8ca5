/*
 * Times conversion, rotation, transposition and bordering of 8-bit planes, each beside the OpenCV
 * call that does the same job. The closures capture the planes by value, because they run long
 * after the adder has returned.
 */
#include "basic/mat/border.h"
#include "basic/mat/convert.h"
#include "basic/mat/rotation.h"
#include "basic/mat/transpose.h"
#include "bench.h"

namespace zolvic {
namespace {

const BenchRows kRows([] {
  const BenchMat gray(kFrameSize, CV_8U);
  // Width and height are swapped, as both the quarter turn and the transpose need.
  const BenchMat turned({kFrameSize.height, kFrameSize.width}, CV_8U);
  const BenchMat bordered(kFrameSize + cv::Size(6, 6), CV_8U);
  const BenchMat shorts(kFrameSize, CV_16S);

  // Each value becomes 1.5 * v + 3: 200 gives 303, which fits 16 bits, while OpenCV's 8-bit result
  // below stops at 255.
  AddRow(
      "convert/u8_s16", [=] { return ZolvicConvertTo(gray.get(), shorts.get(), 1.5F, 3); },
      [=] { gray.cv.convertTo(shorts.cv, CV_16S, 1.5, 3); });
  const BenchMat scaled(kFrameSize, CV_8U);
  AddRow(
      "convert/u8_u8", [=] { return ZolvicConvertTo(gray.get(), scaled.get(), 1.5F, 3); },
      [=] { gray.cv.convertTo(scaled.cv, CV_8U, 1.5, 3); });
  AddRow(
      "rotation/90", [=] { return ZolvicRotation(gray.get(), turned.get(), 90); },
      [=] { cv::rotate(gray.cv, turned.cv, cv::ROTATE_90_CLOCKWISE); });
  AddRow(
      "transpose/u8", [=] { return ZolvicTranspose(gray.get(), turned.get()); },
      [=] { cv::transpose(gray.cv, turned.cv); });
  // A plane narrower than one 16-wide block still runs on the 8-wide blocks.
  for (const int width : {15, 16}) {
    const BenchMat narrow({width, 20000}, CV_8U);
    const BenchMat tall({20000, width}, CV_8U);
    AddRow(
        "transpose/u8_" + std::to_string(width) + "x20000",
        [=] { return ZolvicTranspose(narrow.get(), tall.get()); },
        [=] { cv::transpose(narrow.cv, tall.cv); });
  }
  AddRow(
      "border/u8",
      [=] {
        // Three pixels on each side fill the 6 extra columns and rows of bordered; the edge pixel
        // itself is not repeated.
        return ZolvicMakeBorder(gray.get(), bordered.get(), 3, 3, 3, 3, ZOLVIC_BORDER_REFLECT_101,
                                0, 0, 0, 0);
      },
      [=] { cv::copyMakeBorder(gray.cv, bordered.cv, 3, 3, 3, 3, cv::BORDER_REFLECT_101); });
});

}  // namespace
}  // namespace zolvic
