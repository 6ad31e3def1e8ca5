// NV12 frames: a run over the luma, then one over the chroma, on one pair of buffers; each run
// gives the frames back to the host, and the chroma's takes them again.
#include "basic/resize/opencl/bilinear_nv12.cl.h"
#include "basic/resize/opencl/nearest_nv12.cl.h"
#include "basic/resize/opencl/resize_run.h"
#include "basic/resize/table.h"
#include "basic/resize/yuv.h"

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

// With `step` luma columns to each of the result's.
ClScaling ChromaOf(const ClScaling& luma, int step) {
  return {{luma.from.w / step, luma.from.h / 2},
          {luma.to.w / step, luma.to.h / 2},
          luma.src_pitch,
          luma.dst_pitch};
}

// Two luma columns and one chroma pair in each work item.
int ResizeYUV420YBnClKernelRun(ResizeRun& run, const Row& row, const ClScaling& s) {
  ZOLVIC_TRY(run.Launch(row, {{s.to.w / 2, s.to.h}}, {}, s.scale_x(), s.scale_y(), s.src_pitch,
                        s.dst_pitch, s.from.w, s.from.h, s.to.w, s.to.h));
  return run.GiveBack("ZolvicUnmaplMat fail");
}

int ResizeYUV420UVBnClKernelRun(ResizeRun& run, const Row& row, const ClScaling& s) {
  const ClScaling c = ChromaOf(s, 1);
  ZOLVIC_TRY(run.Launch(row, {{s.to.w / 2, s.to.h / 2}}, {}, c.scale_x(), c.scale_y(), c.src_pitch,
                        c.dst_pitch, c.from.w, c.from.h, c.to.w, c.to.h, s.from.h,
                        s.to.h * s.dst_pitch));
  return run.GiveBack("ZolvicUnmaplMat fail");
}

int ResizeYUV420YNnClKernelRun(ResizeRun& run, const Row& row, const ClScaling& s) {
  ZOLVIC_TRY(run.Launch(row, {s.grid(4)}, {}, s.scale_x(), s.scale_y(), s.src_pitch, s.dst_pitch,
                        s.from.w, s.from.h, s.to.w, s.to.h, s.max_x(), s.max_y(), s.leftover(4),
                        s.last_whole(4)));
  return run.GiveBack("ZolvicUnmaplMat fail");
}

int ResizeYUV420UVNnClKernelRun(ResizeRun& run, const Row& row, const ClScaling& s) {
  const ClScaling c = ChromaOf(s, 2);
  ZOLVIC_TRY(run.Launch(row, {c.to}, {}, c.scale_x(), c.scale_y(), c.src_pitch, c.dst_pitch,
                        c.from.w, c.from.h, c.to.w, c.to.h, c.max_x(), c.max_y(),
                        s.from.h * s.src_pitch, s.to.h * s.dst_pitch));
  return run.GiveBack("ZolvicUnmaplMat fail");
}

using FrameRunner = int(ResizeRun& run, const Row& row, const ClScaling& s);

// The luma, then the chroma, on one pair of buffers; the reports carry the row function's site.
int ResizeFrame(const ZolvicMat& src, const ZolvicMat& dst, int tune, void* tune_param,
                const char* misaligned, const Row (&rows)[2], FrameRunner* luma_run,
                FrameRunner* chroma_run, CallSite site = {}) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}, site));
  ZOLVIC_TRY(Require(dst.type() == ZOLVIC_MAT_U8, "not img mat", site));
  ZOLVIC_TRY(Require((src.width() | dst.width() | src.height()) % 2 == 0, misaligned, site));
  const ClScaling luma{SplitYuv420(BytesOf(src)).luma.size(), SplitYuv420(BytesOf(dst)).luma.size(),
                       src.pitch, dst.pitch};
  // A frame without luma would send the kernels outside it.
  ZOLVIC_TRY(Require(luma.from.w > 0 && luma.from.h > 0 && luma.to.w > 0 && luma.to.h > 0,
                     "bad mat param", site));
  const auto usable = [&](const Row& row) {
    return row.elem_type == static_cast<uint32_t>(src.type()) &&
           row.layout == static_cast<uint32_t>(src.layout()) &&
           row.channels == static_cast<uint32_t>(src.channels());
  };
  const auto sized = [](const Row& row) { return row.get_gws && row.get_lws; };
  if (!usable(rows[0]) || !(sized(rows[0]) || sized(rows[1]))) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail", site);
  }
  ResizeRun run(tune, tune_param, site);
  ZOLVIC_TRY(run.Share(src, dst));
  // Each run gives the frames back to the host when it is done.
  if (luma_run(run, rows[0], luma) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "resize yuv bn fail", site);
  }
  ZOLVIC_TRY(run.ShareAgain());
  if (chroma_run(run, rows[1], luma) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "resize yuv bn fail", site);
  }
  return run.Finish("ZolvicUnmaplMat fail", site);
}

int ResizeYUVNnOpencl(const ZolvicMat& src, const ZolvicMat& dst, int tune, void* tune_param) {
  return ResizeFrame(src, dst, tune, tune_param, "img mat's w & h must align 2", kNnRows,
                     ResizeYUV420YNnClKernelRun, ResizeYUV420UVNnClKernelRun);
}

int ResizeYUVBnOpencl(const ZolvicMat& src, const ZolvicMat& dst, int tune, void* tune_param) {
  return ResizeFrame(src, dst, tune, tune_param, "img mat's w must align 2", kBnRows,
                     ResizeYUV420YBnClKernelRun, ResizeYUV420UVBnClKernelRun);
}

// Method and format.
constexpr ZolvicKernelRow<2, decltype(ResizeYUVBnOpencl)> kRows[] = {
    {{kNearest, ZOLVIC_IMG_NV12}, ResizeYUVNnOpencl, "ResizeYUVNnOpencl"},
    {{kBilinear, ZOLVIC_IMG_NV12}, ResizeYUVBnOpencl, "ResizeYUVBnOpencl"},
};

}  // namespace

int ZolvicResizeYUVOpencl(const ZolvicMat& src, const ZolvicMat& dst, int method, int format,
                          int tune, void* tune_param) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  ZOLVIC_TRY(Require(src.type() == dst.type()));
  return RunKernel(FindRow(kRows, {method, format}), "get func fail", src, dst, tune, tune_param);
}

}  // namespace zolvic
