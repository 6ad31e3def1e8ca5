// Nearest neighbour with aligned corners.

// Columns from max_x on, and rows from max_y on, take the last of the source.
#define NEAREST_PARAMETERS                                                                   \
  float scale_x, float scale_y, int src_align, int dst_align, int src_width, int src_height, \
      int dst_width, int dst_height, int max_x, int max_y

#define SOURCE_COLUMN(x) NearestIndex(x, scale_x, max_x, src_width)
#define SOURCE_ROW(src, y) ((src) + mul24(NearestIndex(y, scale_y, max_y, src_height), src_align))

int NearestIndex(int at, float scale, int limit, int size) {
  return at < limit ? (int)(at * scale) : size - 1;
}

// One pixel of the columns that a row's last work item writes.
#define DEFINE_REMAINDER_PIXEL(Name)                                                          \
  void Name(global const uchar* p_src, global uchar* p_dst, int src_width, int src_height,    \
            int src_align, int dst_align, float scale_x, float scale_y, int max_x, int max_y, \
            int x, int y) {                                                                   \
    p_dst[mad24(y, dst_align, x)] = SOURCE_ROW(p_src, y)[SOURCE_COLUMN(x)];                   \
  }

// For one channel. Work items up to dst_row_res_id write four columns; the next one writes the
// dst_row_left columns that remain, pixel by pixel with RemainderPixel.
#define DEFINE_PLANE_KERNEL(Name, RemainderPixel)                                               \
  kernel void Name(global const uchar* p_src, global uchar* p_dst, NEAREST_PARAMETERS,          \
                   int dst_row_left, int dst_row_res_id) {                                      \
    const int group = get_global_id(0), x = group * 4, y = get_global_id(1);                    \
    if (x >= dst_width || y >= dst_height) return;                                              \
    global const uchar* in = SOURCE_ROW(p_src, y);                                              \
    global uchar* out = p_dst + mad24(y, dst_align, x);                                         \
    if (group <= dst_row_res_id) {                                                              \
      vstore4((uchar4)(in[SOURCE_COLUMN(x)], in[SOURCE_COLUMN(x + 1)],                          \
                       in[SOURCE_COLUMN(x + 2)], in[SOURCE_COLUMN(x + 3)]),                     \
              0, out);                                                                          \
      return;                                                                                   \
    }                                                                                           \
    for (int i = 0; i < dst_row_left; ++i) {                                                    \
      RemainderPixel(p_src, p_dst, src_width, src_height, src_align, dst_align, scale_x,        \
                     scale_y, max_x, max_y, x + i, y);                                          \
    }                                                                                           \
  }
