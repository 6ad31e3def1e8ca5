/*
 * Resizes matrices with OpenCL kernels, with a second entry that also scales the result into F32.
 * An entry point checks its matrices and looks up a row function by method; that function picks a
 * kernel row by element type and channels, and a runner turns the sizes into work items and kernel
 * arguments. Buffers live in a ResizeClMems that must outlast the launch: making it hands shared
 * memory to the GPU, and a launch that succeeds gives it back to the host. For the plain resizes
 * the row function owns those buffers, while the normalising runner owns its own.
 */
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
// The four fixed-ratio rows name the same kernel function and differ in the third string of their
// description and in their local-size function, so a row must stay paired with its own ratio in
// RunBilinear.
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
// Describes the source only; that the destination is F32 is checked in ResizeNormNnOpencl.
const Row ResizeNormNnU8C3 = {kU8,
                              kLast,
                              3,
                              {"resize_norm_nn_cl_u8c3", kNearestNormCl, "ResizeNormNnU8C3"},
                              ResizeClGetGws,
                              ResizeNormNnGetLws};

// A row lacking either size function matches nothing, so a row chosen this way can have both
// called during the launch.
bool Matches(const Row& row, const ZolvicMat& mat) {
  return row.elem_type == static_cast<uint32_t>(mat.type()) &&
         row.channels == static_cast<uint32_t>(mat.channels()) &&
         row.layout == static_cast<uint32_t>(mat.layout()) && row.get_gws && row.get_lws;
}

// What every runner is given before its own arguments.
#define RESIZE_RUNNER_PARAMETERS                                                               \
  ZolvicClEngine *engine, const Row *row, const ZolvicMat *src, ZolvicMat *dst, uint32_t tune, \
      void *tune_param, ZolvicClMem *src_mem, ZolvicClMem *dst_mem

// Eight columns in each work item, the 3-channel kernel one pixel.
int ResizeBnClKernelRun(RESIZE_RUNNER_PARAMETERS, float scale_x, float scale_y) {
  const CallSite site;
  // Must come before the run is built, which dereferences row, and before the sizes are read from
  // dst.
  if (!row || !src || !dst || !engine) return FailNull(site);
  ResizeKernelRun run(engine, *row, tune, tune_param, site);
  ZOLVIC_TRY(run.CheckTune());
  const int w = dst->width();
  const bool single = src->channels() == 1 && dst->channels() == 1;
  // There is one item more than the whole groups of eight, even when nothing is left over. Width
  // 21 gives 3 items, a rest of 5 and 1 as the index of the last whole group; width 16 also gives
  // 3 items, with rest 0 and index 1; width 5 gives 1 item and index -1. With three channels the
  // empty size and dst make Launch ask the row's own function for width by height. The pitches
  // stay in bytes.
  return run.Launch(src, dst, src_mem, dst_mem,
                    single ? ClGlobal{{(w >> 3) + 1, dst->height()}} : ClGlobal{{}, dst},
                    "ZolvicUnmaplMat fail", scale_x, scale_y, src->pitch, dst->pitch, src->width(),
                    src->height(), w, dst->height(), w & 7, (w >> 3) - 1);
}

// Four columns in each work item; the pitches in elements.
int ResizeBnUpClKernelRun(RESIZE_RUNNER_PARAMETERS, float scale_x, float scale_y) {
  const CallSite site;
  if (!row || !src || !dst || !engine) return FailNull(site);
  ResizeKernelRun run(engine, *row, tune, tune_param, site);
  ZOLVIC_TRY(run.CheckTune());
  const int w = dst->width();
  // Width 10 gives 3 items, a rest of 2 and 1 as the index of the last whole group of four.
  return run.Launch(
      src, dst, src_mem, dst_mem, {{(w >> 2) + 1, dst->height()}}, "ZolvicUnmaplMat fail", scale_x,
      scale_y, src->pitch / ZolvicGetMatElemBytes(src), dst->pitch / ZolvicGetMatElemBytes(dst),
      src->width(), src->height(), w, dst->height(), w & 3, (w >> 2) - 1);
}

