// What the OpenCL resizes share on the host: the buffers and the kernels' leading arguments.
#pragma once

#include <algorithm>
#include <cmath>

#include "basic/runtime/opencl/cl_run.h"

namespace zolvic {

inline constexpr ZolvicSize kOneRowGroups = {kFillGroup, 1};
inline constexpr ZolvicSize kTwoRowGroups = {kFillGroup, 2};

// A resize of one plane, in the units that its kernel counts in.
struct ClScaling {
  float scale_x() const { return static_cast<float>(from.w) / to.w; }
  float scale_y() const { return static_cast<float>(from.h) / to.h; }

  // For a kernel that writes `group` columns in each work item, and the rest in one more.
  ZolvicSize grid(int group) const { return {group == 1 ? to.w : to.w / group + 1, to.h}; }
  int leftover(int group) const { return to.w % group; }
  int last_whole(int group) const { return to.w / group - 1; }

  ZolvicSize from;
  ZolvicSize to;
  int src_pitch;
  int dst_pitch;
};

inline ClScaling ScalingOf(const ZolvicMat& src, const ZolvicMat& dst) {
  return {src.size(), dst.size(), src.pitch / ElemBytes(src.elem_type),
          dst.pitch / ElemBytes(dst.elem_type)};
}

// Writes the matrix's width by its height, or -4 for a null pointer.
int ResizeClGetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* mat,
                   ZolvicClWorkSize* out);

class ResizeRun {
 public:
  ResizeRun(const ZolvicMat& src, const ZolvicMat& dst, int tune, void* tune_param)
      : tune_(tune), run_(tune, tune_param), in_(run_.ReadWrite(src)), out_(run_.ReadWrite(dst)) {}

  // The kernel's arguments are the two buffers, then `args`.
  template <typename... Args>
  int Launch(const ZolvicClKernelDesc& desc, ZolvicSize global, ZolvicSize local, Args... args) {
    ZOLVIC_TRY(CheckTuneMode(desc, tune_));
    return run_.Launch(desc, global, local, in_, out_, args...);
  }

  // Puts the scales, pitches and sizes before `args`.
  template <typename... Args>
  int LaunchScaled(const ZolvicClKernelDesc& desc, ZolvicSize global, ZolvicSize local,
                   const ClScaling& s, Args... args) {
    return Launch(desc, global, local, s.scale_x(), s.scale_y(), s.src_pitch, s.dst_pitch, s.from.w,
                  s.from.h, s.to.w, s.to.h, args...);
  }

  // Adds the first column and row that take the last of the source.
  template <typename... Args>
  int LaunchNearest(const ZolvicClKernelDesc& desc, ZolvicSize global, ZolvicSize local,
                    const ClScaling& s, Args... args) {
    const auto limit = [](int from, int to, float scale) {
      return std::min(to, static_cast<int>(std::ceil((from - 1) / scale)));
    };
    return LaunchScaled(desc, global, local, s, limit(s.from.w, s.to.w, s.scale_x()),
                        limit(s.from.h, s.to.h, s.scale_y()), args...);
  }

  // Gives the matrices back to the host. `status` is that of the launches.
  int Finish(int status, const char* failure, CallSite site = {},
             const char* map_fail = "ZolvicMapClMat fail") {
    return CheckStep(status | run_.Finish(map_fail), failure, site);
  }

 private:
  int tune_;
  ClRun run_;
  cl_mem in_;
  cl_mem out_;
};

}  // namespace zolvic
