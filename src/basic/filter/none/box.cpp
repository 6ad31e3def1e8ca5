/*
 * Box filter in portable C++ for U8 of sizes 3 to 11, U16 of size 5 and F32 of sizes 3 and 5.
 * ZolvicBoxFilterNone looks up a row by element type, layout and size, and RunFilter checks the
 * operands, borders the source and calls the row's kernel. Sizes 3 and 5 go through BoxPlane,
 * while 7 to 11 go through BoxByRows, which keeps its row sums in scratch memory.
 */
#include "basic/filter/none/box.h"

#include "basic/filter/back_ends.h"
#include "basic/filter/front.h"
#include "basic/utils/memory.h"

namespace zolvic {
namespace {

// The sizes 7 to 11: the sums across of every source row first, for the w destination columns,
// into rows of 16 bits as long as the destination's pitch, then the sums down them.
template <int kSize>
int BoxByRows(const ZolvicMat& src_mat, const ZolvicMat& dst_mat, CallSite site) {
  const auto src = PlaneOf<const uint8_t>(src_mat);
  const auto dst = PlaneOf<uint8_t>(dst_mat);
  // The windows of h destination rows span h + kSize - 1 source rows: 10 rows at size 7 need 16.
  // The source is the bordered copy, so its row 0 is the top of the first window.
  const int rows = dst.height + kSize - 1;
  const auto stride = static_cast<size_t>(dst_mat.pitch);
  const Block<uint16_t[]> sums = AllocateArray<uint16_t>(stride * rows, site);
  if (!sums) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicAllocateHeap fail...", site);
  if (dst.height < 1 || dst.width < 1) return ZOLVIC_OK;
  for (int y = 0; y < rows; ++y) {
    const uint8_t* in = src.row(y);
    uint16_t* out = &sums[stride * y];
    for (int x = 0; x < dst.width; ++x) {
      int sum = 0;
      for (int i = 0; i < kSize; ++i) sum += in[x + i];
      // A sum is at most 11 * 255 = 2805, so 16 bits hold it.
      out[x] = static_cast<uint16_t>(sum);
    }
  }
  for (int y = 0; y < dst.height; ++y) {
    uint8_t* out = dst.row(y);
    for (int x = 0; x < dst.width; ++x) {
      int sum = 0;
      // Column x of kSize successive rows of sums covers the whole window, at most 121 * 255 =
      // 30855 before scaling.
      for (int j = 0; j < kSize; ++j) sum += sums[stride * (y + j) + x];
      out[x] = Box<uint8_t, kSize>::Finish(sum);
    }
  }
  return ZOLVIC_OK;
}

// Without a border type the front passes kNoSource, so the null data must be refused before a
// plane is made of it.
#define BOX_BY_ROWS(name, size)                    \
  int name(const ZolvicMat* src, ZolvicMat* dst) { \
    if (!src->data) return ZOLVIC_ERR_NULL_PTR;    \
    return BoxByRows<size>(*src, *dst, {});        \
  }
BOX_BY_ROWS(BoxFilter7x7NoneU8C1, 7)
BOX_BY_ROWS(BoxFilter9x9NoneU8C1, 9)
BOX_BY_ROWS(BoxFilter11x11NoneU8C1, 11)
#undef BOX_BY_ROWS

#define BOX_NONE(name, T, size)                    \
  int name(const ZolvicMat* src, ZolvicMat* dst) { \
    if (!src->data) return ZOLVIC_ERR_NULL_PTR;    \
    return kOnMats<BoxPlane<T, size>>(*src, *dst); \
  }
BOX_NONE(BoxFilter3x3NoneU8C1, uint8_t, 3)
BOX_NONE(BoxFilter5x5NoneU8C1, uint8_t, 5)
BOX_NONE(BoxFilter3x3NoneF32C3, float, 3)
BOX_NONE(BoxFilter5x5NoneF32C3, float, 5)
BOX_NONE(BoxFilter5x5NoneU16C1, uint16_t, 5)
#undef BOX_NONE

constexpr FilterPointerRow<> kRows[] = {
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

int ZolvicBoxFilterNone(const ZolvicMat* src, ZolvicMat* dst, int ksize, ZolvicBorderType border,
                        float value[4]) {
  if (!src || !dst) return FailNull();
  // Odd sizes from 3 to 11 get a border. Size 4 gets radius 0 and finds no row; F32 of size 7 is
  // bordered but finds no row either.
  return RunFilter({kBoxRules, *src, *dst, TableRadius(ksize, 3, 11), border, BorderValueOf(value)},
                   FindRow(kRows, FilterKeys(*src, ksize)));
}

}  // namespace zolvic