// Takes no scales and passes no source size, because the ratio is fixed by the chosen row. Each
// work item stands for one destination pixel.
int ResizeBnDnClKernelRun(RESIZE_RUNNER_PARAMETERS) {
  const CallSite site;
  if (!row || !src || !dst || !engine) return FailNull(site);
  ResizeKernelRun run(engine, *row, tune, tune_param, site);
  ZOLVIC_TRY(run.CheckTune());
  return run.Launch(src, dst, src_mem, dst_mem, {{dst->width(), dst->height()}},
                    "ZolvicUnmaplMat fail", src->pitch, dst->pitch, dst->width(), dst->height());
}

// Four columns in each work item; the strides in elements.
int ResizeBnU32S32ClKernelRun(RESIZE_RUNNER_PARAMETERS, float scale_x, float scale_y) {
  const CallSite site;
  if (!row || !src || !dst || !engine) return FailNull(site);
  ResizeKernelRun run(engine, *row, tune, tune_param, site);
  ZOLVIC_TRY(run.CheckTune());
  const int w = dst->width();
  // Arguments are bound by position, and this order differs from the other runners': sizes and
  // strides come first, then the scales. The last one is the column where the whole groups of four
  // end: 8 for width 10.
  return run.Launch(src, dst, src_mem, dst_mem, {{(w >> 2) + 1, dst->height()}},
                    "ZolvicUnmaplMat fail", src->width(), src->height(),
                    src->pitch / ZolvicGetMatElemBytes(src), w, dst->height(),
                    dst->pitch / ZolvicGetMatElemBytes(dst), scale_x, scale_y, w & ~3);
}

int ResizeNnClKernelRun(RESIZE_RUNNER_PARAMETERS, const float scale[2], const int max[2]) {
  const CallSite site;
  if (!row || !src || !dst || !engine) return FailNull(site);
  ResizeKernelRun run(engine, *row, tune, tune_param, site);
  ZOLVIC_TRY(run.CheckTune());
  const int w = dst->width(), h = dst->height();
  // One channel packs four columns into an item, plus one item for the rest; three channels use an
  // item per pixel. The rest and the last group index are passed in both cases.
  const ZolvicSize global = dst->channels() == 1 ? ZolvicSize{(w >> 2) + 1, h} : ZolvicSize{w, h};
  return run.Launch(src, dst, src_mem, dst_mem, {global}, "ZolvicUnmapClMat fail", scale[0],
                    scale[1], src->pitch, dst->pitch, src->width(), src->height(), w, h, max[0],
                    max[1], w & 3, (w >> 2) - 1);
}

#undef RESIZE_RUNNER_PARAMETERS

// The one runner that fetches the engine and wraps the matrices itself, once its kernel exists.
int ResizeNormNnClKernelRun(const Row* row, const ZolvicMat* src, ZolvicMat* dst, uint32_t tune,
                            void* tune_param, float divisor) {
  const CallSite site;
  ZolvicClEngine* const engine = ZolvicGetClEngine();
  if (!row || !src || !dst || !engine) return FailNull(site);
  ResizeKernelRun run(engine, *row, tune, tune_param, site);
  ZOLVIC_TRY(run.CheckTune());
  const float scale_x = ScaleOf(src->width(), dst->width());
  const float scale_y = ScaleOf(src->height(), dst->height());
  const int max_x = LastIndexFrom(src->width(), dst->width(), scale_x);
  const int max_y = LastIndexFrom(src->height(), dst->height(), scale_y);
  // Making the kernel first means that a failure here returns before any matrix has been wrapped
  // or handed to the GPU.
  ZOLVIC_TRY(run.Prepare());
  ResizeClMems mems(engine);
  ZOLVIC_TRY(mems.Init(src, dst, site));
  // The destination pitch is shifted by 2 to count 4-byte floats, while the source pitch stays in
  // bytes. The kernel receives the reciprocal of the divisor: 4 is passed as 0.25.
  return run.Launch(src, dst, &mems.src, &mems.dst, {{}, dst}, "ZolvicUnmaplMat fail", scale_x,
                    scale_y, src->pitch, dst->pitch >> 2, src->width(), src->height(), dst->width(),
                    dst->height(), max_x, max_y, 1.0F / divisor);
}

