// What the OpenCL filters add to the common front.
#pragma once

#include "basic/filter/front.h"
#include "basic/runtime/opencl/cl_run.h"

namespace zolvic {

struct ClTuning {
  int tune;
  void* param;
};

inline constexpr ZolvicSize kWideGroup = {512, kFillGroup};

// The row step in elements.
inline int StepOf(const ZolvicMat& mat) { return mat.pitch / ElemBytes(mat.elem_type); }

// RunFilter, but -5 for an image below `least` and for one that the GPU would read while it
// overwrites it.
template <typename Row, typename... Args>
int RunClFilter(FilterCall call, ZolvicSize least, const Row* row, Args... args) {
  if (row) {
    ZOLVIC_TRY(Require(call.src.width() >= least.w && call.src.height() >= least.h, "bad mat param",
                       call.site));
    ZOLVIC_TRY(
        Require(call.radius > 0 || !Overlap(call.src, call.dst), "bad mat param", call.site));
  }
  call.on_device = true;
  return RunFilter(call, row, args...);
}

// The two kernels of pair.cl.
struct KernelPair {
  ZolvicClKernelDesc main;
  ZolvicClKernelDesc remainder;
  int radius;
  int rows;  // Of a work item.
  int remainder_rows;
};

// Only one of the two is timed. `options` begins with a blank.
#define ZOLVIC_KERNEL_PAIR(program, source, main, remainder, time_main, radius, rows, \
                           remainder_rows, options)                                   \
  KernelPair {                                                                        \
    {program, source, main, time_main,                                                \
     ZOLVIC_PAIR_OPTIONS(main, remainder, radius, rows, remainder_rows) options},     \
        {program, source, remainder, !(time_main),                                    \
         ZOLVIC_PAIR_OPTIONS(main, remainder, radius, rows, remainder_rows) options}, \
        radius, rows, remainder_rows                                                  \
  }
#define ZOLVIC_PAIR_OPTIONS(main, remainder, radius, rows, remainder_rows)       \
  "-DMAIN=" main " -DREMAINDER=" remainder " -DRADIUS=" #radius " -DROWS=" #rows \
  " -DREMAINDER_ROWS=" #remainder_rows

// The narrowest image whose bordered copy gives the main kernel a work item.
constexpr ZolvicSize LeastBorderedSize(int ksize) { return {16 - 2 * RadiusOf(ksize), 1}; }

// Writes a result for every window that lies inside `src`.
template <typename... Extra>
int RunPair(const KernelPair& pair, const ZolvicMat& src, const ZolvicMat& dst, ClTuning tuning,
            const Extra&... extra) {
  const int width = src.width() - 2 * pair.radius;
  const int height = src.height() - 2 * pair.radius;
  const int x_rem_start = (src.width() - std::max(2 * pair.radius, 8)) & ~7;

  ClRun run(tuning.tune, tuning.param);
  cl_mem in = run.Read(src);
  cl_mem out = run.Write(dst);
  run.Launch(pair.main, {x_rem_start / 8, DivideUp(height, pair.rows)}, kWideGroup, in, src.pitch,
             out, StepOf(dst), extra..., height, src.width());
  run.Launch(pair.remainder, {width - x_rem_start, DivideUp(height, pair.remainder_rows)},
             {8, kFillGroup}, in, src.pitch, out, StepOf(dst), extra..., height, width,
             x_rem_start);
  return CheckStep(run.Finish(), "kernels run error");
}

inline int CheckHasBorder(ZolvicBorderType border, CallSite site = {}) {
  return Require(border != ZolvicBorderType{}, "the boeder type is invalid", site);
}

}  // namespace zolvic
