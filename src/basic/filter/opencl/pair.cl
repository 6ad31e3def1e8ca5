// The two kernels of a filter whose windows all lie inside its source. The including file defines
// DST and, for the windows that begin at `src`,
//
//   DST8 Eight(src, step EXTRA)   eight results, from SPAN bytes of each row
//   DST One(src, step EXTRA)
//
// Steps count elements, and `height` is the number of rows to write.
#ifndef SPAN
#define SPAN 16
#endif
#ifndef INSET  // Of the results in the destination, from each of its edges.
#define INSET 0
#endif
#ifndef EXTRA
#define EXTRA
#define EXTRA_PARAMETER
#endif

// A work item writes 8 columns of ROWS rows. `width` is the source's. A family may bring its own.
#ifndef PAIR_OWN_MAIN
kernel void MAIN(global const uchar* restrict matrix_src, int src_step,
                 global DST* restrict matrix_dst, int dst_step EXTRA_PARAMETER, int height,
                 int width) {
  const int x = get_global_id(0) * 8;
  const int top = get_global_id(1) * ROWS;
  if (x + SPAN > width) return;
#pragma unroll
  for (int j = 0; j < ROWS; ++j) {
    const int y = top + j;
    if (y + 2 * INSET >= height) return;
    vstore8(Eight(matrix_src + y * src_step + x, src_step EXTRA), 0,
            matrix_dst + (y + INSET) * dst_step + x + INSET);
  }
}
#endif

// A work item writes one of the columns that are left. `width` is the results'. A family may
// bring its own.
#ifndef PAIR_OWN_REMAINDER
kernel void REMAINDER(global const uchar* restrict matrix_src, int src_step,
                      global DST* restrict matrix_dst, int dst_step EXTRA_PARAMETER, int height,
                      int width, int x_rem_start) {
  const int x = get_global_id(0) + x_rem_start;
  const int top = get_global_id(1) * REMAINDER_ROWS;
  if (x + 2 * INSET >= width) return;
  for (int y = top; y < min(top + REMAINDER_ROWS, height - 2 * INSET); ++y) {
    matrix_dst[(y + INSET) * dst_step + x + INSET] =
        One(matrix_src + y * src_step + x, src_step EXTRA);
  }
}
#endif
