// NV12 frames: a run over the luma, then one over the chroma, on one pair of buffers; each run
// gives the frames back to the host, and the chroma's takes them again.
#include "basic/resize/opencl/bilinear_nv12.cl.h"
#include "basic/resize/opencl/nearest_nv12.cl.h"
#include "basic/resize/opencl/resize_run.h"
#include "basic/resize/table.h"

namespace zolvic {
namespace {

using Row = ZolvicClKernelDescKeyed;
constexpr uint32_t kU8 = ZOLVIC_MAT_U8, kLast = ZOLVIC_LAYOUT_CH_LAST;

// The luma row, then the chroma row, of each method.
const Row kBnRows[] = {
    {kU8,
     kLast,
     1,
     {"yuv420_bn_ker", kBilinearNv12Cl, "ResizeBnScaleY"},
     ResizeClGetGws,
     ResizeBnYGetLws},
    {kU8,
     kLast,
     1,
     {"yuv420_bn_ker", kBilinearNv12Cl, "ResizeBnScaleUV"},
     ResizeClGetGws,
     ResizeBnUVGetLws},
};
const Row kNnRows[] = {
    {kU8,
     kLast,
     1,
     {"yuv420_nn_ker", kNearestNv12Cl, "ResizeNnScaleY"},
     ResizeClGetGws,
     ResizeBnGetLws},
    {kU8,
     kLast,
     1,
     {"yuv420_nn_ker", kNearestNv12Cl, "ResizeNnScaleUV"},
     ResizeClGetGws,
     ResizeNnGetLws},
};

// What every runner is given before its own arguments, and the scales of the luma.
#define FRAME_RUNNER_PARAMETERS                                                                \
  ZolvicClEngine *engine, const Row *row, const ZolvicMat *src, ZolvicMat *dst, uint32_t tune, \
      void *tune_param, ZolvicClMem *src_mem, ZolvicClMem *dst_mem, float scale_x, float scale_y

// The rows of a frame's luma.
int LumaRows(const ZolvicMat* frame) { return 2 * frame->height() / 3; }

// Two luma columns in each work item.
int ResizeYUV420YBnClKernelRun(FRAME_RUNNER_PARAMETERS) {
  const CallSite site;
  if (!row || !src || !dst || !engine) return FailNull(site);
  ResizeKernelRun run(engine, *row, tune, tune_param, site);
  ZOLVIC_TRY(run.CheckTune());
  const int hs = LumaRows(src), hd = LumaRows(dst), wd = dst->width();
  return run.Launch(src, dst, src_mem, dst_mem, {{wd >> 1, hd}}, "ZolvicUnmaplMat fail", scale_x,
                    scale_y, src->pitch, dst->pitch, src->width(), hs, wd, hd);
}

// One chroma pair in each work item; the source's chroma starts at a row, the destination's at
// a byte.
int ResizeYUV420UVBnClKernelRun(FRAME_RUNNER_PARAMETERS) {
  const CallSite site;
  if (!row || !src || !dst || !engine) return FailNull(site);
  ResizeKernelRun run(engine, *row, tune, tune_param, site);
  ZOLVIC_TRY(run.CheckTune());
  const int hs = LumaRows(src), hd = LumaRows(dst), wd = dst->width();
  return run.Launch(src, dst, src_mem, dst_mem, {{wd >> 1, hd >> 1}}, "ZolvicUnmaplMat fail",
                    scale_x, scale_y, src->pitch, dst->pitch, src->width(), hs >> 1, wd, hd >> 1,
                    hs, hd * dst->pitch);
}

// Four luma columns in each work item, the rest of a row in one more.
int ResizeYUV420YNnClKernelRun(FRAME_RUNNER_PARAMETERS) {
  const CallSite site;
  if (!row || !src || !dst || !engine) return FailNull(site);
  ResizeKernelRun run(engine, *row, tune, tune_param, site);
  ZOLVIC_TRY(run.CheckTune());
  const int ws = src->width(), hs = LumaRows(src), wd = dst->width(), hd = LumaRows(dst);
  return run.Launch(src, dst, src_mem, dst_mem, {{(wd >> 2) + 1, hd}}, "ZolvicUnmaplMat fail",
                    scale_x, scale_y, src->pitch, dst->pitch, ws, hs, wd, hd,
                    LastIndexFrom(ws, wd, scale_x), LastIndexFrom(hs, hd, scale_y), wd & 3,
                    (wd >> 2) - 1);
}

// One chroma pair in each work item, counted in pairs; both chroma planes start at bytes.
int ResizeYUV420UVNnClKernelRun(FRAME_RUNNER_PARAMETERS) {
  const CallSite site;
  if (!row || !src || !dst || !engine) return FailNull(site);
  ResizeKernelRun run(engine, *row, tune, tune_param, site);
  ZOLVIC_TRY(run.CheckTune());
  const int ws = src->width() >> 1, hs = LumaRows(src), wd = dst->width() >> 1, hd = LumaRows(dst);
  return run.Launch(src, dst, src_mem, dst_mem, {{wd, hd >> 1}}, "ZolvicUnmaplMat fail", scale_x,
                    scale_y, src->pitch, dst->pitch, ws, hs >> 1, wd, hd >> 1,
                    LastIndexFrom(ws, wd, scale_x), LastIndexFrom(hs >> 1, hd >> 1, scale_y),
                    hs * src->pitch, hd * dst->pitch);
}

#undef FRAME_RUNNER_PARAMETERS

using FrameRunner = int(ZolvicClEngine* engine, const Row* row, const ZolvicMat* src,
                        ZolvicMat* dst, uint32_t tune, void* tune_param, ZolvicClMem* src_mem,
                        ZolvicClMem* dst_mem, float scale_x, float scale_y);

// The luma, then the chroma, on one pair of buffers; the reports carry the row function's site.
int ResizeFrame(const ZolvicMat* src, ZolvicMat* dst, uint32_t tune, void* tune_param,
                const char* misaligned, const Row (&rows)[2], FrameRunner* luma_run,
                FrameRunner* chroma_run, CallSite site) {
  if (!src || !dst) return FailNull(site);
  ZOLVIC_TRY(CheckImageKind({src, dst}, site));
  ZOLVIC_TRY(Require(dst->type() == ZOLVIC_MAT_U8, "not img mat", site));
  ZOLVIC_TRY(Require((src->width() | dst->width() | src->height()) % 2 == 0, misaligned, site));
  const auto usable = [&](const Row& row) {
    return row.elem_type == static_cast<uint32_t>(src->type()) &&
           row.layout == static_cast<uint32_t>(src->layout()) &&
           row.channels == static_cast<uint32_t>(src->channels());
  };
  const auto sized = [](const Row& row) { return row.get_gws && row.get_lws; };
  if (!usable(rows[0]) || !(sized(rows[0]) || sized(rows[1]))) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail", site);
  }
  ZolvicClEngine* const engine = ZolvicGetClEngine();
  ResizeClMems mems(engine);
  ZOLVIC_TRY(mems.Init(src, dst, site));
  // The ratio of the luma heights, as both frames are 3/2 of theirs.
  const float scale_x = ScaleOf(src->width(), dst->width());
  const float scale_y = ScaleOf(src->height(), dst->height());
  if (luma_run(engine, &rows[0], src, dst, tune, tune_param, &mems.src, &mems.dst, scale_x,
               scale_y) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "resize yuv bn fail", site);
  }
  // The luma's run gave the frames back to the host.
  ZOLVIC_TRY(mems.HandOver(src, dst, site));
  if (chroma_run(engine, &rows[1], src, dst, tune, tune_param, &mems.src, &mems.dst, scale_x,
                 scale_y) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "resize yuv bn fail", site);
  }
  return ZOLVIC_OK;
}

