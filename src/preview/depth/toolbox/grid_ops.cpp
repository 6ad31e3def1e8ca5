/*
 * Turns guide pixels into grid coordinates and those into keys, and carries integers between
 * pixels and vertices. BandCoords fills an array that preview_hash_coords can take as it is. The
 * splat and the slice both pair the pixels with the grid's vertex map.
 */
#include "preview/depth/toolbox/grid_ops.h"

#include "basic/utils/saturate.h"
#include "preview/helpers/log_tags.h"

namespace zolvic {

// Output starts at coords[0] whatever `first` is, but cell_y counts from the image's top, so
// separate bands agree on their cells.
void BandCoords(PlaneView<const uint8_t> guide, int first, int last, int cell_shift, int bin_shift,
                GridCoords* coords) {
  for (int y = first; y < last; ++y) {
    for (int x = 0; x < guide.width; ++x) {
      *coords++ = {static_cast<uint16_t>(x >> cell_shift), static_cast<uint16_t>(y >> cell_shift),
                   static_cast<uint8_t>(guide.row(y)[x] >> bin_shift)};
    }
  }
}

int preview_hash_coords(const GridCoords* coords, int count, int dimensions, uint32_t base,
                        KeyedPixel* keyed) {
  if (dimensions >= 1) {
    return LOG_FAIL(ZOLVIC_ERR_BAD_ARG, helpers::kProcTag, "Unsupported hash input d\n");
  }
  for (int i = 0; i < count; ++i) {
    // Doubling the bin keeps the mask bit 0: bin 5 enters the key as 10.
    keyed[i] = {GridKey(coords[i].cell_x, coords[i].cell_y, 2 * coords[i].bin), base + i};
  }
  return ZOLVIC_OK;
}

void SplatIntegers(const BilateralGrid& grid, PlaneView<const int32_t> pixels, int64_t* sums) {
  std::fill_n(sums, grid.vertex_count(), 0);
  ForEachPixel([=](uint32_t vertex, int32_t value) { sums[vertex] += value; }, grid.vertices(),
               pixels);
}

void SliceIntegers(const BilateralGrid& grid, const float* values, PlaneView<int32_t> pixels) {
  ForEachPixel([=](uint32_t vertex, int32_t& value) { value = Saturate<int32_t>(values[vertex]); },
               grid.vertices(), pixels);
}

}  // namespace zolvic
