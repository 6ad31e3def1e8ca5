#include "preview/depth/bilateral_grid.h"

namespace zolvic {
namespace {

constexpr uint8_t kPersonThreshold = 181;

}  // namespace

// A counting sort. Each possible vertex has a slot, which first counts its pixels and then holds
// its number.
BilateralGrid::BilateralGrid(PlaneView<const uint8_t> guide, PlaneView<const uint8_t> mask,
                             int shift_x, int shift_y, int bin_shift)
    : size(guide.size()), pixel_vertex(static_cast<size_t>(size.w) * size.h) {
  const uint32_t across = CellCount(size.w, shift_x);
  const uint32_t cells = across * CellCount(size.h, shift_y);
  const int range_bits = 9 - bin_shift;
  std::vector<uint32_t> slots(size_t{cells} << range_bits);

  const PlaneView<uint32_t> pixel_slot = TightPlane(pixel_vertex.data(), size.w, size.h);
  for (int y = 0; y < guide.height; ++y) {
    const uint8_t* grey = guide.row(y);
    const uint8_t* person = mask.row(y);
    const uint32_t first_cell = (y >> (shift_y & 31)) * across;
    uint32_t* row = pixel_slot.row(y);
    for (int x = 0; x < guide.width; ++x) {
      const uint32_t range = (grey[x] >> bin_shift << 1) | (person[x] >= kPersonThreshold);
      row[x] = ((first_cell + (x >> (shift_x & 31))) << range_bits) + range;
    }
  }
  for (const uint32_t slot : pixel_vertex) ++slots[slot];

  for (uint32_t slot = 0; slot < slots.size(); ++slot) {
    if (slots[slot] == 0) continue;
    const uint32_t cell = slot >> range_bits;
    pixel_counts.push_back(static_cast<float>(slots[slot]));
    slots[slot] = vertex_count();
    keys.push_back(GridKey(cell % across, cell / across, slot - (cell << range_bits)));
  }
  for (uint32_t& vertex : pixel_vertex) vertex = slots[vertex];
}

}  // namespace zolvic
