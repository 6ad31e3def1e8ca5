// Structuring elements as unions of boxes. The extremum over a box is separable: first down its
// columns, then along the row.
#pragma once

#include <algorithm>
#include <array>

#include "basic/morph/morph.h"

namespace zolvic {

template <int kSize, ZolvicMorphShape kShape>
constexpr auto ElementBoxes() {
  constexpr ZolvicSize kUpright = {1, kSize};
  if constexpr (kShape == ZOLVIC_RECT) {
    return std::array{ZolvicSize{kSize, kSize}};
  } else if constexpr (kShape == ZOLVIC_CROSS || kSize == 3) {
    return std::array{ZolvicSize{kSize, 1}, kUpright};
  } else if constexpr (kSize == 5) {
    return std::array{ZolvicSize{kSize, 3}, kUpright};
  } else {
    return std::array{ZolvicSize{kSize, 3}, ZolvicSize{kSize - 2, kSize - 2}, kUpright};
  }
}

// The part of the bordered source that a box sweeps. Boxes are centred in the window, but for the
// arms of an anchored cross.
template <int kSize, ZolvicMorphShape kShape>
PlaneView<const uint8_t> SweptBy(ZolvicSize box, ZolvicPoint anchor,
                                 PlaneView<const uint8_t> bordered) {
  const auto offset = [](int extent, int arm) {
    return kShape == ZOLVIC_CROSS && extent == 1 && arm != -1 ? arm : (kSize - extent) / 2;
  };
  return bordered.window(offset(box.w, anchor.x), offset(box.h, anchor.y),
                         bordered.width - kSize + box.w, bordered.height - kSize + box.h);
}

template <ZolvicMorphOp kOp>
constexpr uint8_t Extremum(uint8_t a, uint8_t b) {
  return kOp == ZOLVIC_MORPH_DILATE ? std::max(a, b) : std::min(a, b);
}

// The value that never wins.
constexpr uint8_t Neutral(ZolvicMorphOp op) { return op == ZOLVIC_MORPH_DILATE ? 0 : 255; }

}  // namespace zolvic
