// What the OpenCL filters add to the common front.
#pragma once

#include "basic/filter/front.h"
#include "basic/filter/opencl/work_sizes.h"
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

// One kernel of a pair from creation to release: `which` is 0 for the main kernel, 1 for the
// remainder.
using OneKernelRun = int(ClRun& run, const ZolvicClKernelDesc& desc, const ClKernelArgs& args,
                         const ZolvicMat& src, const ZolvicMat& dst, int x_rem_start, int which);

// What a family's one-kernel runs differ in.
struct PairGeometry {
  int rows;  // Of a main work item.
  int remainder_rows;
  ClLocalSizeFunc* main_local;
  ClLocalSizeFunc* remainder_local;
  const char* main_local_fail;  // Names the geometry: "SetKernelLocalWorkSize 8x4 fail".
};

// The main kernel's items write 8 columns of `rows` rows from the first; the remainder kernel's
// one column each from x_rem_start.
inline int PairKernelRun(ClRun& run, const ZolvicClKernelDesc& desc, const ClKernelArgs& args,
                         const ZolvicMat& src, const ZolvicMat& dst, int x_rem_start, int which,
                         const PairGeometry& geometry, CallSite site) {
  const auto sizes = [](int64_t x, int64_t y) {
    return ZolvicClWorkSize{2,
                            {static_cast<size_t>(std::max<int64_t>(x, 0)),
                             static_cast<size_t>(std::max<int64_t>(y, 0)), 0}};
  };
  if (which == 0) {
    const auto global = [&](ZolvicClEngine*, const ZolvicClKernel*, ZolvicClWorkSize* out) {
      *out = sizes((src.width() >> 3) - 1, DivideUp(dst.height(), geometry.rows));
      return ZOLVIC_OK;
    };
    return run.LaunchSized(desc,
                           {global, geometry.main_local, "SetKernelGlobalWorkSize 8x1 fail",
                            geometry.main_local_fail, site},
                           args);
  }
  if (which == 1) {
    const auto global = [&](ZolvicClEngine*, const ZolvicClKernel*, ZolvicClWorkSize* out) {
      *out = sizes(dst.width() - x_rem_start, DivideUp(dst.height(), geometry.remainder_rows));
      return ZOLVIC_OK;
    };
    return run.LaunchSized(desc,
                           {global, geometry.remainder_local, "SetKernelGlobalWorkSize rem fail",
                            "SetKernelLocalWorkSize rem fail", site},
                           args);
  }
  return Fail(ZOLVIC_ERR_UNKNOWN, "SetKernelGlobal/LocalWorkSize fail", site);
}

// How a runner reports the failure of each kernel; null reports nothing more.
struct PairTexts {
  const char* main;
  const char* remainder;
};

template <typename T>
ZolvicClKernelArg ArgOf(const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  return {sizeof(T), &value};
}

// Runs a pair: the main kernel, then the remainder kernel, on a source that has the
// destination's height and a border of the pair's radius. `extra` follows the steps.
template <typename... Extra>
int RunPair(const ZolvicClKernelDesc* main, const ZolvicClKernelDesc* remainder,
            const ZolvicMat* src_mat, const ZolvicMat* dst_mat, ClTuning tuning,
            OneKernelRun* kernel_run, PairTexts texts, CallSite site, const Extra&... extra) {
  if (!main || !remainder || !src_mat || !dst_mat) return FailNull(site);
  const ZolvicMat& src = *src_mat;
  const ZolvicMat& dst = *dst_mat;
  const int height = dst.height(), src_width = src.width(), dst_width = dst.width();
  const int src_step = src.pitch, dst_step = StepOf(dst);
  const int x_rem_start = (src.width() - 8) & ~7;
  const auto fail = [&](const char* text) {
    return text ? PassOn(ZOLVIC_ERR_UNKNOWN, text, site) : ZOLVIC_ERR_UNKNOWN;
  };

  ClRun run(tuning.tune, tuning.param);
  const cl_mem in = run.Read(src);
  const cl_mem out = run.Write(dst);
  ClKernelArgs args = {ArgOf(in),       ArgOf(src_step), ArgOf(out),      ArgOf(dst_step),
                       ArgOf(extra)..., ArgOf(height),   ArgOf(src_width)};
  if (kernel_run(run, *main, args, src, dst, x_rem_start, 0) != ZOLVIC_OK) {
    return fail(texts.main);
  }
  args.back() = ArgOf(dst_width);
  args.push_back(ArgOf(x_rem_start));
  if (kernel_run(run, *remainder, args, src, dst, x_rem_start, 1) != ZOLVIC_OK) {
    return fail(texts.remainder);
  }
  return run.Finish();
}

inline int CheckHasBorder(ZolvicBorderType border, CallSite site = {}) {
  return Require(border != ZolvicBorderType{}, "the boeder type is invalid", site);
}

}  // namespace zolvic
