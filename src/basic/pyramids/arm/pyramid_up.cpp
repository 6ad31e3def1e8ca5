#include "basic/pyramids/step_back_ends.h"
#include "basic/utils/memory.h"
#include "basic/utils/neon.h"

namespace zolvic {
namespace {

// Doubles a row of vertical sums, the one before the first from the bordered column; the one after
// the last repeats it.
void ExpandSums(uint16_t* sums, int width, uint8_t* out) {
  sums[width] = sums[width - 1];
  ForEachStep<8>(
      width,
      [&](int x) {
        const uint16x8_t left = vld1q_u16(sums + x - 1);
        const uint16x8_t centre = vld1q_u16(sums + x);
        const uint16x8_t right = vld1q_u16(sums + x + 1);
        const uint16x8_t even = vrshrq_n_u16(vmlaq_n_u16(vaddq_u16(left, right), centre, 6), 6);
        const uint16x8_t odd = vrshrq_n_u16(vaddq_u16(centre, right), 4);
        vst1q_u8(out + 2 * x, vreinterpretq_u8_u16(vorrq_u16(even, vshlq_n_u16(odd, 8))));
      },
      [&](int x) {
        out[2 * x] = (sums[x - 1] + 6 * sums[x] + sums[x + 1] + 32) >> 6;
        out[2 * x + 1] = (sums[x] + sums[x + 1] + 8) >> 4;
      });
}

// `bordered` holds the source with a reflect-101 border of one pixel, of which the top row and the
// left column are read. Each buffer holds the sums of the bordered columns, the left border's
// first.
int PyramidUpKernal5NeonU8C1(const ZolvicMat* input, ZolvicMat* dst) {
  const PlaneView<const uint8_t> bordered = PlaneOf<const uint8_t>(*input);
  const PlaneView<uint8_t> out = PlaneOf<uint8_t>(*dst);
  const int width = bordered.width - 2, height = bordered.height - 2;
  const size_t length = bordered.width;
  // The memory manager's default kind.
  const Block<uint16_t[]> buffer(
      static_cast<uint16_t*>(ZolvicAllocate(sizeof(uint16_t) * 2 * length)));
  if (!buffer) return Fail(ZOLVIC_ERR_NO_MEM, "ZolvicAllocate fail...\n");
  uint16_t* const even = buffer.get();
  uint16_t* const odd = even + length;

  for (int y = 0; y < height; ++y) {
    const uint8_t* above = bordered.row(y);
    const uint8_t* centre = bordered.row(y + 1);
    const uint8_t* below = bordered.row(1 + BorderedUpIndex(y + 1, height));
    ForEachStep<8>(
        width + 1,
        [&](int x) {
          const uint16x8_t a = vmovl_u8(vld1_u8(above + x));
          const uint16x8_t c = vmovl_u8(vld1_u8(centre + x));
          const uint16x8_t b = vmovl_u8(vld1_u8(below + x));
          vst1q_u16(even + x, vmlaq_n_u16(vaddq_u16(a, b), c, 6));
          vst1q_u16(odd + x, vshlq_n_u16(vaddq_u16(c, b), 2));
        },
        [&](int x) {
          even[x] = above[x] + 6 * centre[x] + below[x];
          odd[x] = 4 * (centre[x] + below[x]);
        });
    ExpandSums(even + 1, width, out.row(2 * y));
    ExpandSums(odd + 1, width, out.row(2 * y + 1));
  }
  return ZOLVIC_OK;
}

// The output row halfway between two source rows, which may be the same one.
void InterpolateRow(const uint16_t* upper, const uint16_t* lower, int width, uint16_t* out) {
  int x = 0;
  for (; x + 4 < width; x += 4) {
    const uint32x4_t pair = vaddl_u16(vld1_u16(upper + x), vld1_u16(lower + x));
    const uint32x4_t next = vaddl_u16(vld1_u16(upper + x + 1), vld1_u16(lower + x + 1));
    const uint32x4_t even = vrshrq_n_u32(pair, 1);
    const uint32x4_t odd = vrshrq_n_u32(vaddq_u32(pair, next), 2);
    vst1q_u16(out + 2 * x, vreinterpretq_u16_u32(vorrq_u32(even, vshlq_n_u32(odd, 16))));
  }
  for (; x < width; ++x) {
    const int right = std::min(x + 1, width - 1);
    const int pair = upper[x] + lower[x];
    out[2 * x] = (pair + 1) >> 1;
    out[2 * x + 1] = (pair + upper[right] + lower[right] + 2) >> 2;
  }
}

int PyramidUpKernal3NeonU16C1(const ZolvicMat* input, ZolvicMat* dst) {
  const PlaneView<const uint16_t> src = PlaneOf<const uint16_t>(*input);
  const PlaneView<uint16_t> out = PlaneOf<uint16_t>(*dst);
  for (int y = 0; y < out.height; ++y) {
    InterpolateRow(src.row(y / 2), src.row(UpIndex((y + 1) / 2, src.height)), src.width,
                   out.row(y));
  }
  return ZOLVIC_OK;
}

constexpr PyramidRow kRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 5, 0}, PyramidUpKernal5NeonU8C1, kPyramidUpName},
    {{ZOLVIC_MAT_U16, ZOLVIC_LAYOUT_CH_LAST, 3, 0}, PyramidUpKernal3NeonU16C1, kPyramidUpName},
};

}  // namespace

int ZolvicPyramidUpNeon(const ZolvicMat* src, ZolvicMat* dst, ZolvicBorderType border, int ksize,
                        ZolvicBorderValue /*value*/) {
  if (!src || !dst) return FailNull();
  // Five taps take a bordered copy, whatever the element type.
  return RunPyramidUp(FindRow(kRows, {src->type(), src->layout(), ksize, 0}), *src, *dst, border,
                      ksize == 5, &ksize);
}

}  // namespace zolvic
