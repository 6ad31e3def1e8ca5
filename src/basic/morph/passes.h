// What the portable and NEON back ends share: the tables, and the passes over a bordered copy.
#pragma once

#include "basic/mat/core/kernel_table.h"
#include "basic/morph/morph.h"

namespace zolvic {

// One pass. `bordered` is larger than `dst` by ksize - 1 on both axes.
using MorphPass = int(const ZolvicMat& bordered, const ZolvicMat& dst, int ksize, int shape,
                      ZolvicPoint anchor);

#define ZOLVIC_MORPH_ROW(size, shape, text)                         \
  {                                                                 \
    {size, shape}, kOnMats<Kernel<kOp, size, shape>::Run>,          \
        kOp == ZOLVIC_MORPH_DILATE ? "dilate " text : "erode " text \
  }

// The MorphPass of a back end, whose kernels are Kernel<op, size, shape>::Run.
template <template <ZolvicMorphOp, int, ZolvicMorphShape> class Kernel, ZolvicMorphOp kOp>
int RunMorphKernel(const ZolvicMat& bordered, const ZolvicMat& dst, int ksize, int shape,
                   ZolvicPoint anchor) {
  using Row = ZolvicKernelRow<2, int(const ZolvicMat&, const ZolvicMat&, ZolvicPoint)>;
  static constexpr Row kRows[] = {
      ZOLVIC_MORPH_ROW(3, ZOLVIC_RECT, "3x3 rect"),
      ZOLVIC_MORPH_ROW(3, ZOLVIC_ELLIPSE, "3x3 ellipse"),
      ZOLVIC_MORPH_ROW(3, ZOLVIC_CROSS, "3x3 cross"),
      ZOLVIC_MORPH_ROW(5, ZOLVIC_RECT, "5x5 rect"),
      ZOLVIC_MORPH_ROW(5, ZOLVIC_ELLIPSE, "5x5 ellipse"),
      ZOLVIC_MORPH_ROW(5, ZOLVIC_CROSS, "5x5 cross"),
      ZOLVIC_MORPH_ROW(7, ZOLVIC_RECT, "7x7 rect"),
      ZOLVIC_MORPH_ROW(7, ZOLVIC_ELLIPSE, "7x7 ellipse"),
      ZOLVIC_MORPH_ROW(7, ZOLVIC_CROSS, "7x7 cross"),
      ZOLVIC_MORPH_ROW(9, ZOLVIC_RECT, "9x9 rect"),
      ZOLVIC_MORPH_ROW(9, ZOLVIC_ELLIPSE, "9x9 ellipse"),
      ZOLVIC_MORPH_ROW(9, ZOLVIC_CROSS, "9x9 cross"),
  };
  return RunKernel(FindRow(kRows, {ksize, shape}), "get func fail", bordered, dst, anchor);
}

#undef ZOLVIC_MORPH_ROW

struct CpuMorphBackEnd {
  MorphPass* dilate;
  MorphPass* erode;
  int no_memory_status;
};

int RunMorphPasses(const CpuMorphBackEnd& back_end, const ZolvicMat& src, const ZolvicMat& dst,
                   const MorphParam& param);

}  // namespace zolvic
