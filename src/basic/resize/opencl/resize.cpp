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

// Each row is named for its kernel.
using Row = ZolvicClKernelDescKeyed;
constexpr uint32_t kU8 = ZOLVIC_MAT_U8, kLast = ZOLVIC_LAYOUT_CH_LAST;

const Row ResizeBnU8C1 = {
    kU8,           kLast, 1, {"resize_bn_cl_u8c1", kBilinearU8Cl, "ResizeBnU8C1"}, ResizeClGetGws,
    ResizeBnGetLws};
const Row ResizeBnU8C3 = {
    kU8,           kLast, 3, {"resize_bn_cl_u8c3", kBilinearU8Cl, "ResizeBnU8C3"}, ResizeClGetGws,
    ResizeBnGetLws};
const Row ResizeBnU8C1Up2 = {kU8,
                             kLast,
                             1,
                             {"resize_bn_u8_fixed_x", kBilinearU8Cl, "ResizeBnU8C1Up2"},
                             ResizeClGetGws,
                             ResizeBnUp2GetLws};
const Row ResizeBnU8C1Up4 = {kU8,
                             kLast,
                             1,
                             {"resize_bn_u8_fixed_x", kBilinearU8Cl, "ResizeBnU8C1Up4"},
                             ResizeClGetGws,
                             ResizeBnUp4GetLws};
const Row ResizeBnU8C1Dn2 = {kU8,
                             kLast,
                             1,
                             {"resize_bn_u8_fixed_x", kBilinearU8Cl, "ResizeBnU8C1Dn2"},
                             ResizeClGetGws,
                             ResizeBnDn2GetLws};
const Row ResizeBnU8C1Dn4 = {kU8,
                             kLast,
                             1,
                             {"resize_bn_u8_fixed_x", kBilinearU8Cl, "ResizeBnU8C1Dn4"},
                             ResizeClGetGws,
                             ResizeBnDn4GetLws};
const Row ResizeBnU32C1 = {
    ZOLVIC_MAT_U32, kLast,         1, {"resize_bn_cl_u32c1", kBilinearU32Cl, "ResizeBnU32C1"},
    ResizeClGetGws, ResizeBnGetLws};
const Row ResizeBnS32C1 = {
    ZOLVIC_MAT_S32, kLast,         1, {"resize_bn_cl_s32c1_x", kBilinearS32Cl, "ResizeBnS32C1"},
    ResizeClGetGws, ResizeBnGetLws};
// Searched in this order.
const Row kNearestRows[] = {
    {kU8,
     kLast,
     1,
     {"resize_nn_cl_u8c1", kNearestU8Cl, "ResizeNnU8C1"},
     ResizeClGetGws,
     ResizeNnGetLws},
    {kU8,
     kLast,
     3,
     {"resize_nn_cl_u8c3", kNearestU8Cl, "ResizeNnU8C3"},
     ResizeClGetGws,
     ResizeNnGetLws},
};
const Row ResizeNormNnU8C3 = {kU8,
                              kLast,
                              3,
                              {"resize_norm_nn_cl_u8c3", kNearestNormCl, "ResizeNormNnU8C3"},
                              ResizeClGetGws,
                              ResizeNormNnGetLws};

bool Matches(const Row& row, const ZolvicMat& mat) {
  return row.elem_type == static_cast<uint32_t>(mat.type()) &&
         row.channels == static_cast<uint32_t>(mat.channels()) &&
         row.layout == static_cast<uint32_t>(mat.layout()) && row.get_gws && row.get_lws;
}

// Eight columns in each work item, the 3-channel kernel one pixel.
int ResizeBnClKernelRun(ResizeRun& run, const Row& row, const ZolvicMat& src, const ZolvicMat& dst,
                        const ClScaling& s) {
  const bool single = src.channels() == 1 && dst.channels() == 1;
  ZOLVIC_TRY(run.Launch(row, single ? ClGlobal{s.grid(8)} : ClGlobal{{}, &dst}, {}, s.scale_x(),
                        s.scale_y(), s.src_pitch, s.dst_pitch, s.from.w, s.from.h, s.to.w, s.to.h,
                        s.to.w & 7, (s.to.w >> 3) - 1));
  return run.Finish("ZolvicUnmaplMat fail");
}

// Four columns in each work item.
int ResizeBnUpClKernelRun(ResizeRun& run, const Row& row, const ClScaling& s) {
  ZOLVIC_TRY(run.Launch(row, {s.grid(4)}, {}, s.scale_x(), s.scale_y(), s.src_pitch, s.dst_pitch,
                        s.from.w, s.from.h, s.to.w, s.to.h, s.leftover(4), s.last_whole(4)));
  return run.Finish("ZolvicUnmaplMat fail");
}

int ResizeBnDnClKernelRun(ResizeRun& run, const Row& row, const ClScaling& s) {
  ZOLVIC_TRY(run.Launch(row, {s.to}, {}, s.src_pitch, s.dst_pitch, s.to.w, s.to.h));
  return run.Finish("ZolvicUnmaplMat fail");
}

int ResizeBnU32S32ClKernelRun(ResizeRun& run, const Row& row, const ClScaling& s) {
  ZOLVIC_TRY(run.Launch(row, {s.grid(4)}, {}, s.from.w, s.from.h, s.src_pitch, s.to.w, s.to.h,
                        s.dst_pitch, s.scale_x(), s.scale_y(), s.to.w & ~3));
  return run.Finish("ZolvicUnmaplMat fail");
}

