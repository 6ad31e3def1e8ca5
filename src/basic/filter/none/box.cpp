#include "basic/filter/none/box.h"

#include "basic/filter/back_ends.h"
#include "basic/filter/front.h"

namespace zolvic {
namespace {

#define BOX_NONE(name, T, size)                          \
  int name(const ZolvicMat& src, const ZolvicMat& dst) { \
    if (!src.data) return ZOLVIC_ERR_NULL_PTR;           \
    return kOnMats<BoxPlane<T, size>>(src, dst);         \
  }
BOX_NONE(BoxFilter3x3NoneU8C1, uint8_t, 3)
BOX_NONE(BoxFilter5x5NoneU8C1, uint8_t, 5)
BOX_NONE(BoxFilter7x7NoneU8C1, uint8_t, 7)
BOX_NONE(BoxFilter9x9NoneU8C1, uint8_t, 9)
BOX_NONE(BoxFilter11x11NoneU8C1, uint8_t, 11)
BOX_NONE(BoxFilter3x3NoneF32C3, float, 3)
BOX_NONE(BoxFilter5x5NoneF32C3, float, 5)
BOX_NONE(BoxFilter5x5NoneU16C1, uint16_t, 5)
#undef BOX_NONE

constexpr FilterRow<> kRows[] = {
    {FilterKeys<uint8_t>(3), BoxFilter3x3NoneU8C1, "BoxFilter3x3 none impl"},
    {FilterKeys<uint8_t>(5), BoxFilter5x5NoneU8C1, "BoxFilter5x5 none impl"},
    {FilterKeys<uint8_t>(7), BoxFilter7x7NoneU8C1, "BoxFilter7x7 none impl"},
    {FilterKeys<uint8_t>(9), BoxFilter9x9NoneU8C1, "BoxFilter9x9 none impl"},
    {FilterKeys<uint8_t>(11), BoxFilter11x11NoneU8C1, "BoxFilter11x111 none impl"},
    {FilterKeys<float>(3), BoxFilter3x3NoneF32C3, "BoxFilter3x3 none impl"},
    {FilterKeys<float>(5), BoxFilter5x5NoneF32C3, "BoxFilter5x5 none impl"},
    {FilterKeys<uint16_t>(5), BoxFilter5x5NoneU16C1, "BoxFilter5x5u16 none impl"},
};

}  // namespace

int ZolvicBoxFilterNone(const ZolvicMat& src, const ZolvicMat& dst, int ksize,
                        ZolvicBorderType border, ZolvicBorderValue value) {
  return RunFilter({kBoxRules, src, dst, TableRadius(ksize, 3, 11), border, value},
                   FindRow(kRows, FilterKeys(src, ksize)));
}

}  // namespace zolvic
