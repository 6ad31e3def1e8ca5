#include "basic/mat/cdsp/rotation.h"

#include "basic/mat/core/kernel_table.h"
#include "basic/mat/rotation.h"
#include "basic/runtime/hexagon/basic_cdsp.h"

namespace zolvic {
namespace {

constexpr int kMinSide = 128;  // A smaller image is not worth the call.

constexpr ZolvicCdspNameRow<3> kNames[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 1}, "rotation_u8c1"},
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 3}, "rotation_u8c3"},
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 4}, "rotation_u8c4"},
};

constexpr CdspFailureTexts kTexts = {"BasicCdspHostCall fail", "ZolvicRegCdspMem srcY fail",
                                     "ZolvicRegCdspMem dst fail"};

}  // namespace

int RotationCdsp(const ZolvicMat& src, const ZolvicMat& dst, int angle) {
  if (src.width() < kMinSide || src.height() < kMinSide) return RotationNeon(src, dst, angle);
  const ZolvicRotationCdspParam param = {src.width(),  src.height(), src.pitch, dst.width(),
                                         dst.height(), dst.pitch,    angle};
  const auto* row = FindRow(kNames, {src.type(), src.layout(), src.channels()});
  return RunOnCdspRegisteredFirst({&src}, {&dst}, "rotation", row, param, kTexts);
}

}  // namespace zolvic
