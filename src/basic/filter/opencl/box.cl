#include "common.cl"

#define DST uchar

// MULTIPLIER and SHIFT stand for the division by the window's area.
uchar8 Eight(global const uchar* src, int step) {
  ushort16 down = 0;
  for (int j = 0; j < SIZE; ++j) down += convert_ushort16(vload16(0, src + j * step));
  ushort columns[16];
  vstore16(down, 0, columns);

  ushort8 sums = 0;
  for (int i = 0; i < SIZE; ++i) sums += vload8(0, columns + i);
  return convert_uchar8_sat((convert_int8(sums) * MULTIPLIER) >> SHIFT);
}

uchar One(global const uchar* src, int step) {
  int sum = 0;
  for (int j = 0; j < SIZE; ++j) {
    for (int i = 0; i < SIZE; ++i) sum += src[j * step + i];
  }
  return convert_uchar_sat((sum * MULTIPLIER) >> SHIFT);
}

#include "pair.cl"
