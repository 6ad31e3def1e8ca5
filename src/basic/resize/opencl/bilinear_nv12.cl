#include "linear_taps.cl"

DEFINE_SAMPLE(, uchar)
DEFINE_SAMPLE(2, uchar)

// Both kernels take the whole frames, and widths in bytes. A work item writes two bytes.

kernel void ResizeBnScaleY(global const uchar* p_srcy, global uchar* p_dsty, float scale_x,
                           float scale_y, int src_align, int dst_align, int src_width,
                           int src_height, int dst_width, int dst_height) {
  const int x = get_global_id(0) * 2, y = get_global_id(1);
  if (x >= dst_width || y >= dst_height) return;
  const float2 luma = Sample2(p_srcy, src_align, TapsAt2(x + (int2)(0, 1), scale_x, src_width),
                              TapsAt(y, scale_y, src_height));
  vstore2(convert_uchar2_sat_rte(luma), 0, p_dsty + mad24(y, dst_align, x));
}

// The source's chroma starts at a row, the destination's at a byte. Chroma is truncated.
kernel void ResizeBnScaleUV(global const uchar* p_srcuv, global uchar* p_dstuv, float scale_x,
                            float scale_y, int src_align, int dst_align, int src_width,
                            int src_height, int dst_width, int dst_height, int src_row_start_id,
                            int dst_row_start_id) {
  const int pair = get_global_id(0), y = get_global_id(1);
  if (pair >= dst_width / 2 || y >= dst_height) return;
  const Taps columns = Interleaved(TapsAt(pair, scale_x, src_width / 2), 2);
  const Taps rows = TapsAt(y, scale_y, src_height);
  global const uchar* plane = p_srcuv + mul24(src_row_start_id, src_align);
  const float2 chroma = (float2)(Sample(plane, src_align, columns, rows),
                                 Sample(plane + 1, src_align, columns, rows));
  vstore2(convert_uchar2_sat(chroma), pair, p_dstuv + dst_row_start_id + mul24(y, dst_align));
}
