#include "basic/morph/passes.h"

#include "basic/morph/element.h"

namespace zolvic {

// The portable back end reports its own steps; the NEON one says only that nothing ran.
int RunMorphPasses(const CpuMorphBackEnd& back_end, const ZolvicMat* src_mat, ZolvicMat* dst_mat,
                   ZolvicMorphOp op, int ksize, ZolvicMorphShape shape, ZolvicPoint anchor,
                   int iterations, ZolvicBorderType border_type) {
  if (!src_mat || !dst_mat) return FailNull(back_end.site);
  const ZolvicMat& src = *src_mat;
  ZolvicMat& dst = *dst_mat;
  ZOLVIC_TRY(CheckMorph(src, dst, ksize, anchor, back_end.site));
  const bool sized = ksize == 3 || ksize == 5 || ksize == 7 || ksize == 9;
  MatPtr bordered;
  if (sized && border_type != 0) {
    // The source's whole flag word: its layout, kind and kind of memory.
    bordered =
        CreateMat({src.width() + ksize - 1, src.height() + ksize - 1}, 1, src.elem_type, src.flag);
    if (!bordered) return back_end.copy_failed(back_end.site);
  }
  if (iterations < 1) return ZOLVIC_OK;

  const int border = ksize / 2;
  const float value = Neutral(op);
  const ZolvicBorderValue neutral = {{value, value, value, value}};
  const MorphPassRow* row = nullptr;
  int status = ZOLVIC_OK;
  for (int pass = 0; pass < iterations; ++pass) {
    const ZolvicMat& input = pass == 0 ? src : dst;
    if (!bordered || ZolvicMakeBorder(&input, bordered.get(), border, border, border, border,
                                      border_type, neutral.value[0], neutral.value[1],
                                      neutral.value[2], neutral.value[3]) != ZOLVIC_OK) {
      return back_end.border_failed(back_end.site);
    }
    // A later pass keeps the row of the one before.
    if (const auto* found = FindRow(*back_end.rows, {input.type(), input.layout(), op, 0}))
      row = found;
    if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail", back_end.site);
    if (!row->kernel) return FailNull(back_end.site);
    if (row->kernel(bordered.get(), &dst, ksize, shape, anchor) != ZOLVIC_OK) {
      status = PassOn(ZOLVIC_ERR_UNKNOWN, row->name, back_end.site);
    }
  }
  return status;
}

}  // namespace zolvic
