#include "basic/pyramids/step_back_ends.h"
#include "basic/utils/memory.h"
#include "basic/utils/neon.h"

namespace zolvic {
namespace {

// Doubles a row of vertical sums into an output row: (1, 6, 1) for the even columns and (4, 4)
// for the odd ones, rounded by 6 bits. `sums` holds the left border's column first, then `width`
// more and the right edge's.
void ExpandSums(const uint16_t* sums, int width, uint8_t* out) {
  ForEachStep<8>(
      width,
      [&](int x) {
        const uint16x8_t left = vld1q_u16(sums + x);
        const uint16x8_t centre = vld1q_u16(sums + x + 1);
        const uint16x8_t right = vld1q_u16(sums + x + 2);
        uint8x8x2_t phases;
        phases.val[0] = vqrshrn_n_u16(vmlaq_n_u16(vaddq_u16(left, right), centre, 6), 6);
        phases.val[1] = vqrshrn_n_u16(vshlq_n_u16(vaddq_u16(centre, right), 2), 6);
        vst2_u8(out + 2 * x, phases);
      },
      [&](int x) {
        out[2 * x] = (sums[x] + 6 * sums[x + 1] + sums[x + 2] + 32) >> 6;
        out[2 * x + 1] = (4 * (sums[x + 1] + sums[x + 2]) + 32) >> 6;
      });
}

// `bordered` holds the source with a reflect-101 border of one pixel, of which the top row and the
// left column are read. The two buffers, as wide as the bordered copy, hold the vertical sums of
// the output rows 2r and 2r + 1.
int PyramidUpKernal5NeonU8C1(const ZolvicMat* input, ZolvicMat* dst) {
  const PlaneView<const uint8_t> bordered = PlaneOf<const uint8_t>(*input);
  const PlaneView<uint8_t> out = PlaneOf<uint8_t>(*dst);
  const int width = bordered.width - 2, height = bordered.height - 2;
  const int length = bordered.width;
  // The memory manager's default kind.
  const Block<uint16_t[]> buffer(
      static_cast<uint16_t*>(ZolvicAllocate(sizeof(uint16_t) * 2 * static_cast<size_t>(length))));
  if (!buffer) return Fail(ZOLVIC_ERR_NO_MEM, "ZolvicAllocate fail...\n");
  uint16_t* const even = buffer.get();
  uint16_t* const odd = even + length;

  // The vertical sums of the bordered rows r, r + 1 and `below` into both buffers, which then
  // double into output rows 2r and 2r + 1; the right edge repeats the last source column.
  const auto expand = [&](int r, const uint8_t* below) {
    const uint8_t* above = bordered.row(r);
    const uint8_t* centre = bordered.row(r + 1);
    ForEachStep<8>(
        length,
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
    even[length - 1] = even[length - 2];
    odd[length - 1] = odd[length - 2];
    ExpandSums(even, width, out.row(2 * r));
    ExpandSums(odd, width, out.row(2 * r + 1));
  };
  for (int r = 0; r + 1 < height; ++r) expand(r, bordered.row(r + 2));
  // The last source row, whose row below repeats it: its sums are s(h - 2) + 7 s(h - 1) and
  // 8 s(h - 1).
  expand(height - 1, bordered.row(height));
  return ZOLVIC_OK;
}

// The 2 x 2 outputs of source pixel (r, c) from the row below and the column on the right, which
// repeat the last.
void ExpandPixel(PlaneView<const uint16_t> src, int r, int c, PlaneView<uint16_t> out) {
  const int below = std::min(r + 1, src.height - 1), right = std::min(c + 1, src.width - 1);
  const int s = src.row(r)[c], sr = src.row(r)[right];
  const int sb = src.row(below)[c], sbr = src.row(below)[right];
  out.row(2 * r)[2 * c] = s;
  out.row(2 * r)[2 * c + 1] = (s + sr + 1) >> 1;
  out.row(2 * r + 1)[2 * c] = (s + sb + 1) >> 1;
  out.row(2 * r + 1)[2 * c + 1] = (s + sr + sb + sbr + 2) >> 2;
}

// Four source columns a step, on the source rows and columns that have one below and one on the
// right; the last column, the last row and the corner pixel by pixel.
int PyramidUpKernal3NeonU16C1(const ZolvicMat* input, ZolvicMat* dst) {
  const PlaneView<const uint16_t> src = PlaneOf<const uint16_t>(*input);
  const PlaneView<uint16_t> out = PlaneOf<uint16_t>(*dst);
  for (int r = 0; r + 1 < src.height; ++r) {
    const uint16_t* upper = src.row(r);
    const uint16_t* lower = src.row(r + 1);
    uint16_t* const top = out.row(2 * r);
    uint16_t* const bottom = out.row(2 * r + 1);
    ForEachStep<4>(
        src.width - 1,
        [&](int c) {
          const uint16x4_t s = vld1_u16(upper + c), sr = vld1_u16(upper + c + 1);
          const uint16x4_t sb = vld1_u16(lower + c), sbr = vld1_u16(lower + c + 1);
          const uint32x4_t across = vaddl_u16(s, sr);
          const uint32x4_t quad = vaddq_u32(across, vaddl_u16(sb, sbr));
          uint16x4x2_t phases;
          phases.val[0] = s;
          phases.val[1] = vqrshrn_n_u32(across, 1);
          vst2_u16(top + 2 * c, phases);
          phases.val[0] = vqrshrn_n_u32(vaddl_u16(s, sb), 1);
          phases.val[1] = vqrshrn_n_u32(quad, 2);
          vst2_u16(bottom + 2 * c, phases);
        },
        [&](int c) { ExpandPixel(src, r, c, out); });
    ExpandPixel(src, r, src.width - 1, out);
  }
  for (int c = 0; c < src.width; ++c) ExpandPixel(src, src.height - 1, c, out);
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
