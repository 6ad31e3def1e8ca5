// Packing a pixel's coarse position and its quantised guide values into one key.
#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

struct SplatPair {
  uint32_t key;
  uint32_t pixel;
};

struct SplatLayout {
  struct Guide {
    PlaneView<const uint8_t> plane;
    int shift;
    int offset;  // In the key.
  };

  // Of all that one row shares.
  uint32_t RowKey(int y) const { return base + ((y >> coord_shift & 0xffffU) << y_offset); }

  SplatPair PairAt(int x, int y) const {
    uint32_t key = RowKey(y) + ((x >> coord_shift & 0xffffU) << x_offset);
    for (int i = 0; i < guide_count; ++i) {
      key += uint32_t{guides[i].plane.row(y)[x]} >> guides[i].shift << guides[i].offset;
    }
    return {key, static_cast<uint32_t>(y) * size.w + x};
  }

  ZolvicSize size;
  uint32_t base;
  int coord_shift;
  int x_offset;
  int y_offset;
  int guide_count;
  Guide guides[5];
};

// Checks the record, and resolves its fields to bit offsets.
int MakeSplatLayout(uint32_t base, uint8_t base_field, const ZolvicSplatParam& param,
                    SplatLayout& layout, CallSite site);

using SplatRowKernel = void(const SplatLayout& layout, int y, SplatPair* out);

// Fills the pairs of some rows, at their place in the whole array, and sorts them. Returns how
// many.
uint32_t SplatSortedRun(const SplatLayout& layout, SplatRowKernel* kernel, int begin, int end,
                        uint32_t* pairs);

}  // namespace zolvic
