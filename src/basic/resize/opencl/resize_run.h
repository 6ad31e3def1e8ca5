// What the OpenCL resizes share on the host: the buffers, the scales and the run of one kernel.
#pragma once

#include <algorithm>
#include <cmath>

#include "basic/runtime/opencl/cl_run.h"

namespace zolvic {

// Source pixels per destination pixel, in single precision.
inline float ScaleOf(int from, int to) { return static_cast<float>(from) / static_cast<float>(to); }

// The first destination index that takes the last source index: single-precision division
// rounded up, at most `to`.
inline int LastIndexFrom(int from, int to, float scale) {
  return std::min(to, static_cast<int>(std::ceil(static_cast<float>(from - 1) / scale)));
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

// The buffers of a row function over both matrices' own memory, released source first. A
// matrix that a failed run left with the GPU comes back to the host with them, so that the next
// call finds it where every call expects it.
class ResizeClMems {
 public:
  explicit ResizeClMems(ZolvicClEngine* engine) : engine_(engine) {}
  ~ResizeClMems() {
    ReclaimFromGpu();
    ZolvicUnitClBuffer(engine_, &src);
    ZolvicUnitClBuffer(engine_, &dst);
  }
  ResizeClMems(const ResizeClMems&) = delete;
  ResizeClMems& operator=(const ResizeClMems&) = delete;

  // Wraps the source, then the destination, read-write, and hands those in shared virtual memory
  // to the GPU; failures are reported under `site`.
  int Init(const ZolvicMat* src_mat, const ZolvicMat* dst_mat, CallSite site = {});
  // Hands the matrices in shared virtual memory to the GPU (again, after a run gave them back).
  int HandOver(const ZolvicMat* src_mat, const ZolvicMat* dst_mat, CallSite site = {}) const;

  ZolvicClMem src{};
  ZolvicClMem dst{};

 private:
  void ReclaimFromGpu() const;

  ZolvicClEngine* engine_;
  const ZolvicMat* src_mat_ = nullptr;
  const ZolvicMat* dst_mat_ = nullptr;
};

// Gives the matrices in shared virtual memory back to the host; -1 after reporting `map_fail`
// under `site` when one does not come back.
int GiveBackToHost(ZolvicClEngine* engine, const ZolvicMat* src, const ZolvicMat* dst,
                   const char* map_fail, CallSite site);

// The run of one kernel by a runner, on the buffers that its row function made: the kernel, its
// arguments in order after the two buffers, the work sizes, the run and the wait, the hand-back
// of shared virtual memory, then the times and the tuning. Every step reports under `site`, the
// runner's.
class ResizeKernelRun {
 public:
  ResizeKernelRun(ZolvicClEngine* engine, const ZolvicClKernelDescKeyed& row, uint32_t tune,
                  void* tune_param, CallSite site)
      : engine_(engine),
        row_(row),
        tune_(tune),
        tune_param_(tune_param),
        site_(site),
        run_(static_cast<int>(tune), tune_param),
        texts_{site,
               "ZolvicInitClKernel fail",
               "ZolvicSetClKernelArg fail",
               "ZolvicWaitClEvent fail",
               "ZolvicUpdateTuneParam fail",
               /*report_kernel=*/false,
               /*print_times=*/0,
               /*times_last=*/true} {
    run_.ReportAs(texts_);
  }

  // -6 when tuning is asked of a kernel or an engine that does not time.
  int CheckTune() const { return CheckTuneMode(row_.desc, static_cast<int>(tune_), site_); }

  // Makes the kernel before the launch, for the runner that wraps its matrices itself.
  int Prepare() { return run_.Prepare(row_.desc) == ZOLVIC_OK ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN; }

  template <typename... Args>
  int Launch(const ZolvicMat* src, const ZolvicMat* dst, ZolvicClMem* src_mem, ZolvicClMem* dst_mem,
             ClGlobal global, const char* map_fail, const Args&... args) {
    const auto sizes = [&](const ZolvicClKernel& kernel, ZolvicClWorkSize& items,
                           ZolvicClWorkSize& group) {
      if (global.mat) {
        ZOLVIC_TRY(CheckStep(row_.get_gws(engine_, &kernel, global.mat, &items),
                             "SetKernelWorkSize fail", site_));
      } else {
        items = {2, {static_cast<size_t>(global.size.w), static_cast<size_t>(global.size.h)}};
      }
      if (items.size[0] == 0 || items.size[1] == 0) return static_cast<int>(ZOLVIC_OK);
      return CheckStep(row_.get_lws(engine_, &kernel, &group, tune_, tune_param_),
                       "SetKernelWorkSize fail", site_);
    };
    if (run_.LaunchSized(row_.desc, sizes, src_mem->buffer, dst_mem->buffer, args...) !=
        ZOLVIC_OK) {
      return ZOLVIC_ERR_UNKNOWN;
    }
    // The memory is shared with the GPU: nothing comes back but the hand-back.
    ZolvicCopyClBuffer2HostMat(engine_, dst_mem, 1);
    ZOLVIC_TRY(GiveBackToHost(engine_, src, dst, map_fail, site_));
    return run_.TakeTimes() == ZOLVIC_OK ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN;
  }

 private:
  ZolvicClEngine* engine_;
  const ZolvicClKernelDescKeyed& row_;
  uint32_t tune_;
  void* tune_param_;
  CallSite site_;
  ClRun run_;
  ClRunTexts texts_;
};

}  // namespace zolvic
