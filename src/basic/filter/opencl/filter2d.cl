#include "common.cl"

#define SRC uchar
#define DST uchar
#define BORDER 2  // Replicate.
#include "edges.cl"

#define CONVERT(type, mode) JOIN(JOIN(convert_, JOIN(type, PIXELS)), mode)

// The taps have 12 fraction bits.
kernel void MAIN(global const uchar* p_src, global uchar* p_dst, constant int* conv_ker,
                 int src_step, int dst_step, int width, int height) {
  const int x = get_global_id(0) * PIXELS;
  const int y = get_global_id(1);
  if (x >= width || y >= height) return;

  const Extent extent = {src_step, width, height, 0};
  JOIN(float, PIXELS) sums = 0;
  for (int j = 0; j < SIZE; ++j) {
    float row[8];
    vstore8(convert_float8(Load8(p_src, extent, x - RADIUS, y + j - RADIUS)), 0, row);
#pragma unroll
    for (int i = 0; i < SIZE; ++i) {
      sums += (float)conv_ker[j * SIZE + i] * JOIN(vload, PIXELS)(0, row + i);
    }
  }
  const JOIN(int, PIXELS) rounded = add_sat(CONVERT(int, _sat)(sums), 2048) >> 12;
  Store(CONVERT(uchar, _sat)(rounded), p_dst + y * dst_step + x, width - x);
}
