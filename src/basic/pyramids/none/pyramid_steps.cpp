#include "basic/pyramids/none/resample.h"

namespace zolvic {
namespace {

template <int kSize>
constexpr PyramidTaps kBinomial = TapsOf(kSize == 3 ? kBinomial3 : kBinomial5, kSize);

template <typename T, int kSize>
void Down(PlaneView<const T> bordered, PlaneView<T> dst) {
  ReducePlane(bordered, dst, kBinomial<kSize>);
}

template <typename T, int kSize>
void Up(PlaneView<const T> src, PlaneView<T> dst) {
  ExpandPlane(src, dst, kBinomial<kSize>);
}

constexpr PyramidRow kDownRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 5}, kOnMats<Down<uint8_t, 5>>, kPyramidDownName},
    {{ZOLVIC_MAT_U16, ZOLVIC_LAYOUT_CH_LAST, 3}, kOnMats<Down<uint16_t, 3>>, kPyramidDownName},
    {{ZOLVIC_MAT_U16, ZOLVIC_LAYOUT_CH_LAST, 5}, kOnMats<Down<uint16_t, 5>>, kPyramidDownName},
};

constexpr PyramidRow kUpRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 5}, kOnMats<Up<uint8_t, 5>>, kPyramidUpName},
    {{ZOLVIC_MAT_U16, ZOLVIC_LAYOUT_CH_LAST, 3}, kOnMats<Up<uint16_t, 3>>, kPyramidUpName},
    {{ZOLVIC_MAT_U16, ZOLVIC_LAYOUT_CH_LAST, 5}, kOnMats<Up<uint16_t, 5>>, kPyramidUpName},
};

}  // namespace

int ZolvicPyramidDownNone(const ZolvicMat& src, const ZolvicMat& dst, ZolvicBorderType border,
                          int ksize, ZolvicBorderValue value) {
  return RunPyramidDown(FindRow(kDownRows, {src.type(), src.layout(), ksize}), src, dst, border,
                        ksize, value);
}

int ZolvicPyramidUpNone(const ZolvicMat& src, const ZolvicMat& dst, ZolvicBorderType border,
                        int ksize, ZolvicBorderValue /*value*/) {
  return RunPyramidUp(FindRow(kUpRows, {src.type(), src.layout(), ksize}), src, dst, border);
}

}  // namespace zolvic
