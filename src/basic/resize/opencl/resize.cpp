#include "basic/resize/resize.h"

#include "basic/mat/core/operands.h"
#include "basic/resize/opencl/bilinear_s32.cl.h"
#include "basic/resize/opencl/bilinear_u32.cl.h"
#include "basic/resize/opencl/bilinear_u8.cl.h"
#include "basic/resize/opencl/nearest_norm.cl.h"
#include "basic/resize/opencl/nearest_u8.cl.h"
#include "basic/resize/opencl/resize_run.h"
#include "basic/resize/table.h"
#include "basic/resize/taps.h"

namespace zolvic {
namespace {

using Desc = ZolvicClKernelDesc;
constexpr Desc kBnU8C1 = {"resize_bn_cl_u8c1", kBilinearU8Cl, "ResizeBnU8C1"};
constexpr Desc kBnU8C3 = {"resize_bn_cl_u8c3", kBilinearU8Cl, "ResizeBnU8C3"};
constexpr Desc kBnUp2 = {"resize_bn_u8_fixed_x", kBilinearU8Cl, "ResizeBnU8C1Up2"};
constexpr Desc kBnUp4 = {"resize_bn_u8_fixed_x", kBilinearU8Cl, "ResizeBnU8C1Up4"};
constexpr Desc kBnDn2 = {"resize_bn_u8_fixed_x", kBilinearU8Cl, "ResizeBnU8C1Dn2"};
constexpr Desc kBnDn4 = {"resize_bn_u8_fixed_x", kBilinearU8Cl, "ResizeBnU8C1Dn4"};
constexpr Desc kBnU32 = {"resize_bn_cl_u32c1", kBilinearU32Cl, "ResizeBnU32C1"};
constexpr Desc kBnS32 = {"resize_bn_cl_s32c1_x", kBilinearS32Cl, "ResizeBnS32C1"};
constexpr Desc kNnU8C1 = {"resize_nn_cl_u8c1", kNearestU8Cl, "ResizeNnU8C1"};
constexpr Desc kNnU8C3 = {"resize_nn_cl_u8c3", kNearestU8Cl, "ResizeNnU8C3"};
constexpr Desc kNormNn = {"resize_norm_nn_cl_u8c3", kNearestNormCl, "ResizeNormNnU8C3"};

int ResizeBnClKernelRun(ResizeRun& run, const ClScaling& s, const Desc& desc, int group) {
  return run.LaunchScaled(desc, s.grid(group), kTwoRowGroups, s, s.leftover(group),
                          s.last_whole(group));
}

// Four columns in each work item.
int ResizeBnUpClKernelRun(ResizeRun& run, const ClScaling& s, const Desc& desc, ZolvicSize local) {
  return run.LaunchScaled(desc, s.grid(4), local, s, s.leftover(4), s.last_whole(4));
}

int ResizeBnDnClKernelRun(ResizeRun& run, const ClScaling& s, const Desc& desc) {
  return run.Launch(desc, s.to, kTwoRowGroups, s.src_pitch, s.dst_pitch, s.to.w, s.to.h);
}

int ResizeBnU32S32ClKernelRun(ResizeRun& run, const ClScaling& s, const Desc& desc) {
  return run.Launch(desc, s.grid(4), kTwoRowGroups, s.from.w, s.from.h, s.src_pitch, s.to.w, s.to.h,
                    s.dst_pitch, s.scale_x(), s.scale_y(), s.to.w - s.leftover(4));
}

int ResizeNnClKernelRun(ResizeRun& run, const ClScaling& s, const Desc& desc, int group) {
  return run.LaunchNearest(desc, s.grid(group), kTwoRowGroups, s, s.leftover(4), s.last_whole(4));
}

int ResizeNormNnClKernelRun(ResizeRun& run, const ClScaling& s, float divisor) {
  return run.LaunchNearest(kNormNn, s.to, {32, kFillGroup}, s, 1 / divisor);
}

// -1 for a type that no kernel takes.
int LaunchBilinear(ResizeRun& run, const ClScaling& s, const ZolvicMat& src) {
  if (src.channels() == 1 && src.type() == ZOLVIC_MAT_U32) {
    return ResizeBnU32S32ClKernelRun(run, s, kBnU32);
  }
  if (src.channels() == 1 && src.type() == ZOLVIC_MAT_S32) {
    return ResizeBnU32S32ClKernelRun(run, s, kBnS32);
  }
  if (src.type() != ZOLVIC_MAT_U8) return ZOLVIC_ERR_UNKNOWN;
  if (src.channels() == 3) return ResizeBnClKernelRun(run, s, kBnU8C3, 1);
  if (src.channels() != 1) return ZOLVIC_ERR_UNKNOWN;
  if (IsMultiple(s.to, s.from, 2)) return ResizeBnUpClKernelRun(run, s, kBnUp2, kTwoRowGroups);
  if (IsMultiple(s.to, s.from, 4)) return ResizeBnUpClKernelRun(run, s, kBnUp4, kOneRowGroups);
  if (IsMultiple(s.from, s.to, 2)) return ResizeBnDnClKernelRun(run, s, kBnDn2);
  if (IsMultiple(s.from, s.to, 4)) return ResizeBnDnClKernelRun(run, s, kBnDn4);
  return ResizeBnClKernelRun(run, s, kBnU8C1, 8);
}

int ResizeBnOpencl(const ZolvicMat& src, const ZolvicMat& dst, int tune, void* tune_param) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  ResizeRun run(src, dst, tune, tune_param);
  const int status = LaunchBilinear(run, ScalingOf(src, dst), src);
  return run.Finish(status, "resize bn fail", {}, "ZolvicUnmaplMat fail");
}

struct NearestRow {
  std::array<int, 2> keys;  // Element type and channels.
  const Desc& desc;
  int group;
};

const NearestRow kNearestRows[] = {
    {{ZOLVIC_MAT_U8, 1}, kNnU8C1, 4},
    {{ZOLVIC_MAT_U8, 3}, kNnU8C3, 1},
};

int ResizeNnOpencl(const ZolvicMat& src, const ZolvicMat& dst, int tune, void* tune_param) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  ZOLVIC_TRY(Require(src.type() == dst.type(), "not img mat"));
  const NearestRow* row = FindRow(kNearestRows, {src.type(), src.channels()});
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
  ResizeRun run(src, dst, tune, tune_param);
  return run.Finish(ResizeNnClKernelRun(run, ScalingOf(src, dst), row->desc, row->group),
                    "Resize NN fail", {}, "ZolvicUnmapClMat fail");
}