int ResizeNnClKernelRun(ResizeRun& run, const Row& row, const ZolvicMat& dst, const ClScaling& s) {
  const ZolvicSize global = dst.channels() == 1 ? s.grid(4) : s.to;
  ZOLVIC_TRY(run.Launch(row, {global}, {}, s.scale_x(), s.scale_y(), s.src_pitch, s.dst_pitch,
                        s.from.w, s.from.h, s.to.w, s.to.h, s.max_x(), s.max_y(), s.leftover(4),
                        s.last_whole(4)));
  return run.Finish("ZolvicUnmapClMat fail");
}

// The one runner that wraps the matrices itself.
int ResizeNormNnClKernelRun(const Row& row, const ZolvicMat& src, const ZolvicMat& dst, int tune,
                            void* tune_param, float divisor) {
  ResizeRun run(tune, tune_param);
  const ClScaling s = ScalingOf(src, dst);
  ZOLVIC_TRY(run.Share(src, dst));
  ZOLVIC_TRY(run.Launch(row, {{}, &dst}, {}, s.scale_x(), s.scale_y(), s.src_pitch, s.dst_pitch,
                        s.from.w, s.from.h, s.to.w, s.to.h, s.max_x(), s.max_y(), 1.0F / divisor));
  return run.Finish("ZolvicUnmaplMat fail");
}

// Whether both scales are `factor` within 1e-5.
bool NearScale(float scale, double factor) {
  return double{scale} + 1e-5 > factor && double{scale} - 1e-5 < factor;
}

// -1 for a type that no kernel takes.
int RunBilinear(ResizeRun& run, const ZolvicMat& src, const ZolvicMat& dst) {
  const ClScaling s = ScalingOf(src, dst);
  const int type = src.type(), channels = src.channels();
  if (type == ZOLVIC_MAT_S32 && channels == 1)
    return ResizeBnU32S32ClKernelRun(run, ResizeBnS32C1, s);
  if (type == ZOLVIC_MAT_U32 && channels == 1)
    return ResizeBnU32S32ClKernelRun(run, ResizeBnU32C1, s);
  if (type != ZOLVIC_MAT_U8 || (channels != 1 && channels != 3)) return ZOLVIC_ERR_UNKNOWN;
  if (channels == 3) return ResizeBnClKernelRun(run, ResizeBnU8C3, src, dst, s);
  if (NearScale(s.scale_x(), s.scale_y())) {
    if (NearScale(s.scale_x(), 0.5)) return ResizeBnUpClKernelRun(run, ResizeBnU8C1Up2, s);
    if (NearScale(s.scale_x(), 0.25)) return ResizeBnUpClKernelRun(run, ResizeBnU8C1Up4, s);
    if (NearScale(s.scale_x(), 2.0)) return ResizeBnDnClKernelRun(run, ResizeBnU8C1Dn2, s);
    if (NearScale(s.scale_x(), 4.0)) return ResizeBnDnClKernelRun(run, ResizeBnU8C1Dn4, s);
  }
  return ResizeBnClKernelRun(run, ResizeBnU8C1, src, dst, s);
}

int ResizeBnOpencl(const ZolvicMat& src, const ZolvicMat& dst, int tune, void* tune_param) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  ResizeRun run(tune, tune_param);
  ZOLVIC_TRY(run.Share(src, dst));
  const int status = RunBilinear(run, src, dst);
  if (status != ZOLVIC_OK) PassOn(ZOLVIC_ERR_UNKNOWN, "resize bn fail");
  return status;
}

int ResizeNnOpencl(const ZolvicMat& src, const ZolvicMat& dst, int tune, void* tune_param) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  ZOLVIC_TRY(Require(src.type() == dst.type(), "not img mat"));
  const Row* row = nullptr;
  for (const Row& candidate : kNearestRows) {
    if (!row && Matches(candidate, src)) row = &candidate;
  }
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
  ResizeRun run(tune, tune_param);
  ZOLVIC_TRY(run.Share(src, dst));
  if (ResizeNnClKernelRun(run, *row, dst, ScalingOf(src, dst)) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "Resize NN fail");
  }
  return ZOLVIC_OK;
}

int ResizeNormNnOpencl(const ZolvicMat& src, const ZolvicMat& dst, int tune, void* tune_param,
                       float divisor) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  ZOLVIC_TRY(Require(dst.type() == ZOLVIC_MAT_F32, "not img mat"));
  if (!Matches(ResizeNormNnU8C3, src)) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
  if (ResizeNormNnClKernelRun(ResizeNormNnU8C3, src, dst, tune, tune_param, divisor) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, ResizeNormNnU8C3.desc.kernel);
  }
  return ZOLVIC_OK;
}

// By method; each row function chooses its kernel by the element type and the channels.
constexpr ZolvicKernelRow<1, decltype(ResizeBnOpencl)> kRows[] = {
    {{kNearest}, ResizeNnOpencl, "ResizeNnOpencl"},
    {{kBilinear}, ResizeBnOpencl, "ResizeBnOpencl"},
};

constexpr ZolvicKernelRow<1, decltype(ResizeNormNnOpencl)> kNormRows[] = {
    {{kNearest}, ResizeNormNnOpencl, "ResizeNormNnOpencl"},
};

}  // namespace

int ZolvicResizeOpencl(const ZolvicMat& src, const ZolvicMat& dst, int method, int tune,
                       void* tune_param) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  ZOLVIC_TRY(Require(src.type() == dst.type()));
  return RunKernel(FindRow(kRows, {method}), "get func fail", src, dst, tune, tune_param);
}

// The destination is F32, so the element types are not compared.
int ZolvicResizeNormOpencl(const ZolvicMat& src, const ZolvicMat& dst, int method, int tune,
                           void* tune_param, float divisor) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  return RunKernel(FindRow(kNormRows, {method}), "get func fail", src, dst, tune, tune_param,
                   divisor);
}

}  // namespace zolvic
