#include "basic/filter/none/box.h"

#include "basic/filter/back_ends.h"
#include "basic/filter/front.h"

namespace zolvic {
namespace {

constexpr FilterRow<> kRows[] = {
    {FilterKeys<uint8_t>(3), kOnMats<BoxPlane<uint8_t, 3>>, "BoxFilter3x3 none impl"},
    {FilterKeys<uint8_t>(5), kOnMats<BoxPlane<uint8_t, 5>>, "BoxFilter5x5 none impl"},
    {FilterKeys<uint8_t>(7), kOnMats<BoxPlane<uint8_t, 7>>, "BoxFilter7x7 none impl"},
    {FilterKeys<uint8_t>(9), kOnMats<BoxPlane<uint8_t, 9>>, "BoxFilter9x9 none impl"},
    {FilterKeys<uint8_t>(11), kOnMats<BoxPlane<uint8_t, 11>>, "BoxFilter11x111 none impl"},
    {FilterKeys<float>(3), kOnMats<BoxPlane<float, 3>>, "BoxFilter3x3 none impl"},
    {FilterKeys<float>(5), kOnMats<BoxPlane<float, 5>>, "BoxFilter5x5 none impl"},
    {FilterKeys<uint16_t>(5), kOnMats<BoxPlane<uint16_t, 5>>, "BoxFilter5x5u16 none impl"},
};

}  // namespace

int ZolvicBoxFilterNone(const ZolvicMat& src, const ZolvicMat& dst, int ksize,
                        ZolvicBorderType border, ZolvicBorderValue value) {
  return RunFilter({kBoxRules, src, dst, RadiusOf(ksize), border, value},
                   FindRow(kRows, FilterKeys(src, ksize)));
}

}  // namespace zolvic
