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

// From the top and left of a copy with a reflect-101 border of one pixel; the bottom and right
// repeat the edge, as every step up does.
template <typename T, int kSize>
void UpBordered(PlaneView<const T> bordered, PlaneView<T> dst) {
  const PlaneView<const T> src = bordered.window(1, 1, bordered.width - 2, bordered.height - 2);
  ExpandPlane(src, dst, kBinomial<kSize>, BorderedUpIndex);
}

constexpr PyramidKernel* PyramidDownKernal5NoneU8C1 = OnPlanes<Down<uint8_t, 5>>;
constexpr PyramidKernel* PyramidDownKernal3NoneU16C1 = OnPlanes<Down<uint16_t, 3>>;
constexpr PyramidKernel* PyramidDownKernal5NoneU16C1 = OnPlanes<Down<uint16_t, 5>>;
constexpr PyramidKernel* PyramidUpKernal5NoneU8C1 = OnPlanes<UpBordered<uint8_t, 5>>;
constexpr PyramidKernel* PyramidUpKernal3NoneU16C1 = OnPlanes<Up<uint16_t, 3>>;

}  // namespace

// Refuses a destination that is not twice the source, which its dispatcher has already seen to.
int PyramidUpKernal5NoneU16C1(const ZolvicMat* input, ZolvicMat* dst) {
  const ZolvicMat& src = *input;
  if (dst->height() != int64_t{2} * src.height() || dst->width() != int64_t{2} * src.width()) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "pryUp5x5 only support Dst H W equal twice of Src H W");
  }
  return OnPlanes<Up<uint16_t, 5>>(input, dst);
}

namespace {

constexpr PyramidRow kDownRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 5, 0}, PyramidDownKernal5NoneU8C1, kPyramidDownName},
    {{ZOLVIC_MAT_U16, ZOLVIC_LAYOUT_CH_LAST, 3, 0}, PyramidDownKernal3NoneU16C1, kPyramidDownName},
    {{ZOLVIC_MAT_U16, ZOLVIC_LAYOUT_CH_LAST, 5, 0}, PyramidDownKernal5NoneU16C1, kPyramidDownName},
};

constexpr PyramidRow kUpRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 5, 0}, PyramidUpKernal5NoneU8C1, kPyramidUpName},
    {{ZOLVIC_MAT_U16, ZOLVIC_LAYOUT_CH_LAST, 3, 0}, PyramidUpKernal3NoneU16C1, kPyramidUpName},
    {{ZOLVIC_MAT_U16, ZOLVIC_LAYOUT_CH_LAST, 5, 0}, PyramidUpKernal5NoneU16C1, kPyramidUpName},
};

}  // namespace

int ZolvicPyramidDownNone(const ZolvicMat* src, ZolvicMat* dst, ZolvicBorderType border, int ksize,
                          ZolvicBorderValue value) {
  if (!src || !dst) return FailNull();
  return RunPyramidDown(FindRow(kDownRows, {src->type(), src->layout(), ksize, 0}), *src, *dst,
                        border, ksize, value);
}

int ZolvicPyramidUpNone(const ZolvicMat* src, ZolvicMat* dst, ZolvicBorderType border, int ksize,
                        ZolvicBorderValue /*value*/) {
  if (!src || !dst) return FailNull();
  // Only the 8-bit kernel of five taps takes a bordered copy.
  return RunPyramidUp(FindRow(kUpRows, {src->type(), src->layout(), ksize, 0}), *src, *dst, border,
                      ksize == 5 && src->type() == ZOLVIC_MAT_U8);
}

}  // namespace zolvic
