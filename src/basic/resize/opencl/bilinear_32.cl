#include "linear_taps.cl"

// Four columns for each work item; the one at x_remain writes those that remain. Strides are in
// elements.
#define DEFINE_KERNEL(Name, Pixel)                                                                \
  DEFINE_SAMPLE(, Pixel)                                                                          \
  DEFINE_SAMPLE(4, Pixel)                                                                         \
                                                                                                  \
  kernel void Name(global const Pixel* p_src, global Pixel* p_dst, int src_width, int src_height, \
                   int src_stride, int dst_width, int dst_height, int dst_stride, float scale_x,  \
                   float scale_y, int x_remain) {                                                 \
    const int x = get_global_id(0) * 4, y = get_global_id(1);                                     \
    if (x >= dst_width || y >= dst_height) return;                                                \
    const Taps rows = TapsAt(y, scale_y, src_height);                                             \
    global Pixel* out = p_dst + mul24(y, dst_stride);                                             \
    if (x < x_remain) {                                                                           \
      const Taps4 columns = TapsAt4(x + (int4)(0, 1, 2, 3), scale_x, src_width);                  \
      vstore4(convert_##Pixel##4_sat_rte(Sample4(p_src, src_stride, columns, rows)), 0, out + x); \
      return;                                                                                     \
    }                                                                                             \
    for (int i = x; i < dst_width; ++i) {                                                         \
      const Taps column = TapsAt(i, scale_x, src_width);                                          \
      out[i] = convert_##Pixel##_sat_rte(Sample(p_src, src_stride, column, rows));                \
    }                                                                                             \
  }
