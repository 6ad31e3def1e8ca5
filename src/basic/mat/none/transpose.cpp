#include "basic/mat/none/transpose.h"

#include "basic/mat/core/kernel_table.h"
#include "basic/mat/transpose.h"

namespace zolvic {
namespace {

constexpr ZolvicKernelRow<2, int(const ZolvicMat&, const ZolvicMat&)> kRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST}, kOnMats<TransposePlane<uint8_t>>, "TransposeU8C"},
    {{ZOLVIC_MAT_S16, ZOLVIC_LAYOUT_CH_LAST}, kOnMats<TransposePlane<int16_t>>, "TransposeS16C"},
};

}  // namespace

int TransposeNone(const ZolvicMat& src, const ZolvicMat& dst) {
  return RunKernel(FindRow(kRows, {src.type(), src.layout()}), "failed to get func", src, dst);
}

}  // namespace zolvic
