// The derivative of APERTURE 1 or 3 ALONG_X or along y, summed in lanes of the type SUM.
#include "common.cl"

#if APERTURE == 1 && !ALONG_X
#define PIXELS 8
#else
#define PIXELS 4
#endif
#include "edges.cl"

#define ROW(x, y) JOIN(convert_, JOIN(SUM, 8))(Load8(src, extent, x, y))

JOIN(SUM, PIXELS) Derivative(global const SRC* src, Extent extent, int x, int y) {
#if ALONG_X
  JOIN(SUM, 8) columns = ROW(x - 1, y);
  if (APERTURE == 3) columns += columns + ROW(x - 1, y - 1) + ROW(x - 1, y + 1);
  return columns.s2345 - columns.s0123;
#elif APERTURE == 3
  const JOIN(SUM, 8) columns = ROW(x - 1, y + 1) - ROW(x - 1, y - 1);
  return columns.s0123 + columns.s2345 + (SUM)2 * columns.s1234;
#else
  return ROW(x, y + 1) - ROW(x, y - 1);
#endif
}

#define CONVERT(type) JOIN(convert_, JOIN(type, PIXELS))

// Only the constant border takes a value.
#if BORDER == 1
#define BOR_VAL_PARAMETER float bor_val,
#else
#define BOR_VAL_PARAMETER
#define bor_val 0
#endif

kernel void MAIN(global const SRC* src, int src_step, int dst_step, int width, int height,
                 float scale, BOR_VAL_PARAMETER global DST* dst) {
  const int x = get_global_id(0) * PIXELS;
  const int y = get_global_id(1);
  if (x >= width || y >= height) return;

  const Extent extent = {src_step, width, height, (SRC)bor_val};
  const JOIN(float, PIXELS) scaled = CONVERT(float)(Derivative(src, extent, x, y)) * scale;
  // A short takes the low 16 bits.
  Store(sizeof(DST) == 2 ? CONVERT(DST)(JOIN(CONVERT(int), _sat_rte)(scaled))
                         : CONVERT(DST)(scaled),
        dst + y * dst_step + x, width - x);
}
