#include "basic/mat/arm/transpose.h"

#include "basic/mat/core/kernel_table.h"
#include "basic/mat/transpose.h"
#include "basic/utils/bands.h"

namespace zolvic {
namespace {

template <typename T>
int TransposeBands(PlaneView<const T> src, PlaneView<T> dst, int bands) {
  const auto band = [&](int begin, int end) {
    TransposePlaneNeon(src.rows(begin, end), dst.window(begin, 0, end - begin, dst.height));
    return ZOLVIC_OK;
  };
  return RunBands(src.height, bands, band, Neon<T>::kLanes);
}

constexpr ZolvicKernelRow<2, int(const ZolvicMat&, const ZolvicMat&, int)> kRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST}, kOnMats<TransposeBands<uint8_t>>, "TransposeU8Neon"},
    {{ZOLVIC_MAT_S16, ZOLVIC_LAYOUT_CH_LAST}, kOnMats<TransposeBands<int16_t>>, "TransposeS16Neon"},
};

}  // namespace

int TransposeNeon(const ZolvicMat& src, const ZolvicMat& dst, int thread_num) {
  return RunKernel(FindRow(kRows, {src.type(), src.layout()}), "failed to get func", src, dst,
                   thread_num);
}

}  // namespace zolvic
