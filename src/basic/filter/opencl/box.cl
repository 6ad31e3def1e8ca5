#include "common.cl"

#define DST uchar

#if RADIUS == 1
#define MAIN BoxFilter3x3U8C1Cols8Rows4
#define REMAINDER BoxFilter3x3U8C1Rem
#elif RADIUS == 2
#define MAIN BoxFilter5x5U8C1Cols8Rows2
#define REMAINDER BoxFilter5x5U8C1Rem
#else
#define MAIN BoxFilter7x7U8C1Cols8Rows2
#define REMAINDER BoxFilter7x7U8C1Rem
#endif

// MULTIPLIER and SHIFT stand for the division by the window's area, truncating.
uchar8 Across(ushort16 down) {
  ushort columns[16];
  vstore16(down, 0, columns);
  ushort8 sums = 0;
  for (int i = 0; i < SIZE; ++i) sums += vload8(0, columns + i);
  return convert_uchar8_sat((convert_uint8(sums) * MULTIPLIER) >> SHIFT);
}

uchar Scaled(uint sum) { return convert_uchar_sat((sum * MULTIPLIER) >> SHIFT); }

#define ROW(j) convert_ushort16(vload16(0, src + (j) * src_step))

// A work item writes 8 columns of ROWS rows, two at a time: the SIZE - 1 rows that the windows
// of a pair share are summed once. `width` is the source's.
#define PAIR_OWN_MAIN
kernel void MAIN(global const uchar* restrict matrix_src, int src_step,
                 global uchar* restrict matrix_dst, int dst_step, int height, int width) {
  const int x = get_global_id(0) * 8;
  const int top = get_global_id(1) * ROWS;
  if (x + 16 > width) return;
  global const uchar* src = matrix_src + top * src_step + x;
  global uchar* dst = matrix_dst + top * dst_step + x;
  for (int q = 0; q < ROWS; q += 2) {
    if (top + q >= height) return;
    ushort16 shared = 0;
    for (int j = q + 1; j < q + SIZE; ++j) shared += ROW(j);
    vstore8(Across(shared + ROW(q)), 0, dst + q * dst_step);
    if (top + q + 1 >= height) return;
    vstore8(Across(shared + ROW(q + SIZE)), 0, dst + (q + 1) * dst_step);
  }
}

uint RowSum(global const uchar* src) {
  uint sum = 0;
  for (int i = 0; i < SIZE; ++i) sum += src[i];
  return sum;
}

// A work item writes one of the columns that are left, in REMAINDER_ROWS rows; two rows share
// the sums of their SIZE - 1 common source rows. `width` is the destination's.
#define PAIR_OWN_REMAINDER
kernel void REMAINDER(global const uchar* restrict matrix_src, int src_step,
                      global uchar* restrict matrix_dst, int dst_step, int height, int width,
                      int x_rem_start) {
  const int x = get_global_id(0) + x_rem_start;
  const int y = get_global_id(1) * REMAINDER_ROWS;
  if (x >= width || y >= height) return;
  global const uchar* src = matrix_src + y * src_step + x;
  global uchar* dst = matrix_dst + y * dst_step + x;
#if REMAINDER_ROWS == 1
  uint sum = 0;
  for (int j = 0; j < SIZE; ++j) sum += RowSum(src + j * src_step);
  dst[0] = Scaled(sum);
#else
  uint shared = 0;
  for (int j = 1; j < SIZE; ++j) shared += RowSum(src + j * src_step);
  dst[0] = Scaled(shared + RowSum(src));
  if (y + 1 >= height) return;
  dst[dst_step] = Scaled(shared + RowSum(src + SIZE * src_step));
#endif
}

#include "pair.cl"
