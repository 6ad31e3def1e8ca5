// One size of filter2d.cl: the kernel MAIN of RADIUS and PIXELS, with its helper ROW_LEFT_CAL.

// One of the dst_row_left columns that follow the blocks, with its neighbours replicated.
uchar ROW_LEFT_CAL(global const uchar* p_src, constant int* conv_ker, int src_align, int width,
                   int height, int x, int y) {
  float sum = 0;
  for (int j = 0; j < SIZE; ++j) {
    global const uchar* row = p_src + clamp(y + j - RADIUS, 0, height - 1) * src_align;
    for (int i = 0; i < SIZE; ++i) {
      sum += (float)conv_ker[j * SIZE + i] * (float)row[clamp(x + i - RADIUS, 0, width - 1)];
    }
  }
  return convert_uchar_sat(Rounded(sum));
}

// Items 0 to dst_row_res_id write PIXELS columns each; the next item writes the dst_row_left
// columns that remain, one by one.
kernel void MAIN(global const uchar* p_src, global uchar* p_dst, constant int* conv_ker,
                 int src_align, int dst_align, int dst_row_left, int dst_row_res_id, int height) {
  const int block = get_global_id(0);
  const int x = block * PIXELS;
  const int y = get_global_id(1);
  const int width = PIXELS * (dst_row_res_id + 1) + dst_row_left;
  if (x >= width || y >= height) return;
  global uchar* out = p_dst + y * dst_align + x;
  if (block > dst_row_res_id) {
    for (int i = 0; i < dst_row_left; ++i) {
      out[i] = ROW_LEFT_CAL(p_src, conv_ker, src_align, width, height, x + i, y);
    }
    return;
  }

  const Extent extent = {src_align, width, height, 0};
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
  JOIN(vstore, PIXELS)(CONVERT(uchar, _sat)(rounded), 0, out);
}
