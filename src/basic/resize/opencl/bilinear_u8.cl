#include "linear_taps.cl"

DEFINE_SAMPLE(, uchar)
DEFINE_SAMPLE(4, uchar)
DEFINE_SAMPLE(8, uchar)

// Work items up to dst_row_res_id write a whole group of columns; the next one writes the
// dst_row_left columns that remain.
#define RESIZE_PARAMETERS                                                                        \
  global const uchar *p_src, global uchar *p_dst, float scale_x, float scale_y, int src_align,   \
      int dst_align, int src_width, int src_height, int dst_width, int dst_height,               \
      int dst_row_left, int dst_row_res_id

// One pixel of the columns that a row's last work item writes, at a position given in floats.
void BnCalRowRes(global const uchar* p_src, global uchar* p_dst, int src_width, int src_height,
                 int src_align, int dst_align, float scale_x, float scale_y, float dst_x,
                 float dst_y) {
  const int x = (int)dst_x, y = (int)dst_y;
  const Taps columns = TapsAt(x, scale_x, src_width), rows = TapsAt(y, scale_y, src_height);
  p_dst[mad24(y, dst_align, x)] = convert_uchar_sat_rte(Sample(p_src, src_align, columns, rows));
}

// `columns` gives the taps of the N columns from x on.
#define DEFINE_GROUP_KERNEL(Name, N, columns)                                                     \
  kernel void Name(RESIZE_PARAMETERS) {                                                           \
    const int group = get_global_id(0), x = group * N, y = get_global_id(1);                      \
    if (x >= dst_width || y >= dst_height) return;                                                \
    const Taps rows = TapsAt(y, scale_y, src_height);                                             \
    global uchar* out = p_dst + mad24(y, dst_align, x);                                           \
    if (group <= dst_row_res_id) {                                                                \
      vstore##N(convert_uchar##N##_sat_rte(Sample##N(p_src, src_align, columns, rows)), 0, out);  \
      return;                                                                                     \
    }                                                                                             \
    for (int i = 0; i < dst_row_left; ++i) {                                                      \
      BnCalRowRes(p_src, p_dst, src_width, src_height, src_align, dst_align, scale_x, scale_y,    \
                  (float)(x + i), (float)y);                                                      \
    }                                                                                             \
  }

// At a whole factor every group has the same fractions.
#define FIXED_TAPS(a, b, c, d) \
  ClampTaps4(floor(Centre4(x + (int4)(0, 1, 2, 3), scale_x)), (float4)(a, b, c, d), src_width)

DEFINE_GROUP_KERNEL(ResizeBnU8C1, 8,
                    TapsAt8(x + (int8)(0, 1, 2, 3, 4, 5, 6, 7), scale_x, src_width))
DEFINE_GROUP_KERNEL(ResizeBnU8C1Up2, 4, FIXED_TAPS(0.75f, 0.25f, 0.75f, 0.25f))
DEFINE_GROUP_KERNEL(ResizeBnU8C1Up4, 4, FIXED_TAPS(0.625f, 0.875f, 0.125f, 0.375f))

kernel void ResizeBnU8C3(RESIZE_PARAMETERS) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= dst_width || y >= dst_height) return;
  const Taps columns = Interleaved(TapsAt(x, scale_x, src_width), 3);
  const Taps rows = TapsAt(y, scale_y, src_height);
  global uchar* out = p_dst + mad24(y, dst_align, 3 * x);
  for (int c = 0; c < 3; ++c) {
    out[c] = convert_uchar_sat_rte(Sample(p_src + c, src_align, columns, rows));
  }
}

// The mean of the middle 2 x 2 of each block.
#define DEFINE_SHRINK_KERNEL(factor)                                                              \
  kernel void ResizeBnU8C1Dn##factor(global const uchar* p_src, global uchar* p_dst,              \
                                     int src_align, int dst_align, int dst_width,                 \
                                     int dst_height) {                                            \
    const int x = get_global_id(0), y = get_global_id(1), margin = factor / 2 - 1;                \
    if (x >= dst_width || y >= dst_height) return;                                                \
    global const uchar* in = p_src + mad24(factor * y + margin, src_align, factor * x + margin);  \
    const float2 sum = convert_float2(vload2(0, in)) + convert_float2(vload2(0, in + src_align)); \
    p_dst[mad24(y, dst_align, x)] = convert_uchar_sat_rte((sum.x + sum.y) * 0.25f);               \
  }

DEFINE_SHRINK_KERNEL(2)
DEFINE_SHRINK_KERNEL(4)
