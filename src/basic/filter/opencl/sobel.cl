// The derivatives of one APERTURE and source type SRC, summed in lanes of the type SUM: a kernel
// for each direction, border rule and destination type. Their names are KERNELS, the types
// (F32_TYPES, and S16_TYPES for a source that has S16 results), the axis and the rule.
#include "common.cl"
#include "borders.cl"

typedef struct {
  int step;  // In elements.
  int width;
  int height;
  int border;
  SUM outside;  // The constant.
} Extent;

// The eight pixels from (x, y) of the source with its border, wherever that is.
JOIN(SUM, 8) Row8(global const SRC* src, Extent extent, int x, int y) {
  if (extent.border == CONSTANT && (y < 0 || y >= extent.height)) return extent.outside;
  global const SRC* row = src + Inside(y, extent.height, extent.border) * extent.step;
  if (x >= 0 && x + 8 <= extent.width) return JOIN(convert_, JOIN(SUM, 8))(vload8(0, row + x));

  SUM pixels[8];
  for (int i = 0; i < 8; ++i) {
    const int column = Inside(x + i, extent.width, extent.border);
    pixels[i] = extent.border == CONSTANT && column != x + i ? extent.outside : (SUM)row[column];
  }
  return vload8(0, pixels);
}

// Four results from x on: the columns are summed first, then combined.
JOIN(SUM, 4) Derivative4(global const SRC* src, Extent extent, int x, int y, int along_x) {
  if (along_x) {
    JOIN(SUM, 8) columns = Row8(src, extent, x - 1, y);
    if (APERTURE == 3) {
      columns = Row8(src, extent, x - 1, y - 1) + columns + columns + Row8(src, extent, x - 1, y + 1);
    }
    return columns.s2345 - columns.s0123;
  }
  const JOIN(SUM, 8) columns = Row8(src, extent, x - 1, y + 1) - Row8(src, extent, x - 1, y - 1);
  return columns.s0123 + columns.s2345 + (SUM)2 * columns.s1234;
}

// Eight results of the central difference in y.
JOIN(SUM, 8) Derivative8(global const SRC* src, Extent extent, int x, int y, int along_x) {
  return Row8(src, extent, x, y + 1) - Row8(src, extent, x, y - 1);
}

#if APERTURE == 1
#define Y_PIXELS 8
#else
#define Y_PIXELS 4
#endif

// Only the constant rule takes a value.
#define BOR_VAL_PARAMETER_1 float bor_val,
#define BOR_VAL_PARAMETER_2
#define BOR_VAL_PARAMETER_3
#define BOR_VAL_1 bor_val
#define BOR_VAL_2 0
#define BOR_VAL_3 0

// A short takes the low 16 bits of the rounded product. A work item stores no more than is left of
// its row.
#define SOBEL(name, along_x, border, DST, PIXELS)                                                  \
  kernel void name(global const SRC* src, int src_step, int dst_step, int width, int height,       \
                   float scale, JOIN(BOR_VAL_PARAMETER_, border) global DST* dst) {                \
    const int x = get_global_id(0) * PIXELS;                                                       \
    const int y = get_global_id(1);                                                                \
    if (x >= width || y >= height) return;                                                         \
                                                                                                   \
    const Extent extent = {src_step, width, height, border, (SUM)JOIN(BOR_VAL_, border)};          \
    const JOIN(float, PIXELS) scaled =                                                             \
        JOIN(convert_float, PIXELS)(JOIN(Derivative, PIXELS)(src, extent, x, y, along_x)) * scale; \
    const JOIN(DST, PIXELS) results =                                                              \
        sizeof(DST) == 2                                                                           \
            ? JOIN(convert_, JOIN(DST, PIXELS))(JOIN(JOIN(convert_int, PIXELS), _sat_rte)(scaled)) \
            : JOIN(convert_, JOIN(DST, PIXELS))(scaled);                                           \
    global DST* out = dst + y * dst_step + x;                                                      \
    if (width - x >= PIXELS) {                                                                     \
      JOIN(vstore, PIXELS)(results, 0, out);                                                       \
      return;                                                                                      \
    }                                                                                              \
    DST each[PIXELS];                                                                              \
    JOIN(vstore, PIXELS)(results, 0, each);                                                        \
    for (int i = 0; i < width - x; ++i) out[i] = each[i];                                          \
  }

#define EACH_RULE(types, axis, along_x, DST, PIXELS)                          \
  SOBEL(JOIN(JOIN(JOIN(KERNELS, types), axis), 101), along_x, 3, DST, PIXELS) \
  SOBEL(JOIN(JOIN(JOIN(KERNELS, types), axis), Rep), along_x, 2, DST, PIXELS) \
  SOBEL(JOIN(JOIN(JOIN(KERNELS, types), axis), Constant), along_x, 1, DST, PIXELS)

EACH_RULE(F32_TYPES, Gx, 1, float, 4)
EACH_RULE(F32_TYPES, Gy, 0, float, Y_PIXELS)
#ifdef S16_TYPES
EACH_RULE(S16_TYPES, Gx, 1, short, 4)
EACH_RULE(S16_TYPES, Gy, 0, short, Y_PIXELS)
#endif
