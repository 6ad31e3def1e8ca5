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

// The row step in elements.
inline int StepOf(const ZolvicMat& mat) { return mat.pitch / ElemBytes(mat.elem_type); }

// The two kernels of pair.cl.
struct KernelPair {
  ZolvicClKernelDesc main;
  ZolvicClKernelDesc remainder;
  int radius;
  int rows;  // Of a work item.
  int remainder_rows;
};

// The pair of `main` and its remainder kernel, which names the same program and carries the same
// text; only one of the two is timed.
template <size_t kRemainder>
KernelPair PairOf(const ZolvicClKernelDesc& main, const char (&remainder)[kRemainder], int radius,
                  int rows, int remainder_rows) {
  return {main,
          {main.program, main.source, remainder, main.build_mode, !main.profiling},
          radius,
          rows,
          remainder_rows};
}

// The program builds with the pair's geometry and `defines`, each a line "#define NAME value\n",
// in front of its text.
#define ZOLVIC_KERNEL_PAIR(program, source, main, remainder, time_main, radius, rows,            \
                           remainder_rows, defines)                                              \
  PairOf({program, ClVariant(ZOLVIC_PAIR_DEFINES(radius, rows, remainder_rows) defines, source), \
          main, ZOLVIC_CL_BUILD_CACHED, time_main},                                              \
         remainder, radius, rows, remainder_rows)
#define ZOLVIC_PAIR_DEFINES(radius, rows, remainder_rows) \
  "#define RADIUS " #radius "\n#define ROWS " #rows "\n#define REMAINDER_ROWS " #remainder_rows "\n"

// The narrowest image whose bordered copy gives the main kernel a work item.
constexpr ZolvicSize LeastBorderedSize(int ksize) { return {16 - 2 * RadiusOf(ksize), 1}; }

// One kernel of a pair from creation to release: `which` is 0 for the main kernel, 1 for the
// remainder.
using OneKernelRun = int(ClRun& run, const ZolvicClKernelDesc& desc, const ClKernelArgs& args,
                         const ZolvicMat& src, const ZolvicMat& dst, int x_rem_start, int which);

// A family's one-kernel run of its own signature, (engine, row, arguments, src, dst, x_rem_start,
// which, tune, tuning record), as the pair's flow calls it, with the pair's tuning.
template <typename TuneParam,
          int (*kRun)(ZolvicClEngine* engine, const ZolvicClKernelDesc* desc,
                      const ClKernelArgs* args, const ZolvicMat* src, const ZolvicMat* dst,
                      int x_rem_start, int which, int tune, TuneParam* tune_param)>
int InPair(ClRun& pair, const ZolvicClKernelDesc& desc, const ClKernelArgs& args,
           const ZolvicMat& src, const ZolvicMat& dst, int x_rem_start, int which) {
  return kRun(ZolvicGetClEngine(), &desc, &args, &src, &dst, x_rem_start, which, pair.tune(),
              static_cast<TuneParam*>(pair.tune_param()));
}

using MainGlobalSizeFunc = int(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                               const ZolvicMat* src, const ZolvicMat* dst, ZolvicClWorkSize* out);
using RemainderGlobalSizeFunc = int(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                                    const ZolvicMat* dst, ZolvicClWorkSize* out, int x_rem_start);

// What a family's one-kernel runs differ in. Without a global-size function the run computes the
// size itself: (W_src >> 3) - 1 items across and the rows in groups of `rows` for the main kernel,
// W_dst - x_rem_start across and groups of `remainder_rows` for the remainder.
struct PairGeometry {
  int rows;  // Of a main work item.
  int remainder_rows;
  ClLocalSizeFunc* main_local;
  ClLocalSizeFunc* remainder_local;
  const char* main_local_fail;  // Names the geometry: "SetKernelLocalWorkSize 8x4 fail".
  MainGlobalSizeFunc* main_global = nullptr;
  RemainderGlobalSizeFunc* remainder_global = nullptr;
  const char* main_global_fail = "SetKernelGlobalWorkSize 8x1 fail";
  bool init_kernel_begins = true;  // As in ClRunTexts.
};

inline ZolvicClWorkSize WorkSize(int64_t x, int64_t y) {
  return {2,
          {static_cast<size_t>(std::max<int64_t>(x, 0)),
           static_cast<size_t>(std::max<int64_t>(y, 0)), 0}};
}

