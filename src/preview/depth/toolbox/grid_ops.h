// Steps of a bilateral grid on bands of rows and on integers. The solver does not use them.
#pragma once

#include "preview/depth/bilateral_grid.h"
#include "preview/depth/depth_common.h"

namespace zolvic {

struct GridCoords {
  uint16_t cell_x;
  uint16_t cell_y;
  uint8_t bin;  // Without the mask bit.
};

struct KeyedPixel {
  uint32_t key;
  uint32_t index;
};

// One entry for each pixel of the rows from `first` up to `last`, in square cells.
void BandCoords(PlaneView<const uint8_t> guide, int first, int last, int cell_shift, int bin_shift,
                GridCoords* coords);

// Keys `count` pixels and numbers them from `base`. Further dimensions are refused with -5.
int preview_hash_coords(const GridCoords* coords, int count, int dimensions, uint32_t base,
                        KeyedPixel* keyed);

// Sums the pixels of each vertex.
void SplatIntegers(const BilateralGrid& grid, PlaneView<const int32_t> pixels, int64_t* sums);

// Gives each pixel its vertex's value, truncated.
void SliceIntegers(const BilateralGrid& grid, const float* values, PlaneView<int32_t> pixels);

}  // namespace zolvic
