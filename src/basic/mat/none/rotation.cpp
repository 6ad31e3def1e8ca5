#include "basic/mat/none/rotation.h"

#include "basic/mat/core/kernel_table.h"
#include "basic/mat/rotation.h"

namespace zolvic {
namespace {

constexpr ZolvicKernelRow<3, int(const ZolvicMat&, const ZolvicMat&)> kRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 90}, kOnMats<RotatePlane<90>>, "RotationClock90U8C"},
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 180}, kOnMats<RotatePlane<180>>, "RotationClock180U8C"},
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 270}, kOnMats<RotatePlane<270>>, "RotationClock270U8C"},
};

}  // namespace

int RotationNone(const ZolvicMat& src, const ZolvicMat& dst, int angle) {
  return RunKernel(FindRow(kRows, {src.type(), src.layout(), angle}), "failed to get func", src,
                   dst);
}

}  // namespace zolvic
