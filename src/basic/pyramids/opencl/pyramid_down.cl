// Exact up to two places outside; further out it gives some valid index.
int Reflect101(int index, int size) {
  const int mirrored = abs(index);
  return mirrored < size ? mirrored : max(2 * size - 2 - mirrored, 0);
}

// Sixteen columns from `first`, of which four outputs need the first eleven.
ushort16 LoadColumns(global const uchar* row, int first, int width) {
  if (first >= 0 && first + 16 <= width) return convert_ushort16(vload16(0, row + first));
  ushort columns[16];
  for (int k = 0; k < 16; ++k) columns[k] = row[Reflect101(first + k, width)];
  return vload16(0, columns);
}

#define BINOMIAL(a, b, c, d, e) ((a) + (e) + ((b) + (d)) * (ushort)4 + (c) * (ushort)6)

// One work item makes four outputs of a row. The sums stay below 65536.
kernel void PyramidDown5x5U8C1(global const uchar* src, global uchar* dst, int src_step,
                               int dst_step, int height, int width, int src_height, int src_width) {
  const int x = get_global_id(0) * 4;
  const int y = get_global_id(1);
  if (x >= width || y >= height) return;

  ushort16 r[5];
  for (int k = 0; k < 5; ++k) {
    r[k] = LoadColumns(src + Reflect101(2 * y - 2 + k, src_height) * src_step, 2 * x - 2, src_width);
  }
  const ushort16 v = BINOMIAL(r[0], r[1], r[2], r[3], r[4]);
  const ushort4 sums = BINOMIAL(v.s0246, v.s1357, v.s2468, v.s3579, v.s468a);
  const uchar4 result = convert_uchar4((sums + (ushort)128) >> (ushort)8);

  global uchar* out = dst + y * dst_step + x;
  if (x + 4 <= width) {
    vstore4(result, 0, out);
    return;
  }
  out[0] = result.s0;
  if (x + 1 < width) out[1] = result.s1;
  if (x + 2 < width) out[2] = result.s2;
}
