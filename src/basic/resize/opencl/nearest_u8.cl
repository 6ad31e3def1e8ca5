#include "nearest_index.cl"

DEFINE_REMAINDER_PIXEL(NnCalRowRes)
DEFINE_PLANE_KERNEL(ResizeNnU8C1, NnCalRowRes)

kernel void ResizeNnU8C3(global const uchar* p_src, global uchar* p_dst, NEAREST_PARAMETERS,
                         int dst_row_left, int dst_row_res_id) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= dst_width || y >= dst_height) return;
  vstore3(vload3(SOURCE_COLUMN(x), SOURCE_ROW(p_src, y)), x, p_dst + mul24(y, dst_align));
}
