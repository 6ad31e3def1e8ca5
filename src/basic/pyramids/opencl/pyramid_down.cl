// Exact up to two places outside; further out it gives some valid index.
int Reflect101(int index, int size) {
  const int mirrored = abs(index);
  return mirrored < size ? mirrored : max(2 * size - 2 - mirrored, 0);
}

#include "pyramid_bytes.cl"
LOAD_BYTES(16)

// Sixteen columns from `first`, each by the border's rule, for a source too narrow to reflect
// its left edge from the columns it holds.
ushort16 GatherColumns(global const uchar* row, int first, int width) {
  ushort columns[16];
  for (int k = 0; k < 16; ++k) columns[k] = row[Reflect101(first + k, width)];
  return vload16(0, columns);
}

#define BINOMIAL(a, b, c, d, e) ((a) + (e) + ((b) + (d)) * (ushort)4 + (c) * (ushort)6)

// One work item makes four outputs of a row, from the vertical sums of the sixteen columns from
// 2x - 2. The sums stay below 65536.
kernel void PyramidDown5x5U8C1(global const uchar* src, global uchar* dst, int src_step,
                               int dst_step, int height, int width, int src_height, int src_width) {
  const int x = get_global_id(0) * 4;
  const int y = get_global_id(1);
  if (x >= width || y >= height) return;

  const bool narrow = src_width < 3;
  const int end = (src_height - 1) * src_step + src_width;
  // At the left edge the bytes are read from column 0.
  const int first = max(2 * x - 2, 0);
  ushort16 r[5];
  for (int k = 0; k < 5; ++k) {
    const int row = Reflect101(2 * y - 2 + k, src_height) * src_step;
    r[k] = narrow ? GatherColumns(src + row, 2 * x - 2, src_width)
                  : LoadBytes16(src, row + first, row + src_width, end);
  }
  ushort16 v = BINOMIAL(r[0], r[1], r[2], r[3], r[4]);
  // Columns -2 and -1 are columns 2 and 1.
  if (x == 0 && !narrow) {
    v = shuffle(v, (ushort16)(2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13));
  }
  const ushort4 sums = BINOMIAL(v.s0246, v.s1357, v.s2468, v.s3579, v.s468a);
  const uchar4 result = convert_uchar4_sat((sums + (ushort)128) >> (ushort)8);

  global uchar* out = dst + y * dst_step + x;
  if (x + 4 < width) {
    vstore4(result, 0, out);
    return;
  }
  // The last block: the outputs before the last column as they are, and the last column with the
  // right edge reflected.
  const int last = width - 1 - x;
  uchar results[4];
  vstore4(result, 0, results);
  for (int k = 0; k < last; ++k) out[k] = results[k];
  ushort columns[16];
  vstore16(v, 0, columns);
  const ushort* c = columns + 2 * last;
  // An odd source width ends at column 2x, an even one at 2x + 1.
  const bool odd = src_width % 2 != 0;
  const ushort right = odd ? c[1] : c[3], outer = odd ? c[0] : c[2];
  const ushort sum = BINOMIAL(c[0], c[1], c[2], right, outer);
  out[last] = convert_uchar_sat((sum + (ushort)128) >> (ushort)8);
}