int ResizeNormNnOpencl(const ZolvicMat& src, const ZolvicMat& dst, int tune, void* tune_param,
                       float divisor) {
  ResizeRun run(src, dst, tune, tune_param);
  return run.Finish(ResizeNormNnClKernelRun(run, ScalingOf(src, dst), divisor), kNormNn.kernel);
}

// By method; each row function chooses its kernel by the element type and the channels.
constexpr ZolvicKernelRow<1, decltype(ResizeBnOpencl)> kRows[] = {
    {{kNearest}, ResizeNnOpencl, "ResizeNnOpencl"},
    {{kBilinear}, ResizeBnOpencl, "ResizeBnOpencl"},
};

constexpr ZolvicKernelRow<3, decltype(ResizeNormNnOpencl)> kNormRows[] = {
    {{ZOLVIC_MAT_U8, 3, kNearest}, ResizeNormNnOpencl, "ResizeNormNnOpencl"},
};

}  // namespace

int ZolvicResizeOpencl(const ZolvicMat& src, const ZolvicMat& dst, int method, int tune,
                       void* tune_param) {
  ZOLVIC_TRY(Require(!Overlap(src, dst)));
  return RunKernel(FindRow(kRows, {method}), "get func fail", src, dst, tune, tune_param);
}

int ZolvicResizeNormOpencl(const ZolvicMat& src, const ZolvicMat& dst, int method, int tune,
                           void* tune_param, float divisor) {
  ZOLVIC_TRY(Require(!Overlap(src, dst)));
  return RunKernel(FindResizeRow(kNormRows, src, src.channels(), method), "get func fail", src, dst,
                   tune, tune_param, divisor);
}

}  // namespace zolvic
