// The three-channel U8 bilinear resize of both back ends. Its coefficients are per element of a
// row, in 1/2048; two rows of horizontal sums remember the source rows they hold.
#pragma once

#include <algorithm>
#include <cstdint>

#include "basic/utils/plane_view.h"

namespace zolvic {

// Column offsets (3 wd), column weight pairs (3 wd), row taps (hd, not clamped), row weight pairs
// (hd), and in `xmax`, which comes in as wd, the first column whose right tap is outside the
// source. Both weights of a pair are truncated, so that they may sum to 2047.
void ResizeBilinearU8C3Coef(uint32_t* col_offsets, uint16_t* col_weights, int32_t* row_taps,
                            uint16_t* row_weights, int32_t* xmax, int ws, int hs, int wd, int hd);

// The arrays of ResizeBilinearU8C3Coef in one block of 8 (hd + 3 wd) bytes, in this order:
// column offsets, row taps, column weights, row weights.
struct LinearC3Coef {
  static size_t Words(int wd, int hd) { return 2 * (size_t{3} * wd + hd); }

  LinearC3Coef(uint32_t* block, int ws, int hs, int wd, int hd)
      : col_offsets(block),
        row_taps(reinterpret_cast<int32_t*>(block + size_t{3} * wd)),
        col_weights(reinterpret_cast<uint16_t*>(row_taps + hd)),
        row_weights(col_weights + size_t{6} * wd),
        xmax(wd),
        source_width(ws) {
    ResizeBilinearU8C3Coef(col_offsets, col_weights, row_taps, row_weights, &xmax, ws, hs, wd, hd);
  }

  uint32_t* col_offsets;
  int32_t* row_taps;
  uint16_t* col_weights;
  uint16_t* row_weights;
  int32_t xmax;
  int source_width;
};

// One element at a time.
struct LinearC3Portable {
  static int32_t Across(const uint8_t* row, const LinearC3Coef& coef, int j) {
    const uint32_t o = coef.col_offsets[j];
    if (j >= 3 * coef.xmax) return row[o] * 2048;
    return coef.col_weights[2 * j] * row[o] + coef.col_weights[2 * j + 1] * row[o + 3];
  }
  static void Across(const uint8_t* row, const LinearC3Coef& coef, int32_t* sums, int pixels) {
    for (int j = 0; j < 3 * pixels; ++j) sums[j] = Across(row, coef, j);
  }

  static uint8_t Down(int32_t upper, int32_t lower, int b0, int b1) {
    return static_cast<uint8_t>(std::min((b0 * upper + b1 * lower + (1 << 21)) >> 22, 255));
  }
  static void Down(const int32_t* upper, const int32_t* lower, int b0, int b1, uint8_t* out,
                   int length) {
    for (int j = 0; j < length; ++j) out[j] = Down(upper[j], lower[j], b0, b1);
  }
};

// The rows of `dst` from `upper` and `lower`, each 3 wd sums, by the Across and Down of `Rows`.
// A row whose source rows are both held is not interpolated again.
template <typename Rows>
void ResizeLinearC3Rows(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst,
                        const LinearC3Coef& coef, int32_t* upper, int32_t* lower) {
  const int length = 3 * dst.width;
  int upper_row = -1, lower_row = -1;
  for (int y = 0; y < dst.height; ++y) {
    const int sy = coef.row_taps[y];
    const int r0 = std::clamp(sy, 0, src.height - 1);
    const int r1 = std::clamp(sy + 1, 0, src.height - 1);
    bool interpolated = false;
    if (r0 != upper_row) {
      if (r0 == lower_row) {
        std::copy_n(lower, length, upper);
      } else {
        Rows::Across(src.row(r0), coef, upper, dst.width);
        interpolated = true;
      }
      upper_row = r0;
    }
    if (interpolated || r1 != lower_row) {
      Rows::Across(src.row(r1), coef, lower, dst.width);
      lower_row = r1;
    }
    Rows::Down(upper, lower, coef.row_weights[2 * y], coef.row_weights[2 * y + 1], dst.row(y),
               length);
  }
}

}  // namespace zolvic
