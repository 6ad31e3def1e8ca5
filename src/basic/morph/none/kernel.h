#pragma once

#include "basic/morph/element.h"

namespace zolvic {

template <ZolvicMorphOp kOp, int kSize, ZolvicMorphShape kShape>
class PortableMorph {
 public:
  static void Run(PlaneView<const uint8_t> bordered, PlaneView<uint8_t> dst, ZolvicPoint anchor) {
    FillPlane(dst, Neutral(kOp));
    for (const ZolvicSize box : ElementBoxes<kSize, kShape>()) {
      FoldBox(SweptBy<kSize, kShape>(box, anchor, bordered), box, dst);
    }
  }

 private:
  static void Fold(const uint8_t* from, int length, uint8_t* into) {
    for (int i = 0; i < length; ++i) into[i] = Extremum<kOp>(into[i], from[i]);
  }

  // Rows go in pieces so that the columns' extrema fit the stack.
  static void FoldBox(PlaneView<const uint8_t> src, ZolvicSize box, PlaneView<uint8_t> dst) {
    constexpr int kPiece = 512;
    uint8_t columns[kPiece + kSize - 1];
    for (int y = 0; y < dst.height; ++y) {
      for (int x = 0; x < dst.width; x += kPiece) {
        const int length = std::min(kPiece, dst.width - x);
        std::copy_n(src.row(y) + x, length + box.w - 1, columns);
        for (int i = 1; i < box.h; ++i) Fold(src.row(y + i) + x, length + box.w - 1, columns);
        for (int j = 0; j < box.w; ++j) Fold(columns + j, length, dst.row(y) + x);
      }
    }
  }
};

}  // namespace zolvic