// Whether a scale is `factor` within 1e-5.
bool NearScale(float scale, double factor) {
  // Widening to double keeps the small tolerance from being lost in float rounding. Both ends are
  // exclusive: 500 to 1001 pixels gives about 0.4995, which is not near 0.5.
  return double{scale} + 1e-5 > factor && double{scale} - 1e-5 < factor;
}

// -1 for a type that no kernel takes.
int RunBilinear(ZolvicClEngine* engine, const ZolvicMat* src, ZolvicMat* dst, uint32_t tune,
                void* tune_param, ResizeClMems& mems, float scale_x, float scale_y) {
  const int type = src->type(), channels = src->channels();
  // The runner's type is deduced, so this serves the runners that end in the two scales; the
  // shrinking runner has no scales and needs its own call below.
  const auto run = [&](auto* runner, const Row& row) {
    return runner(engine, &row, src, dst, tune, tune_param, &mems.src, &mems.dst, scale_x, scale_y);
  };
  if (type == ZOLVIC_MAT_S32 && channels == 1) return run(ResizeBnU32S32ClKernelRun, ResizeBnS32C1);
  if (type == ZOLVIC_MAT_U32 && channels == 1) return run(ResizeBnU32S32ClKernelRun, ResizeBnU32C1);
  if (type != ZOLVIC_MAT_U8 || (channels != 1 && channels != 3)) return ZOLVIC_ERR_UNKNOWN;
  if (channels == 3) return run(ResizeBnClKernelRun, ResizeBnU8C3);
  // The fixed-ratio kernels need the same ratio both ways, so once the scales agree, testing
  // scale_x is enough. Scales are source over destination: 320 to 640 gives 0.5, a twofold
  // enlargement, and 640 to 320 gives 2.0, a reduction.
  if (NearScale(scale_x, scale_y)) {
    if (NearScale(scale_x, 0.5)) return run(ResizeBnUpClKernelRun, ResizeBnU8C1Up2);
    if (NearScale(scale_x, 0.25)) return run(ResizeBnUpClKernelRun, ResizeBnU8C1Up4);
    const auto shrink = [&](const Row& row) {
      return ResizeBnDnClKernelRun(engine, &row, src, dst, tune, tune_param, &mems.src, &mems.dst);
    };
    if (NearScale(scale_x, 2.0)) return shrink(ResizeBnU8C1Dn2);
    if (NearScale(scale_x, 4.0)) return shrink(ResizeBnU8C1Dn4);
  }
  // Takes the remaining one-channel cases, such as equal sizes or 0.5 across with 0.25 down.
  return run(ResizeBnClKernelRun, ResizeBnU8C1);
}

int ResizeBnOpencl(const ZolvicMat* src, ZolvicMat* dst, uint32_t tune, void* tune_param) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckImageKind({src, dst}));
  ZolvicClEngine* const engine = ZolvicGetClEngine();
  // Released by its destructor on every return below, which also reclaims shared memory still left
  // with the GPU after a failed run.
  ResizeClMems mems(engine);
  ZOLVIC_TRY(mems.Init(src, dst));
  const int status =
      RunBilinear(engine, src, dst, tune, tune_param, mems, ScaleOf(src->width(), dst->width()),
                  ScaleOf(src->height(), dst->height()));
  // Only adds a report: the caller gets the status from RunBilinear unchanged, including the one
  // for a type without a kernel, which that function returns without reporting.
  if (status != ZOLVIC_OK) PassOn(ZOLVIC_ERR_UNKNOWN, "resize bn fail");
  return status;
}

