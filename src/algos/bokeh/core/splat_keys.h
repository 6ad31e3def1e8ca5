// Packing a pixel's coarse position and its quantised guide values into one key.
#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

struct SplatPair {
  uint32_t key;
  uint32_t pixel;
};

// Shift amounts count modulo 32, as the processor's 32-bit shifts do.
inline int SplatShift(int32_t shift) { return shift & 31; }

struct SplatLayout {
  struct Guide {
    PlaneView<const uint8_t> plane;
    int shift;
    int offset;  // In the key.
  };

  // Of all that one row shares.
  uint32_t RowKey(int y) const {
    return base + ((static_cast<uint32_t>(y) >> coord_shift & 0xffffU) << y_offset);
  }

  SplatPair PairAt(int x, int y) const {
    uint32_t key = RowKey(y) + ((static_cast<uint32_t>(x) >> coord_shift & 0xffffU) << x_offset);
    for (int i = 0; i < guide_count; ++i) {
      key += uint32_t{guides[i].plane.row(y)[x]} >> guides[i].shift << guides[i].offset;
    }
    return {key, static_cast<uint32_t>(y) * size.w + x};
  }

  ZolvicSize size;  // Image 0's, or empty when it has none.
  uint32_t base;
  int coord_shift;
  int x_offset;
  int y_offset;
  int guide_count;
  Guide guides[5];  // The present images.
};

// Whether images[c] takes part: a null entry counts as absent, as one of format 0 does.
int PresentSplatImages(const ZolvicSplatParam& param);

// Resolves the record to bit offsets and the planes of the present images. Fails where the keys
// would read past the offset table (-5 "bad param"), past an image smaller than image 0 (-5
// "height or width not same!\n") or through a null pointer (-4 "null ptr").
int MakeSplatLayout(uint32_t base, uint8_t base_field, const ZolvicSplatParam& param,
                    SplatLayout& layout, CallSite site);

// Sorts the pairs of rows begin to end, at their place in the whole array, by key, and returns
// how many there are.
uint32_t SortSplatRows(const SplatLayout& layout, int begin, int end, uint32_t* pairs);

}  // namespace zolvic
