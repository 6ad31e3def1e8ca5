#include "basic/filter/back_ends.h"
#include "basic/filter/opencl/box.cl.h"
#include "basic/filter/opencl/front.h"

namespace zolvic {
namespace {

#define BOX(size, radius, rows, remainder_rows, multiplier, shift)                              \
  ZOLVIC_KERNEL_PAIR("box_filter_" size "_cl_u8c1", kBoxCl,                                     \
                     "BoxFilter" size "U8C1Cols8Rows" #rows, "BoxFilter" size "U8C1Rem", false, \
                     radius, rows, remainder_rows,                                              \
                     " -DMULTIPLIER=" #multiplier " -DSHIFT=" #shift)

constexpr KernelPair kPairs[] = {
    BOX("3x3", 1, 4, 1, 57, 9),
    BOX("5x5", 2, 2, 1, 41, 10),
    BOX("7x7", 3, 2, 2, 21, 10),
};

template <int kSize>
int Mean(const ZolvicMat& src, const ZolvicMat& dst, ClTuning tuning) {
  return RunPair(kPairs[kSize / 2 - 1], src, dst, tuning);
}

constexpr FilterRow<ClTuning> kRows[] = {
    {FilterKeys<uint8_t>(3), Mean<3>, "BoxFilter3x3penclU8C1"},
    {FilterKeys<uint8_t>(5), Mean<5>, "BoxFilter5x5penclU8C1"},
    {FilterKeys<uint8_t>(7), Mean<7>, "BoxFilter7x7penclU8C1"},
};

}  // namespace

int ZolvicBoxFilterOpencl(const ZolvicMat& src, const ZolvicMat& dst, int ksize,
                          ZolvicBorderType border, ZolvicBorderValue value, int tune,
                          void* tune_param) {
  ZOLVIC_TRY(CheckHasBorder(border));
  ZOLVIC_TRY(Require(ksize == 3 || ksize == 5 || ksize == 7, "not support the kernel size"));
  return RunClFilter({kBoxRules, src, dst, RadiusOf(ksize), border, value},
                     LeastBorderedSize(ksize), FindRow(kRows, FilterKeys(src, ksize)),
                     ClTuning{tune, tune_param});
}

}  // namespace zolvic
