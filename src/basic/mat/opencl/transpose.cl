// One work item moves a whole block of 8 x 8 bytes. The items that a rounded-up global size adds
// past the last whole block must write nothing, hence the guard on the block's far edge.
kernel void TransposeU8(global uchar* src_data, global uchar* dst_data, int height, int width,
                        int src_step, int dst_step) {
  const int x = get_global_id(0) * 8;
  const int y = get_global_id(1) * 8;
  if (x + 8 > width || y + 8 > height) return;

  uchar8 rows[8];
  for (int k = 0; k < 8; ++k) rows[k] = vload8(0, src_data + (y + k) * src_step + x);

  global uchar* out = dst_data + x * dst_step + y;
#define STORE_COLUMN(k)                                                                       \
  vstore8((uchar8)(rows[0].s##k, rows[1].s##k, rows[2].s##k, rows[3].s##k, rows[4].s##k,      \
                   rows[5].s##k, rows[6].s##k, rows[7].s##k),                                 \
          0, out + k * dst_step)
  STORE_COLUMN(0);
  STORE_COLUMN(1);
  STORE_COLUMN(2);
  STORE_COLUMN(3);
  STORE_COLUMN(4);
  STORE_COLUMN(5);
  STORE_COLUMN(6);
  STORE_COLUMN(7);
}

// One work item moves one byte, for the strips that the blocks leave.
kernel void TransposeU8Rem(global uchar* src_data, global uchar* dst_data, int height,
                           int width, int src_step, int dst_step, int x_rem_start,
                           int y_rem_start) {
  const int x = get_global_id(0) + x_rem_start;
  const int y = get_global_id(1) + y_rem_start;
  if (x >= width || y >= height) return;
  dst_data[x * dst_step + y] = src_data[y * src_step + x];
}
