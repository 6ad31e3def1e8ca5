#include "preview/depth/bilateral_grid.h"

#include <algorithm>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "basic/utils/lanes.h"

namespace zolvic {
namespace {

constexpr uint8_t kPersonThreshold = 181;

}  // namespace

// A counting sort. Each possible vertex has a slot, which first counts its pixels and then holds
// its number.
BilateralGrid::BilateralGrid(PlaneView<const uint8_t> guide, PlaneView<const uint8_t> mask,
                             int shift_x, int shift_y, int bin_shift)
    : size(guide.size()), pixel_vertex(new uint32_t[static_cast<size_t>(size.w) * size.h]) {
  using Group = Lanes<uint32_t, kVectorBytes / sizeof(uint32_t)>;
  constexpr uint32_t kGroupSize = sizeof(Group::Type) / sizeof(uint32_t);
  const size_t pixels = static_cast<size_t>(size.w) * size.h;
  const uint32_t across = CellCount(size.w, shift_x);
  const uint32_t cells = across * CellCount(size.h, shift_y);
  const int range_bits = 9 - bin_shift;
  // Whole groups, so that empty ones are passed over at once.
  const uint32_t slot_count = ((cells << range_bits) + kGroupSize - 1) / kGroupSize * kGroupSize;
  std::vector<uint32_t> slots(slot_count);

  const PlaneView<uint32_t> pixel_slot = TightPlane(pixel_vertex.get(), size.w, size.h);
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
#pragma GCC unroll 4
  for (size_t i = 0; i < pixels; ++i) ++slots[pixel_vertex[i]];

  const size_t most_vertices = std::min<size_t>(slot_count, pixels);
  keys.reserve(most_vertices);
  pixel_counts.reserve(most_vertices);
  for (uint32_t group = 0; group < slot_count; group += kGroupSize) {
    if (!AnyLane(Group::Load(&slots[group]))) continue;
    for (uint32_t slot = group; slot < group + kGroupSize; ++slot) {
      if (slots[slot] == 0) continue;
      const uint32_t cell = slot >> range_bits;
      pixel_counts.push_back(static_cast<float>(slots[slot]));
      slots[slot] = vertex_count();
      keys.push_back(GridKey(cell % across, cell / across, slot - (cell << range_bits)));
    }
  }
  size_t i = 0;
#if defined(__AVX2__)
  // Eight pixels' vertices looked up at once.
  for (; i + 8 <= pixels; i += 8) {
    __m256i* at = reinterpret_cast<__m256i*>(&pixel_vertex[i]);
    _mm256_storeu_si256(at, _mm256_i32gather_epi32(reinterpret_cast<const int*>(slots.data()),
                                                   _mm256_loadu_si256(at), 4));
  }
#endif
#pragma GCC unroll 4
  for (; i < pixels; ++i) pixel_vertex[i] = slots[pixel_vertex[i]];
}

}  // namespace zolvic
