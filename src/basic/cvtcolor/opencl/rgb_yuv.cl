// Full-range RGB to and from 4:2:0. A work item converts 4 x 2 pixels, and the last one of a row
// also the 2 x 2 that may be left over. Those go through the same arithmetic, twice side by side.

#define BYTES(values) convert_uchar4_sat_rte(values)

float4 LoadSamples(global const uchar* from, int count) {
  return convert_float4(count == 4 ? vload4(0, from) : vload2(0, from).s0101);
}

void StoreSamples(uchar4 samples, global uchar* to, int count) {
  if (count == 4) {
    vstore4(samples, 0, to);
  } else {
    vstore2(samples.lo, 0, to);
  }
}

void RowToRgb(global const uchar* luma, float4 u, float4 v, global uchar* rgb, int count) {
  const float4 y = LoadSamples(luma, count);
  const uchar4 r = BYTES(y + 1.403f * v);
  const uchar4 g = BYTES(y - 0.714f * v - 0.343f * u);
  const uchar4 b = BYTES(y + 1.770f * u);
  vstore4((uchar4)(r.s0, g.s0, b.s0, r.s1), 0, rgb);
  StoreSamples((uchar4)(g.s1, b.s1, r.s2, g.s2), rgb + 4, count);
  if (count == 4) vstore4((uchar4)(b.s2, r.s3, g.s3, b.s3), 2, rgb);
}

void BlockToRgb(global uchar* rgb, global const uchar* y, global const uchar* uv, int rgb_pitch,
                int y_pitch, bool v_first, int count) {
  const float4 pairs = LoadSamples(uv, count) - 128.0f;
  const float4 u = v_first ? pairs.s1133 : pairs.s0022;
  const float4 v = v_first ? pairs.s0022 : pairs.s1133;
  RowToRgb(y, u, v, rgb, count);
  RowToRgb(y + y_pitch, u, v, rgb + rgb_pitch, count);
}

// Writes the row's luma, and returns U and V of its pixels 0 and 2.
float4 RowToYuv(global const uchar* rgb, global uchar* luma, int count) {
  const float4 p0 = LoadSamples(rgb, 4);
  const float4 p1 = LoadSamples(rgb + 4, count);
  const float4 p2 = count == 4 ? LoadSamples(rgb + 8, 4) : p1;
  const float4 r = (float4)(p0.s03, p1.s2, p2.s1);
  const float4 g = (float4)(p0.s1, p1.s03, p2.s2);
  const float4 b = (float4)(p0.s2, p1.s1, p2.s03);
  StoreSamples(BYTES(0.299f * r + 0.587f * g + 0.114f * b), luma, count);
  const float2 u = -0.169f * r.even - 0.331f * g.even + 0.500f * b.even + 128.0f;
  const float2 v = 0.500f * r.even - 0.419f * g.even - 0.081f * b.even + 128.0f;
  return (float4)(u.s0, v.s0, u.s1, v.s1);
}

void BlockToYuv(global const uchar* rgb, global uchar* y, global uchar* uv, int rgb_pitch,
                int y_pitch, bool v_first, int count) {
  const uchar4 pairs = BYTES(RowToYuv(rgb, y, count));
  RowToYuv(rgb + rgb_pitch, y + y_pitch, count);
  StoreSamples(v_first ? pairs.s1032 : pairs, uv, count);
}

// Chroma rows are a luma pitch apart. With `mem_flag` the chroma lies in the luma buffer,
// `height_align` luma rows after its start.
#define CONVERSION(Name, Block, RgbByte, YuvByte, v_first)                                        \
  kernel void Name(global RgbByte* rgb, global YuvByte* y, global YuvByte* uv, int width,         \
                   int height, int rgb_pitch, int y_pitch, int x_max, int x_left, int y_max,      \
                   int mem_flag, int height_align) {                                              \
    const int column = get_global_id(0), row = get_global_id(1);                                  \
    if (column >= x_max || row >= y_max) return;                                                  \
    if (mem_flag) uv = y + y_pitch * height_align;                                                \
    rgb += 2 * row * rgb_pitch + 12 * column;                                                     \
    uv += row * y_pitch + 4 * column;                                                             \
    y += 2 * row * y_pitch + 4 * column;                                                          \
    Block(rgb, y, uv, rgb_pitch, y_pitch, v_first, 4);                                            \
    if (column == x_max - 1 && x_left > 0) {                                                      \
      Block(rgb + 12, y + 4, uv + 4, rgb_pitch, y_pitch, v_first, 2);                             \
    }                                                                                             \
  }

CONVERSION(Nv122Rgb601, BlockToRgb, uchar, const uchar, false)
CONVERSION(Nv212Rgb601, BlockToRgb, uchar, const uchar, true)
CONVERSION(Rgb2Nv12601, BlockToYuv, const uchar, uchar, false)
CONVERSION(Rgb2Nv21601, BlockToYuv, const uchar, uchar, true)