int ResizeYUVNnOpencl(const ZolvicMat* src, ZolvicMat* dst, uint32_t tune, void* tune_param) {
  return ResizeFrame(src, dst, tune, tune_param, "img mat's w & h must align 2", kNnRows,
                     ResizeYUV420YNnClKernelRun, ResizeYUV420UVNnClKernelRun, {});
}

int ResizeYUVBnOpencl(const ZolvicMat* src, ZolvicMat* dst, uint32_t tune, void* tune_param) {
  return ResizeFrame(src, dst, tune, tune_param, "img mat's w must align 2", kBnRows,
                     ResizeYUV420YBnClKernelRun, ResizeYUV420UVBnClKernelRun, {});
}

// Method and format.
constexpr ZolvicKernelRow<2, decltype(ResizeYUVBnOpencl)> kRows[] = {
    {{kNearest, ZOLVIC_IMG_NV12}, ResizeYUVNnOpencl, "ResizeYUVNnOpencl"},
    {{kBilinear, ZOLVIC_IMG_NV12}, ResizeYUVBnOpencl, "ResizeYUVBnOpencl"},
};

}  // namespace

int ZolvicResizeYUVOpencl(const ZolvicMat* src, ZolvicMat* dst, uint32_t method, uint32_t format,
                          uint32_t tune, void* tune_param) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckImageKind({src, dst}));
  ZOLVIC_TRY(Require(src->type() == dst->type()));
  const auto* row = FindRow(kRows, {static_cast<int>(method), static_cast<int>(format)});
  if (row && !row->kernel) return FailNull();
  return RunKernel(row, "get func fail", src, dst, tune, tune_param);
}

}  // namespace zolvic
