/*
 * Computes means with one line routine, which the two-dimensional filter runs over the rows into a
 * work plane and then over that plane's columns into the destination; only the step between values
 * tells the two directions apart.
 */
#include "preview/depth/toolbox/box_means.h"

namespace zolvic {
namespace {

// Rows from `src` into `across`, then columns from `across` into `dst`.
void BoxFilterThrough(PlaneView<const uint8_t> src, int radius, PlaneView<uint8_t> across,
                      PlaneView<uint8_t> dst) {
  for (int y = 0; y < src.height; ++y) {
    BoxLinePass(src.row(y), 1, src.width, radius, across.row(y), 1);
  }
  for (int x = 0; x < src.width; ++x) {
    BoxLinePass(across.row(0) + x, across.pitch, src.height, radius, dst.row(0) + x, dst.pitch);
  }
}

}  // namespace

void BoxLinePass(const uint8_t* in, ptrdiff_t in_step, int length, int radius, uint8_t* out,
                 ptrdiff_t out_step) {
  if (length < 1) return;
  // A wider window holds no more of the line.
  radius = std::clamp(radius, 0, length);
  uint32_t sum = 0;
  for (int i = 0; i < std::min(radius, length - 1) + 1; ++i) sum += in[i * in_step];
  // At the top of each turn `sum` covers exactly the window of x; the value entering is added and
  // the one leaving subtracted afterwards. For 10, 20, 60 and radius 1 the sums 30, 90, 80 over 2,
  // 3, 2 values give 15, 30, 40.
  for (int x = 0; x < length; ++x) {
    const int first = std::max(x - radius, 0);
    const int end = std::min(x + radius + 1, length);
    const auto count = static_cast<uint32_t>(end - first);
    out[x * out_step] = static_cast<uint8_t>((sum + count / 2) / count);
    if (x + radius + 1 < length) sum += in[(x + radius + 1) * in_step];
    if (x - radius >= 0) sum -= in[(x - radius) * in_step];
  }
}

int BoxFilter(PlaneView<const uint8_t> src, int radius, PlaneView<uint8_t> dst) {
  return RepeatedBoxFilter(src, radius, 0, dst);
}

int RepeatedBoxFilter(PlaneView<const uint8_t> src, int radius, int repeats,
                      PlaneView<uint8_t> dst) {
  if (src.width < 1 || src.height < 1) return ZOLVIC_OK;
  WorkImg<> across(src.size());
  if (!across) return FailNoMem();
  BoxFilterThrough(src, radius, across.plane(), dst);
  // Each pass reads all its rows before it writes a column, so `dst` can feed itself.
  for (int pass = 0; pass < repeats; ++pass) BoxFilterThrough(dst, radius, across.plane(), dst);
  return ZOLVIC_OK;
}

}  // namespace zolvic
