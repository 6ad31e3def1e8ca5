#include "nearest_index.cl"

DEFINE_REMAINDER_PIXEL(YNnCalRowRes)
DEFINE_PLANE_KERNEL(ResizeNnScaleY, YNnCalRowRes)

// Widths are in pairs; the two chroma planes start at byte offsets.
kernel void ResizeNnScaleUV(global const uchar* p_srcuv, global uchar* p_dstuv, NEAREST_PARAMETERS,
                            int src_row_start_id, int dst_row_start_id) {
  const int pair = get_global_id(0), y = get_global_id(1);
  if (pair >= dst_width || y >= dst_height) return;
  vstore2(vload2(SOURCE_COLUMN(pair), SOURCE_ROW(p_srcuv + src_row_start_id, y)), pair,
          p_dstuv + dst_row_start_id + mul24(y, dst_align));
}
