// A sparse grid over position, grey level and the person mask. Making one may throw.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "basic/utils/plane_view.h"
#include "preview/helpers/pixels.h"

namespace zolvic {

// A vertex's key holds, from the lowest bit up: the mask bit, the grey bin, the cell across and
// the cell down. These are the fields' first bits.
inline constexpr int kKeyShifts[] = {0, 1, 8, 15};
inline constexpr int kMaxCellsAcross = 1 << (kKeyShifts[3] - kKeyShifts[2]);

constexpr uint32_t GridKey(uint32_t cell_x, uint32_t cell_y, uint32_t range) {
  return (cell_y << kKeyShifts[3]) + (cell_x << kKeyShifts[2]) + range;
}

// The key `steps` further along a dimension.
constexpr uint32_t ShiftedKey(uint32_t key, int dimension, uint32_t steps) {
  return key + (steps << kKeyShifts[dimension]);
}

// Of a positive length. Shifts count modulo 32.
constexpr int CellCount(int length, int shift) { return ((length - 1) >> (shift & 31)) + 1; }

// One value of each pixel, row by row, in an engine image one wide and a pixel high, whose rows
// lie back to back. Throws std::bad_alloc when the image cannot be made, which has reported that.
template <typename T>
class PixelColumn {
 public:
  explicit PixelColumn(size_t pixels) : img_({1, static_cast<int>(pixels)}) {
    if (!img_) throw std::bad_alloc();
  }

  T* data() const { return img_.plane().row(0); }
  ZolvicImg* img() { return img_.get(); }

 private:
  EngineImg<T> img_;
};

struct BilateralGrid {
  // `bin_shift` is 1 to 8, and the guide at most kMaxCellsAcross cells wide.
  BilateralGrid(PlaneView<const uint8_t> guide, PlaneView<const uint8_t> mask, int shift_x,
                int shift_y, int bin_shift);

  int vertex_count() const { return static_cast<int>(keys.size()); }
  PlaneView<const uint32_t> vertices() const {
    return TightPlane(pixel_vertex.get(), size.w, size.h);
  }

  ZolvicSize size;
  // Of each pixel, from the first pass: its cell's index, the cell's place across and down, and
  // its range byte. The later passes read them.
  PixelColumn<uint32_t> cells;
  PixelColumn<uint16_t> cells_across;
  PixelColumn<uint16_t> cells_down;
  PixelColumn<uint8_t> ranges;
  std::unique_ptr<uint32_t[]> pixel_vertex;  // Of each pixel, row by row.
  std::vector<uint32_t> keys;                // Of each vertex, ascending.
  std::vector<int32_t> pixel_counts;         // Of each vertex.
};

}  // namespace zolvic
