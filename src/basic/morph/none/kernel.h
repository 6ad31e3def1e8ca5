#pragma once

#include "basic/morph/element.h"

namespace zolvic {

template <ZolvicMorphOp kOp, int kSize, ZolvicMorphShape kShape>
class PortableMorph {
 public:
  // The elements that keep partial extrema in temporaries of their own, each a matrix with the
  // bordered copy's element type and flag word: the column extrema of a rectangle of 5 to 9, the
  // row runs of the 7x7 and 9x9 ellipses (two for the 9x9), and the 9x9 cross's partial extrema.
  static constexpr size_t kTemporaries = kShape == ZOLVIC_ELLIPSE && kSize == 9 ? 2
                                         : (kShape == ZOLVIC_RECT && kSize >= 5) ||
                                                 (kShape == ZOLVIC_ELLIPSE && kSize == 7) ||
                                                 (kShape == ZOLVIC_CROSS && kSize == 9)
                                             ? 1
                                             : 0;

  // 0, or -4 when a temporary cannot be made, which is reported under `site`'s name.
  static int Run(const ZolvicMat& bordered, const ZolvicMat& dst, ZolvicPoint anchor,
                 CallSite site) {
    std::array<MatPtr, kTemporaries> temporaries;
    for (MatPtr& temporary : temporaries) {
      temporary = CreateMat(TemporarySize(bordered, dst), 1, bordered.elem_type, bordered.flag);
      if (!temporary) {
        Fail(ZOLVIC_ERR_NO_MEM, "ZolvicCreateMat fail...\n", site);
        return ZOLVIC_ERR_NULL_PTR;
      }
    }
    const PlaneView<const uint8_t> source = PlaneOf<const uint8_t>(bordered);
    const PlaneView<uint8_t> out = PlaneOf<uint8_t>(dst);
    if (out.width < 1 || out.height < 1) return ZOLVIC_OK;
    FillPlane(out, Neutral(kOp));
    size_t box_index = 0;
    for (const ZolvicSize box : ElementBoxes<kSize, kShape>()) {
      const PlaneView<const uint8_t> swept = SweptBy<kSize, kShape>(box, anchor, source);
      if constexpr (kTemporaries > 0) {
        FoldBoxThrough(swept, box, PlaneOf<uint8_t>(*temporaries[box_index++ % kTemporaries]), out);
      } else {
        FoldBox(swept, box, out);
      }
    }
    return ZOLVIC_OK;
  }

  // The same extrema with no temporary, for the NEON back end's narrow images.
  static void WithoutTemporaries(PlaneView<const uint8_t> bordered, PlaneView<uint8_t> dst,
                                 ZolvicPoint anchor) {
    FillPlane(dst, Neutral(kOp));
    for (const ZolvicSize box : ElementBoxes<kSize, kShape>()) {
      FoldBox(SweptBy<kSize, kShape>(box, anchor, bordered), box, dst);
    }
  }

 private:
  static void Fold(const uint8_t* from, int length, uint8_t* into) {
    for (int i = 0; i < length; ++i) into[i] = Extremum<kOp>(into[i], from[i]);
  }

  // A rectangle's temporary has a row of column extrema for each output row; the ellipses' have
  // the bordered copy's shape, and the cross's the destination's. None has a side below 1.
  static ZolvicSize TemporarySize(const ZolvicMat& bordered, const ZolvicMat& dst) {
    const ZolvicSize size = kShape == ZOLVIC_RECT ? ZolvicSize{bordered.width(), dst.height()}
                            : kShape == ZOLVIC_ELLIPSE
                                ? ZolvicSize{bordered.width(), bordered.height()}
                                : ZolvicSize{dst.width(), dst.height()};
    return {std::max(size.w, 1), std::max(size.h, 1)};
  }

  // Row y of `store` takes the extrema down the box's columns for output row y, and the row's
  // extrema across the box then fold into dst. A box of one row folds straight from its row.
  static void FoldBoxThrough(PlaneView<const uint8_t> src, ZolvicSize box, PlaneView<uint8_t> store,
                             PlaneView<uint8_t> dst) {
    for (int y = 0; y < dst.height; ++y) {
      const int length = dst.width + box.w - 1;
      const uint8_t* columns = src.row(y);
      if (box.h > 1) {
        uint8_t* const row = store.row(y);
        std::copy_n(src.row(y), length, row);
        for (int i = 1; i < box.h; ++i) Fold(src.row(y + i), length, row);
        columns = row;
      }
      for (int j = 0; j < box.w; ++j) Fold(columns + j, dst.width, dst.row(y));
    }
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
