// Mirrors before the first place and repeats the last.
int UpIndex(int index, int size) { return min((int)abs(index), size - 1); }

// Eight columns from `first`, of which four source pixels need the first six.
ushort8 LoadColumns(global const uchar* row, int first, int width) {
  if (first >= 0 && first + 8 <= width) return convert_ushort8(vload8(0, row + first));
  ushort columns[8];
  for (int k = 0; k < 8; ++k) columns[k] = row[UpIndex(first + k, width)];
  return vload8(0, columns);
}

// Doubles the vertical sums `b`, and stores as many of the eight outputs as there is `room` for.
void StoreExpanded(ushort8 b, global uchar* out, int room) {
  ushort8 sums;
  sums.even = b.s0123 + b.s1234 * (ushort)6 + b.s2345;
  sums.odd = (b.s1234 + b.s2345) * (ushort)4;
  const uchar8 result = convert_uchar8((sums + (ushort)32) >> (ushort)6);
  if (room >= 8) {
    vstore8(result, 0, out);
    return;
  }
  vstore2(result.s01, 0, out);
  if (room > 2) vstore2(result.s23, 1, out);
  if (room > 4) vstore2(result.s45, 2, out);
}

// One work item turns four source pixels of a row into two rows of eight.
kernel void PyramidUp5x5U8C1(global const uchar* src, global uchar* dst, int src_step, int dst_step,
                             int src_height, int src_width) {
  const int x = get_global_id(0) * 4;
  const int y = get_global_id(1);
  if (x >= src_width || y >= src_height) return;

  ushort8 r[3];
  for (int k = 0; k < 3; ++k) {
    r[k] = LoadColumns(src + UpIndex(y - 1 + k, src_height) * src_step, x - 1, src_width);
  }
  global uchar* out = dst + 2 * y * dst_step + 2 * x;
  const int room = 2 * (src_width - x);
  StoreExpanded(r[0] + r[1] * (ushort)6 + r[2], out, room);
  StoreExpanded((r[1] + r[2]) * (ushort)4, out + dst_step, room);
}
