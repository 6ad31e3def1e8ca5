// Mirrors before the first place and repeats the last.
int UpIndex(int index, int size) { return min((int)abs(index), size - 1); }

#include "pyramid_bytes.cl"
LOAD_BYTES(8)

// The outputs of one source column in one output row, from the vertical sums of the column
// before it, its own and the one after it.
uchar2 ExpandColumn(ushort before, ushort centre, ushort after) {
  const int even = (before + centre * 6 + after + 32) >> 6;
  const int odd = (centre + after + 8) >> 4;
  return (uchar2)(convert_uchar_sat(even), convert_uchar_sat(odd));
}

// The same for four columns.
uchar8 ExpandColumns(ushort4 before, ushort4 centre, ushort4 after) {
  uchar8 result;
  result.even = convert_uchar4_sat((before + centre * (ushort)6 + after + (ushort)32) >> (ushort)6);
  result.odd = convert_uchar4_sat((centre + after + (ushort)8) >> (ushort)4);
  return result;
}

// Stores the outputs of the source columns before the block's `last`, and that of the last
// source column, whose right neighbour repeats it.
void StoreLast(ushort8 b, int last, global uchar* out) {
  uchar results[8];
  vstore8(ExpandColumns(b.s0123, b.s1234, b.s2345), 0, results);
  for (int k = 0; k < 2 * last; ++k) out[k] = results[k];
  ushort sums[8];
  vstore8(b, 0, sums);
  vstore2(ExpandColumn(sums[last], sums[last + 1], sums[last + 1]), 0, out + 2 * last);
}

// The outputs of source pixel (c, y) in its two output rows, from its 3 x 3 neighbourhood.
void ExpandPixel(global const uchar* src, global uchar* out, int src_step, int dst_step,
                 int src_height, int src_width, int c, int y) {
  const int rows[3] = {UpIndex(y - 1, src_height) * src_step, y * src_step,
                       UpIndex(y + 1, src_height) * src_step};
  const int columns[3] = {UpIndex(c - 1, src_width), c, UpIndex(c + 1, src_width)};
  ushort even[3], odd[3];
  for (int k = 0; k < 3; ++k) {
    const ushort above = src[rows[0] + columns[k]], centre = src[rows[1] + columns[k]];
    const ushort below = src[rows[2] + columns[k]];
    even[k] = above + centre * (ushort)6 + below;
    odd[k] = (centre + below) * (ushort)4;
  }
  vstore2(ExpandColumn(even[0], even[1], even[2]), 0, out);
  vstore2(ExpandColumn(odd[0], odd[1], odd[2]), 0, out + dst_step);
}

// One work item turns four source pixels of a row into two rows of eight.
kernel void PyramidUp5x5U8C1(global const uchar* src, global uchar* dst, int src_step, int dst_step,
                             int src_height, int src_width) {
  const int x = get_global_id(0) * 4;
  const int y = get_global_id(1);
  if (x >= src_width || y >= src_height) return;

  global uchar* out = dst + 2 * y * dst_step + 2 * x;
  const bool last_block = x + 4 >= src_width;
  // The last block of the last two source rows goes pixel by pixel, and so does a source of one
  // column, which has no column to mirror on the left.
  if (last_block && (y + 2 >= src_height || src_width < 2)) {
    for (int c = x; c < src_width; ++c) {
      ExpandPixel(src, out + 2 * (c - x), src_step, dst_step, src_height, src_width, c, y);
    }
    return;
  }

  const int end = (src_height - 1) * src_step + src_width;
  // At the left edge the bytes are read from column 0.
  const int first = max(x - 1, 0);
  ushort8 r[3];
  for (int k = 0; k < 3; ++k) {
    const int row = UpIndex(y - 1 + k, src_height) * src_step;
    r[k] = LoadBytes8(src, row + first, row + src_width, end);
  }
  ushort8 b0 = r[0] + r[1] * (ushort)6 + r[2];
  ushort8 b1 = (r[1] + r[2]) * (ushort)4;
  // Column -1 is column 1.
  if (x == 0) {
    const ushort8 mirror = (ushort8)(1, 0, 1, 2, 3, 4, 5, 6);
    b0 = shuffle(b0, mirror);
    b1 = shuffle(b1, mirror);
  }
  if (!last_block) {
    vstore8(ExpandColumns(b0.s0123, b0.s1234, b0.s2345), 0, out);
    vstore8(ExpandColumns(b1.s0123, b1.s1234, b1.s2345), 0, out + dst_step);
    return;
  }
  const int last = src_width - 1 - x;
  StoreLast(b0, last, out);
  StoreLast(b1, last, out + dst_step);
}