int ResizeNnOpencl(const ZolvicMat* src, ZolvicMat* dst, uint32_t tune, void* tune_param) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckImageKind({src, dst}));
  ZOLVIC_TRY(Require(src->type() == dst->type(), "not img mat"));
  const Row* row = nullptr;
  for (const Row& candidate : kNearestRows) {
    // The test of row keeps the first match, as the loop runs on to the end.
    if (!row && Matches(candidate, *src)) row = &candidate;
  }
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
  const float scale[2] = {ScaleOf(src->width(), dst->width()),
                          ScaleOf(src->height(), dst->height())};
  // From these destination indices on, the last source index is used. Enlarging 4 to 8 has scale
  // 0.5 and gives ceil(3 / 0.5) = 6, so 6 and 7 take source index 3; shrinking 8 to 4 gives ceil(7
  // / 2) = 4, the full size, so no index is affected.
  const int max[2] = {LastIndexFrom(src->width(), dst->width(), scale[0]),
                      LastIndexFrom(src->height(), dst->height(), scale[1])};
  ZolvicClEngine* const engine = ZolvicGetClEngine();
  ResizeClMems mems(engine);
  ZOLVIC_TRY(mems.Init(src, dst));
  if (ResizeNnClKernelRun(engine, row, src, dst, tune, tune_param, &mems.src, &mems.dst, scale,
                          max) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "Resize NN fail");
  }
  return ZOLVIC_OK;
}

// Makes no buffers itself, unlike the other two row functions; it checks the types and leaves
// engine, buffers and limits to its runner.
int ResizeNormNnOpencl(const ZolvicMat* src, ZolvicMat* dst, uint32_t tune, void* tune_param,
                       float divisor) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckImageKind({src, dst}));
  ZOLVIC_TRY(Require(dst->type() == ZOLVIC_MAT_F32, "not img mat"));
  if (!Matches(ResizeNormNnU8C3, *src)) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
  if (ResizeNormNnClKernelRun(&ResizeNormNnU8C3, src, dst, tune, tune_param, divisor) !=
      ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, ResizeNormNnU8C3.desc.kernel);
  }
  return ZOLVIC_OK;
}

// By method; the second key is 0. Each row function chooses its kernel by the element type and
// the channels.
constexpr ZolvicKernelRow<2, decltype(ResizeBnOpencl)> kRows[] = {
    {{kNearest, 0}, ResizeNnOpencl, "ResizeNnOpencl"},
    {{kBilinear, 0}, ResizeBnOpencl, "ResizeBnOpencl"},
};

// A table of its own because these functions take the extra divisor. Nearest is its one method, so
// a bilinear request finds no row.
constexpr ZolvicKernelRow<2, decltype(ResizeNormNnOpencl)> kNormRows[] = {
    {{kNearest, 0}, ResizeNormNnOpencl, "ResizeNormNnOpencl"},
};

// -4 for a row without a function.
template <typename Row, typename... Args>
int RunFront(CallSite site, const Row* row, Args... args) {
  // A missing row is let through, since RunKernel carries the text to report for it; only a row
  // that exists with a null function is stopped here.
  if (row && !row->kernel) return FailNull(site);
  return RunKernel(row, {"get func fail", site}, args...);
}

}  // namespace

// Compares the element types before the lookup because these kernels do not convert between types;
// the channels are left to the row function's choice of kernel.
int ZolvicResizeOpencl(const ZolvicMat* src, ZolvicMat* dst, int method, uint32_t tune,
                       void* tune_param) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckImageKind({src, dst}));
  ZOLVIC_TRY(Require(src->type() == dst->type()));
  return RunFront({}, FindRow(kRows, {method, 0}), src, dst, tune, tune_param);
}

// The destination is F32, so the element types are not compared.
int ZolvicResizeNormOpencl(const ZolvicMat* src, ZolvicMat* dst, int method, uint32_t tune,
                           void* tune_param, float divisor) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckImageKind({src, dst}));
  return RunFront({}, FindRow(kNormRows, {method, 0}), src, dst, tune, tune_param, divisor);
}

}  // namespace zolvic
