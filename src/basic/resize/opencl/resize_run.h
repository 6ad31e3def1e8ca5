// What the OpenCL resizes share on the host: the buffers, the scales and the run of one kernel.
#pragma once

#include <algorithm>
#include <cmath>

#include "basic/runtime/opencl/cl_run.h"

namespace zolvic {

// A resize of one plane, in the units that its kernel counts in.
struct ClScaling {
  float scale_x() const { return static_cast<float>(from.w) / to.w; }
  float scale_y() const { return static_cast<float>(from.h) / to.h; }

  // The first column and row that take the last of the source.
  int max_x() const { return Limit(from.w, to.w, scale_x()); }
  int max_y() const { return Limit(from.h, to.h, scale_y()); }

  // For a kernel that writes `group` columns in each work item, and the rest in one more.
  ZolvicSize grid(int group) const { return {group == 1 ? to.w : to.w / group + 1, to.h}; }
  int leftover(int group) const { return to.w % group; }
  int last_whole(int group) const { return to.w / group - 1; }

  static int Limit(int from, int to, float scale) {
    return std::min(to, static_cast<int>(std::ceil((from - 1) / scale)));
  }

  ZolvicSize from;
  ZolvicSize to;
  int src_pitch;
  int dst_pitch;
};

// Pitches in elements.
inline ClScaling ScalingOf(const ZolvicMat& src, const ZolvicMat& dst) {
  return {src.size(), dst.size(), src.pitch / ZolvicGetMatElemBytes(&src),
          dst.pitch / ZolvicGetMatElemBytes(&dst)};
}

// Writes the matrix's width by its height, or -4 for a null pointer.
int ResizeClGetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* mat,
                   ZolvicClWorkSize* out);

// The local sizes of the rows, each fixed from the kernel's work-group limit m unless the caller
// passes one: (m / 2, 2), or (m, 1) for the fourfold enlargement and the 4:2:0 bilinear kernels,
// or (32, m / 32) for the normalising kernel.
using ResizeClLws = int(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                        uint32_t tune, const void* tune_param);
ResizeClLws ResizeBnGetLws, ResizeBnUp2GetLws, ResizeBnUp4GetLws, ResizeBnDn2GetLws,
    ResizeBnDn4GetLws, ResizeNnGetLws, ResizeNormNnGetLws, ResizeBnYGetLws, ResizeBnUVGetLws,
    ResizeNnYGetLws, ResizeNnUVGetLws;

// Where a launch takes its global size: `size`, or the row's global-size function on `mat`.
struct ClGlobal {
  ZolvicSize size;
  const ZolvicMat* mat = nullptr;
};

// One row function's buffers and the runs of its kernels. Each step reports under the name of the
// function that takes it: the buffers under the row function's, a launch under its runner's.
class ResizeRun {
 public:
  ResizeRun(int tune, void* tune_param, CallSite site = {})
      : tune_(tune), tune_param_(tune_param), run_(tune, tune_param), share_texts_{site} {
    run_.ReportAs(share_texts_);
  }

  // Wraps both matrices, and hands those in shared virtual memory to the GPU.
  int Share(const ZolvicMat& src, const ZolvicMat& dst) {
    run_.ReportAs(share_texts_);
    src_ = &src;
    dst_ = &dst;
    in_ = run_.ReadWrite(src);
    out_ = run_.ReadWrite(dst);
    return in_ && out_ ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN;
  }

  // Hands the matrices of Share to the GPU again after GiveBack, under the row function's name.
  int ShareAgain() {
    run_.ReportAs(share_texts_);
    run_.HandOverAgain(*src_);
    run_.HandOverAgain(*dst_);
    return run_.status() == ZOLVIC_OK ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN;
  }

  // Gives the matrices back to the host and keeps the buffers, reporting under `site`; then the
  // times as Finish reads them.
  int GiveBack(const char* map_fail, CallSite site = {}) {
    run_texts_ = {site};
    run_.ReportAs(run_texts_);
    ZOLVIC_TRY(run_.GiveBack(map_fail));
    return run_.TakeTimes();
  }

  // Runs the kernel of `row` on the two buffers and `args`, and waits for it.
  template <typename... Args>
  int Launch(const ZolvicClKernelDescKeyed& row, ClGlobal global, CallSite site,
             const Args&... args) {
    ZolvicClEngine* engine = ZolvicGetClEngine();
    if (!engine) return FailNull(site);
    ZOLVIC_TRY(CheckTuneMode(row.desc, tune_, site));
    run_texts_ = {site,
                  "ZolvicInitClKernel fail",
                  "ZolvicSetClKernelArg fail",
                  "ZolvicWaitClEvent fail",
                  "ZolvicUpdateTuneParam fail",
                  /*report_kernel=*/false,
                  /*print_times=*/0,
                  /*times_last=*/true};
    run_.ReportAs(run_texts_);
    const auto sizes = [&](const ZolvicClKernel& kernel, ZolvicClWorkSize& items,
                           ZolvicClWorkSize& group) {
      if (global.mat) {
        ZOLVIC_TRY(CheckStep(row.get_gws(engine, &kernel, global.mat, &items),
                             "SetKernelWorkSize fail", site));
      } else {
        items = {2, {static_cast<size_t>(global.size.w), static_cast<size_t>(global.size.h)}};
      }
      if (items.size[0] == 0 || items.size[1] == 0) return static_cast<int>(ZOLVIC_OK);
      return CheckStep(row.get_lws(engine, &kernel, &group, tune_, tune_param_),
                       "SetKernelWorkSize fail", site);
    };
    ZOLVIC_TRY(run_.LaunchSized(row.desc, sizes, in_, out_, args...));
    // The memory is shared with the GPU: nothing comes back but the hand-over.
    ZolvicClMem written{};
    written.buffer = out_;
    return ZolvicCopyClBuffer2HostMat(engine, &written, 1);
  }

  // Gives the matrices back to the host and releases the buffers, reporting under `site`; then
  // the times of the last launch are read and the tuning updated.
  int Finish(const char* map_fail, CallSite site = {}) {
    run_texts_ = {site};
    run_.ReportAs(run_texts_);
    ZOLVIC_TRY(run_.Finish(map_fail));
    return run_.TakeTimes();
  }

 private:
  int tune_;
  void* tune_param_;
  ClRun run_;
  ClRunTexts share_texts_;
  ClRunTexts run_texts_;
  const ZolvicMat* src_ = nullptr;
  const ZolvicMat* dst_ = nullptr;
  cl_mem in_ = nullptr;
  cl_mem out_ = nullptr;
};

}  // namespace zolvic
