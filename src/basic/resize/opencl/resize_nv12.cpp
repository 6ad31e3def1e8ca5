// NV12 frames: a run over the luma, then one over the chroma, on one pair of buffers.
#include "basic/resize/opencl/bilinear_nv12.cl.h"
#include "basic/resize/opencl/nearest_nv12.cl.h"
#include "basic/resize/opencl/resize_run.h"
#include "basic/resize/table.h"
#include "basic/resize/yuv.h"

namespace zolvic {
namespace {

constexpr ZolvicClKernelDesc kBnLuma = {"yuv420_bn_ker", kBilinearNv12Cl, "ResizeBnScaleY"};
constexpr ZolvicClKernelDesc kBnChroma = {"yuv420_bn_ker", kBilinearNv12Cl, "ResizeBnScaleUV"};
constexpr ZolvicClKernelDesc kNnLuma = {"yuv420_nn_ker", kNearestNv12Cl, "ResizeNnScaleY"};
constexpr ZolvicClKernelDesc kNnChroma = {"yuv420_nn_ker", kNearestNv12Cl, "ResizeNnScaleUV"};

// With `step` luma columns to each of the result's.
ClScaling ChromaOf(const ClScaling& luma, int step) {
  return {{luma.from.w / step, luma.from.h / 2},
          {luma.to.w / step, luma.to.h / 2},
          luma.src_pitch,
          luma.dst_pitch};
}

// Two luma columns and one chroma pair in each work item.
int ResizeYUV420YBnClKernelRun(ResizeRun& run, const ClScaling& s) {
  return run.LaunchScaled(kBnLuma, {s.to.w / 2, s.to.h}, kOneRowGroups, s);
}

int ResizeYUV420UVBnClKernelRun(ResizeRun& run, const ClScaling& s) {
  return run.LaunchScaled(kBnChroma, {s.to.w / 2, s.to.h / 2}, kOneRowGroups, ChromaOf(s, 1),
                          s.from.h, s.to.h * s.dst_pitch);
}

int ResizeYUV420YNnClKernelRun(ResizeRun& run, const ClScaling& s) {
  return run.LaunchNearest(kNnLuma, s.grid(4), kTwoRowGroups, s, s.leftover(4), s.last_whole(4));
}

int ResizeYUV420UVNnClKernelRun(ResizeRun& run, const ClScaling& s) {
  const ClScaling chroma = ChromaOf(s, 2);
  return run.LaunchNearest(kNnChroma, chroma.to, kTwoRowGroups, chroma, s.from.h * s.src_pitch,
                           s.to.h * s.dst_pitch);
}

int LaunchBilinear(ResizeRun& run, const ClScaling& s) {
  ZOLVIC_TRY(ResizeYUV420YBnClKernelRun(run, s));
  return ResizeYUV420UVBnClKernelRun(run, s);
}

int LaunchNearest(ResizeRun& run, const ClScaling& s) {
  ZOLVIC_TRY(ResizeYUV420YNnClKernelRun(run, s));
  return ResizeYUV420UVNnClKernelRun(run, s);
}

int ResizeFrame(const ZolvicMat& src, const ZolvicMat& dst, int tune, void* tune_param,
                const char* misaligned, int (*launch)(ResizeRun&, const ClScaling&),
                CallSite site = {}) {
  ZOLVIC_TRY(Require((src.width() | dst.width() | src.height()) % 2 == 0, misaligned, site));
  const ClScaling luma{SplitYuv420(BytesOf(src)).luma.size(), SplitYuv420(BytesOf(dst)).luma.size(),
                       src.pitch, dst.pitch};
  ZOLVIC_TRY(CheckLumaSizes({luma.from, luma.to}, site));
  ResizeRun run(src, dst, tune, tune_param);
  return run.Finish(launch(run, luma), "resize yuv bn fail");
}

int ResizeYUVNnOpencl(const ZolvicMat& src, const ZolvicMat& dst, int tune, void* tune_param) {
  return ResizeFrame(src, dst, tune, tune_param, "img mat's w & h must align 2", LaunchNearest);
}

int ResizeYUVBnOpencl(const ZolvicMat& src, const ZolvicMat& dst, int tune, void* tune_param) {
  return ResizeFrame(src, dst, tune, tune_param, "img mat's w must align 2", LaunchBilinear);
}

constexpr ZolvicKernelRow<3, decltype(ResizeYUVBnOpencl)> kRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV12, kNearest}, ResizeYUVNnOpencl, "ResizeYUVNnOpencl"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV12, kBilinear}, ResizeYUVBnOpencl, "ResizeYUVBnOpencl"},
};

}  // namespace

int ZolvicResizeYUVOpencl(const ZolvicMat& src, const ZolvicMat& dst, int method, int format,
                          int tune, void* tune_param) {
  ZOLVIC_TRY(Require(!Overlap(src, dst)));
  return RunKernel(FindResizeRow(kRows, src, format, method), "get func fail", src, dst, tune,
                   tune_param);
}

}  // namespace zolvic