// One kernel, its steps reported under `site`, the one-kernel run's name. The caller reports as
// its own again afterwards.
inline int PairKernelRun(ClRun& run, const ZolvicClKernelDesc& desc, const ClKernelArgs& args,
                         const ZolvicMat& src, const ZolvicMat& dst, int x_rem_start, int which,
                         const PairGeometry& geometry, CallSite site) {
  ClRunTexts texts{site};
  texts.init_kernel_begins = geometry.init_kernel_begins;
  run.ReportAs(texts);
  if (which == 0) {
    const auto global = [&](ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                            ZolvicClWorkSize* out) -> int {
      if (geometry.main_global) return geometry.main_global(engine, kernel, &src, &dst, out);
      *out = WorkSize((src.width() >> 3) - 1, DivideUp(dst.height(), geometry.rows));
      return ZOLVIC_OK;
    };
    return run.LaunchSized(
        desc,
        {global, geometry.main_local, geometry.main_global_fail, geometry.main_local_fail, site},
        args);
  }
  if (which == 1) {
    const auto global = [&](ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                            ZolvicClWorkSize* out) -> int {
      if (geometry.remainder_global) {
        return geometry.remainder_global(engine, kernel, &dst, out, x_rem_start);
      }
      *out = WorkSize(dst.width() - x_rem_start, DivideUp(dst.height(), geometry.remainder_rows));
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

// The empty copy back of a buffer that the GPU writes in place.
inline int CopyBack(cl_mem buffer, CallSite site = {}) {
  ZolvicClMem mem{};
  mem.buffer = buffer;
  if (ZolvicCopyClBuffer2HostMat(ZolvicGetClEngine(), &mem, 1) == ZOLVIC_OK) return ZOLVIC_OK;
  return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicCopyClBuffer2HostMat fail", site);
}

// Runs a pair: the main kernel, then the remainder kernel, on a source that has the
// destination's height. `extra` follows the steps; the remainder starts at (W_src - `back`) & ~7.
// The destination's step is its pitch shifted right by `dst_shift`, or without one its pitch in
// elements.
inline int RunPair(const ZolvicClKernelDesc* main, const ZolvicClKernelDesc* remainder,
                   const ZolvicMat* src_mat, const ZolvicMat* dst_mat, ClTuning tuning,
                   OneKernelRun* kernel_run, PairTexts texts, CallSite site,
                   const ClKernelArgs& extra = {}, int back = 8, int dst_shift = -1) {
  if (!main || !remainder || !src_mat || !dst_mat) return FailNull(site);
  const ZolvicMat& src = *src_mat;
  const ZolvicMat& dst = *dst_mat;
  const int height = dst.height(), src_width = src.width(), dst_width = dst.width();
  const int src_step = src.pitch, dst_step = dst_shift < 0 ? StepOf(dst) : dst.pitch >> dst_shift;
  const int x_rem_start = (src.width() - back) & ~7;
  const auto fail = [&](const char* text) {
    return text ? PassOn(ZOLVIC_ERR_UNKNOWN, text, site) : ZOLVIC_ERR_UNKNOWN;
  };

  const ClRunTexts own{site};
  ClRun run(tuning.tune, tuning.param);
  run.ReportAs(own);
  // Both are wrapped before either is handed to the GPU, the source first.
  const cl_mem in = run.Wrap(src, CL_MEM_READ_ONLY);
  const cl_mem out = run.Wrap(dst, CL_MEM_WRITE_ONLY);
  run.HandOverAgain(src);
  run.HandOverAgain(dst);
  if (run.status() != ZOLVIC_OK) return ZOLVIC_ERR_UNKNOWN;
  ClKernelArgs args = {ArgOf(in), ArgOf(src_step), ArgOf(out), ArgOf(dst_step)};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(ArgOf(height));
  args.push_back(ArgOf(src_width));
  const auto run_kernel = [&](const ZolvicClKernelDesc& desc, int which) {
    const int status = kernel_run(run, desc, args, src, dst, x_rem_start, which);
    run.ReportAs(own);
    return status;
  };
  if (run_kernel(*main, 0) != ZOLVIC_OK) return fail(texts.main);
  args.back() = ArgOf(dst_width);
  args.push_back(ArgOf(x_rem_start));
  if (run_kernel(*remainder, 1) != ZOLVIC_OK) return fail(texts.remainder);
  ZOLVIC_TRY(CopyBack(out, site));
  return run.Finish();
}

// A row function as a table's kernel: on the matrices that the entry hands over.
template <auto kRow>
int RowOnMats(const ZolvicMat& src, const ZolvicMat& dst, ClTuning tuning) {
  return kRow(&src, &dst, tuning.tune, tuning.param);
}

// What every row function of a pair checks before its runner.
inline int CheckRowOperands(const ZolvicMat* src, const ZolvicMat* dst, CallSite site = {}) {
  if (!src || !dst) return FailNull(site);
  return CheckImageKind({src, dst}, site);
}

// A failed runner, as a row function reports it.
inline int RowResult(int runner_status, CallSite site = {}) {
  return runner_status == ZOLVIC_OK ? ZOLVIC_OK
                                    : PassOn(ZOLVIC_ERR_UNKNOWN, "kernels run error", site);
}

// A source that has a row must have its one channel, which is all that the kernels read.
template <typename Row>
int CheckRowChannels(const Row* row, const ZolvicMat& src, CallSite site = {}) {
  return row ? Require(src.channels() == 1, "not support channel", site) : ZOLVIC_OK;
}

inline int CheckHasBorder(ZolvicBorderType border, CallSite site = {}) {
  return Require(border != ZolvicBorderType{}, "the boeder type is invalid", site);
}

}  // namespace zolvic
