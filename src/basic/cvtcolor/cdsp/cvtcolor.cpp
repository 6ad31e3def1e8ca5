#include "basic/cvtcolor/cvtcolor.h"

#include "basic/cvtcolor/cdsp/block.h"
#include "basic/cvtcolor/checks.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
#include "basic/runtime/hexagon/basic_cdsp.h"

namespace zolvic {
namespace {

constexpr ZolvicCdspNameRow<1> kToYuv[] = {
    {{ZOLVIC_CVT_RGB2NV12_601}, "rgb2nv12_601"},
    {{ZOLVIC_CVT_RGB2NV21_601}, "rgb2nv21_601"},
};

constexpr ZolvicCdspNameRow<1> kToRgb[] = {
    {{ZOLVIC_CVT_NV122RGB_601}, "nv122rgb_601"},
    {{ZOLVIC_CVT_NV212RGB_601}, "nv212rgb_601"},
    {{ZOLVIC_CVT_NV122BGR_601}, "nv122bgr_601"},
    {{ZOLVIC_CVT_NV212BGR_601}, "nv212bgr_601"},
    {{ZOLVIC_CVT_NV122BGRGRAY_601}, "nv122bgrgray_601"},
    {{ZOLVIC_CVT_NV212BGRGRAY_601}, "nv212bgrgray_601"},
};

int CheckOperands(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                  ZolvicCvtCode code) {
  constexpr int kVectorBytes = 128;
  const bool with_gray = code == ZOLVIC_CVT_NV122BGRGRAY_601 || code == ZOLVIC_CVT_NV212BGRGRAY_601;
  const int channels = with_gray ? 4 : 3;
  ZOLVIC_TRY(Require(y.width() % 2 == 0 && y.height() % 2 == 0, "y mat param error."));
  ZOLVIC_TRY(Require(rgb.size() == y.size(), "rgb || y mat param error."));
  ZOLVIC_TRY(
      Require(uv.width() == y.width() && 2 * uv.height() == y.height() && uv.pitch == y.pitch,
              "y || uv mat param error."));
  ZOLVIC_TRY(Require(y.pitch % kVectorBytes == 0 && rgb.pitch / channels % kVectorBytes == 0,
                     "stride/channel should be aligned to 128."));
  ZOLVIC_TRY(CheckImageKind({&y, &rgb}));
  return cvt::CheckYuvToRgb(y, uv, rgb, channels);  // The shapes are the same in both directions.
}

int Convert(MatList in, MatList out, const ZolvicCdspNameRow<1>* row, CallSite site = {}) {
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get info fail", site);
  const ZolvicMat &src = **in.begin(), &dst = **out.begin();
  return RunOnCdsp(in, out, "cvtcolor", row->name,
                   CdspCvtcolorBlock{src.width(), src.height(), src.pitch, dst.pitch},
                   {"CvtcolorCdspHostCall fail"}, site);
}

}  // namespace

int YuvSepCvtYuvToRgbCdsp(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                          ZolvicCvtCode code) {
  if (CheckOperands(y, uv, rgb, code) != ZOLVIC_OK) return ZOLVIC_ERR_UNKNOWN;
  return Convert({&y, &uv}, {&rgb}, FindRow(kToRgb, {code}));
}

int YuvSepCvtRgbToYuvCdsp(const ZolvicMat& rgb, const ZolvicMat& y, const ZolvicMat& uv,
                          ZolvicCvtCode code) {
  if (CheckOperands(y, uv, rgb, code) != ZOLVIC_OK) return ZOLVIC_ERR_UNKNOWN;
  return Convert({&rgb}, {&y, &uv}, FindRow(kToYuv, {code}));
}

}  // namespace zolvic
