// For the filters that make their own border, of the type BORDER around elements of the type SRC.
// A work item writes PIXELS results of the type DST.
#include "borders.cl"

typedef struct {
  int step;  // In elements.
  int width;
  int height;
  SRC outside;  // The constant.
} Extent;

// The eight pixels from (x, y), wherever that is.
JOIN(SRC, 8) Load8(global const SRC* src, Extent extent, int x, int y) {
  if (BORDER == CONSTANT && (y < 0 || y >= extent.height)) return extent.outside;
  global const SRC* row = src + Inside(y, extent.height, BORDER) * extent.step;
  if (x >= 0 && x + 8 <= extent.width) return vload8(0, row + x);

  SRC pixels[8];
  for (int i = 0; i < 8; ++i) {
    const int column = Inside(x + i, extent.width, BORDER);
    pixels[i] = BORDER == CONSTANT && column != x + i ? extent.outside : row[column];
  }
  return vload8(0, pixels);
}

// Stores no more than the `room` that is left of the row.
void Store(JOIN(DST, PIXELS) results, global DST* dst, int room) {
  if (room >= PIXELS) {
    JOIN(vstore, PIXELS)(results, 0, dst);
    return;
  }
  DST each[PIXELS];
  JOIN(vstore, PIXELS)(results, 0, each);
  for (int i = 0; i < room; ++i) dst[i] = each[i];
}
