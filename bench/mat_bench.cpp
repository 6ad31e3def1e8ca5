#include "basic/mat/border.h"
#include "basic/mat/convert.h"
#include "basic/mat/rotation.h"
#include "basic/mat/transpose.h"
#include "bench.h"

namespace zolvic {
namespace {

const BenchRows kRows([] {
  const BenchMat gray(kFrameSize, CV_8U);
  const BenchMat turned({kFrameSize.height, kFrameSize.width}, CV_8U);
  const BenchMat bordered(kFrameSize + cv::Size(6, 6), CV_8U);
  const BenchMat shorts(kFrameSize, CV_16S);

  AddRow(
      "convert/u8_s16", [=] { return ZolvicConvertTo(gray.get(), shorts.get(), 1.5F, 3); },
      [=] { gray.cv.convertTo(shorts.cv, CV_16S, 1.5, 3); });
  AddRow(
      "rotation/90", [=] { return ZolvicRotation(gray.get(), turned.get(), 90); },
      [=] { cv::rotate(gray.cv, turned.cv, cv::ROTATE_90_CLOCKWISE); });
  AddRow(
      "transpose/u8", [=] { return ZolvicTranspose(gray.get(), turned.get()); },
      [=] { cv::transpose(gray.cv, turned.cv); });
  AddRow(
      "border/u8",
      [=] {
        return ZolvicMakeBorder(gray.get(), bordered.get(), 3, 3, 3, 3, ZOLVIC_BORDER_REFLECT_101,
                                {});
      },
      [=] { cv::copyMakeBorder(gray.cv, bordered.cv, 3, 3, 3, 3, cv::BORDER_REFLECT_101); });
});

}  // namespace
}  // namespace zolvic
