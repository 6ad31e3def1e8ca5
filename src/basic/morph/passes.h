// What the portable and NEON back ends share: the tables, and the passes over a bordered copy.
#pragma once

#include "basic/mat/core/kernel_table.h"
#include "basic/morph/morph.h"

namespace zolvic {

// One pass. `bordered` is larger than `dst` by ksize - 1 on both axes.
using MorphPass = int(const ZolvicMat* bordered, ZolvicMat* dst, int ksize, int shape,
                      ZolvicPoint anchor);

// A kernel of one size and shape; `bordered` as for a MorphPass.
using MorphKernel = int(const ZolvicMat& bordered, const ZolvicMat& dst, ZolvicPoint anchor);
using MorphRow = ZolvicKernelRow<2, MorphKernel>;

// A second-level dispatcher: the row for (ksize, shape), reported under `site`'s name.
template <size_t kRowCount>
int RunMorphRow(const MorphRow (&rows)[kRowCount], const ZolvicMat* bordered, ZolvicMat* dst,
                int ksize, int shape, ZolvicPoint anchor, CallSite site) {
  if (!bordered || !dst) return FailNull(site);
  const MorphRow* row = FindRow(rows, {ksize, shape});
  if (row && !row->kernel) return FailNull(site);
  return RunKernel(row, {"get func fail", site}, *bordered, *dst, anchor);
}

// A back end's first-level table: keyed by element type, layout, op and a fourth key that is
// always 0.
using MorphPassRow = ZolvicKernelRow4<MorphPass>;

// What differs between the two CPU back ends: their first-level tables and how they report a
// bordered copy that cannot be made or filled.
struct CpuMorphBackEnd {
  const MorphPassRow (*rows)[2];
  int (*copy_failed)(CallSite site);
  int (*border_failed)(CallSite site);
  CallSite site;
};

// Checks for missing operands first, under the back end's name.
int RunMorphPasses(const CpuMorphBackEnd& back_end, const ZolvicMat* src, ZolvicMat* dst,
                   ZolvicMorphOp op, int ksize, ZolvicMorphShape shape, ZolvicPoint anchor,
                   int iterations, ZolvicBorderType border_type);

}  // namespace zolvic
