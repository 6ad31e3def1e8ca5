#include <optional>
#include <vector>

#include "basic/features2d/tomasi.h"
#include "basic/utils/memory.h"

namespace zolvic {
namespace {

// The inner local maxima of `measure` into `list`, strongest first, and their number. Each entry
// points to its element of `measure`.
size_t RankLocalMaxima(PlaneView<const float> measure, PlaneView<const float> dilated,
                       const float** list) {
  size_t count = 0;
  for (int y = 1; y < measure.height - 1; ++y) {
    const float* values = measure.row(y);
    const float* maxima = dilated.row(y);
    for (int x = 1; x < measure.width - 1; ++x) {
      if (values[x] == maxima[x] && values[x] != 0) list[count++] = &values[x];
    }
  }
  std::stable_sort(list, list + count, [](const float* a, const float* b) { return *a > *b; });
  return count;
}

// Of an element of `measure`, from its byte offset.
ZolvicPoint PositionOf(PlaneView<const float> measure, const float* element) {
  const auto offset =
      reinterpret_cast<const char*>(element) - reinterpret_cast<const char*>(measure.data);
  return {static_cast<int>(offset % measure.pitch / sizeof(float)),
          static_cast<int>(offset / measure.pitch)};
}

// The accepted points, in cells so large that only the nine around a point can hold a near one.
class SpacingGrid {
 public:
  // Cells wider than the image hold the same points as the image's width would: all of them. No
  // wider cell is taken, so that the count of cells cannot overflow.
  SpacingGrid(ZolvicSize image, float min_distance)
      : cell_(
            RoundEven<int>(std::min(min_distance, static_cast<float>(std::max(image.w, image.h))))),
        columns_(DivideUp(image.w, cell_)),
        rows_(DivideUp(image.h, cell_)),
        min_distance_squared_(min_distance * min_distance),
        cells_(static_cast<size_t>(columns_) * rows_) {}

  // Adds the point unless it is too near an earlier one.
  bool Admit(ZolvicPoint point) {
    const int column = point.x / cell_, row = point.y / cell_;
    const Position at = {static_cast<float>(point.x), static_cast<float>(point.y)};
    for (int y = std::max(row - 1, 0); y <= std::min(row + 1, rows_ - 1); ++y) {
      for (int x = std::max(column - 1, 0); x <= std::min(column + 1, columns_ - 1); ++x) {
        if (HasNear(cells_[static_cast<size_t>(y) * columns_ + x], at)) return false;
      }
    }
    cells_[static_cast<size_t>(row) * columns_ + column].push_back(at);
    return true;
  }

 private:
  struct Position {
    float x;
    float y;
  };

  bool HasNear(const std::vector<Position>& cell, Position at) const {
    for (const Position& p : cell) {
      const float dx = at.x - p.x, dy = at.y - p.y;
      if (std::fma(dy, dy, dx * dx) < min_distance_squared_) return true;
    }
    return false;
  }

  int cell_;
  int columns_;
  int rows_;
  float min_distance_squared_;
  std::vector<std::vector<Position>> cells_;  // Row by row.
};

}  // namespace

int SelectCorners(PlaneView<const float> measure, PlaneView<const float> dilated,
                  const CornerParam& param, ZolvicKeyPointArray*& out, CallSite site) {
  const size_t room = static_cast<size_t>(measure.width) * measure.height + 1;
  const Block<const float*[]> list(
      static_cast<const float**>(ZolvicAllocate(room * sizeof(const float*), site)));
  if (!list) return ZOLVIC_ERR_NULL_PTR;  // The memory manager has said why.
  const size_t count = RankLocalMaxima(measure, dilated, list.get());

  std::optional<SpacingGrid> grid;
  if (param.min_distance >= 1) grid.emplace(measure.size(), param.min_distance);
  int delivered = 0;
  for (size_t i = 0; i < count; ++i) {
    const ZolvicPoint at = PositionOf(measure, list[i]);
    if (grid && !grid->Admit(at)) continue;
    if (!MakeRoomForKeyPoints(out, 1)) {
      return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicAllocate fail...\n", site);
    }
    ZolvicKeyPoint& point = out->points[out->count++];
    point.x = static_cast<float>(at.x);
    point.y = static_cast<float>(at.y);
    if (++delivered == param.max_corners) break;
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
