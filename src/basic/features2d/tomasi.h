// The back ends of the minimum-eigenvalue detector. Each makes two maps in its own way, and one
// selection turns those into points.
#pragma once

#include "basic/features2d/key_points.h"
#include "basic/mat/border.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/utils/function_ref.h"

namespace zolvic {

struct CornerParam {
  int max_corners;
  int block_size;
  int aperture;
  int harris;
  double quality;
  float min_distance;
};

// The CPU dispatchers check their source, not `out`.
using CpuCornersBackEnd = int(const ZolvicMat* src, ZolvicKeyPointArray** out, int max_corners,
                              int block_size, int aperture, int harris, double quality,
                              float min_distance);
CpuCornersBackEnd GoodFeaturesToTrackNone, GoodFeaturesToTrackNeon;
// Checks its pointers; `harris` bit 0 asks for a measure this back end does not make.
int GoodFeaturesToTrackOpencl(const ZolvicMat* src, ZolvicKeyPointArray** out, int max_corners,
                              int block_size, int aperture, int harris, uint32_t tune,
                              const void* tune_param, double quality, float min_distance);

// The corner measure: for each pixel, the smaller eigenvalue of the gradients' covariance over its
// 3x3 neighbourhood. `dst` is F32 of the size of `src`.
int CornerEigenValsVecs(const ZolvicMat* src, ZolvicMat* dst, int block_size, int aperture,
                        ZolvicBorderType border);
int CornerEigenValsVecsNeon(const ZolvicMat* src, ZolvicMat* dst, int block_size, int aperture,
                            ZolvicBorderType border);
// With the reflect-101 border.
int CornerEigenValsVecsOpencl(const ZolvicMat* src, ZolvicMat* dst, int block_size, int aperture,
                              uint32_t tune, const void* tune_param);

// The three GPU steps on their own. Box: the smaller eigenvalue of each pixel from the 3x3 sums of
// an (xx, xy, yy) image. Dilate: each inner pixel of `dst` gets the maximum of its 3x3
// neighbourhood in `src`; `unused` is not read. All are F32 in ION or shared memory.
int TomasiSobelFilterCovOpencl(const ZolvicMat* src, ZolvicMat* dst, uint32_t tune,
                               const void* tune_param, float scale);
int TomasiBoxFilter3x3F32C3Opencl(const ZolvicMat* src, ZolvicMat* dst, uint32_t tune,
                                  const void* tune_param);
int TomasiDilate3x3RectF32C1Opencl(const ZolvicMat* src, ZolvicMat* dst, int unused, uint32_t tune,
                                   const void* tune_param);

// The pieces of the GPU steps: the work sizes of their rows, and the runs. `kind` 0 is the box, 1
// the dilate. A row is a ZolvicClKernelDescFn.
struct ZolvicClKernelDescFn;
struct ZolvicClEngine;
struct ZolvicClKernel;
struct ZolvicClWorkSize;
int TomasiCol4Row1GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* mat,
                         ZolvicClWorkSize* out);
int TomasiBoxFilter3x3F32C3GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                                  const ZolvicMat* mat, ZolvicClWorkSize* out);
int TomasiGetLws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                 uint32_t tune, const void* param);
int TomasiSobelFilterCovKernelU8Run(const ZolvicClKernelDescFn* row, const ZolvicMat* src,
                                    ZolvicMat* dst, uint32_t tune, const void* tune_param,
                                    float scale);
int TomasiBoxAndDilateRun(const ZolvicClKernelDescFn* row, const ZolvicMat* src, ZolvicMat* dst,
                          uint8_t kind, uint32_t tune, const void* tune_param);

// The kernels of the three back ends: the maps and the selection, on checked operands.
// Of the CPU ones `harris` is not read either, and the source is checked once the array is sized.
int TomasiNone(const ZolvicMat* src, ZolvicKeyPointArray** out, int max_corners, int block_size,
               int aperture, int harris, double quality, float min_distance);
int TomasiNeon(const ZolvicMat* src, ZolvicKeyPointArray** out, int max_corners, int block_size,
               int aperture, int harris, double quality, float min_distance);
// `harris` is not read: the dispatcher has refused it.
int TomasiOpencl(uint32_t tune, const void* tune_param, const ZolvicMat* src,
                 ZolvicKeyPointArray** out, int max_corners, int block_size, int aperture,
                 double quality, float min_distance);

// Clears what does not exceed `quality` times the largest element.
void KeepStrongNeon(PlaneView<float> measure, double quality);

// The two maps lie where the source does.
struct TomasiSteps {
  const char* reserve_failed;
  FunctionRef<int(const ZolvicMat& measure)> measure;
  void (*keep_strong)(PlaneView<float> measure, double quality);
  FunctionRef<int(const ZolvicMat& measure, const ZolvicMat& dilated)> dilate;
};

// Sizes the array, then runs the steps on `src` and appends the corners, reporting under the
// kernel's name.
int DetectCorners(const ZolvicMat* src, ZolvicKeyPointArray*& out, const CornerParam& param,
                  const TomasiSteps& steps, CallSite site);

// The dilate of the CPU back ends: `dilate` takes the measure with a border of zeros, each pixel
// of `dst` at the top left of its 3x3 neighbourhood. -3 when the bordered copy cannot be made.
using BorderedDilate = void (*)(PlaneView<const float> bordered, PlaneView<float> dst);
int DilateBordered(const ZolvicMat& measure, const ZolvicMat& dilated, BorderedDilate dilate,
                   CallSite site);

// Checks the arguments as every dispatcher does, and runs `kernel`, whose failure is reported
// with the table row's `name`; all under the dispatcher's name. `name` is null when no row takes
// the source.
int RunTomasi(const ZolvicMat& src, const CornerParam& param, const char* name,
              FunctionRef<int()> kernel, CallSite site);

// RunTomasi on the kernel of the back end's row for the source's type and layout, which `call`
// runs; a source that no row takes is refused before any kernel runs.
template <typename Row, size_t kRowCount, typename Call>
int RunTomasiRow(const Row (&rows)[kRowCount], const ZolvicMat& src, const CornerParam& param,
                 const Call& call, CallSite site) {
  const Row* const row = FindRow(rows, {src.type(), src.layout()});
  return RunTomasi(
      src, param, row ? row->name : nullptr, [&] { return call(row->kernel); }, site);
}

// The whole of a CPU dispatcher, whose name `site` gives: it checks its source, not `out`.
template <typename Row, size_t kRowCount>
int RunCpuTomasiRow(const Row (&rows)[kRowCount], const ZolvicMat* src, ZolvicKeyPointArray** out,
                    int max_corners, int block_size, int aperture, int harris, double quality,
                    float min_distance, CallSite site) {
  if (!src) return FailNull(site);
  const CornerParam param{max_corners, block_size, aperture, harris, quality, min_distance};
  return RunTomasiRow(
      rows, *src, param,
      [&](auto* kernel) {
        return kernel(src, out, max_corners, block_size, aperture, harris, quality, min_distance);
      },
      site);
}

// Appends the inner local maxima of `measure`, strongest first and `min_distance` apart. May throw.
int SelectCorners(PlaneView<const float> measure, PlaneView<const float> dilated,
                  const CornerParam& param, ZolvicKeyPointArray*& out, CallSite site);

// The factor on the Sobel derivatives of an image of `type`.
inline float DerivativeScale(int block_size, int aperture, uint32_t type = ZOLVIC_MAT_U8) {
  const double gain = aperture > 0 ? std::ldexp(1.0, aperture - 1) : aperture < 0 ? 8 : 4;
  return static_cast<float>(1 / (gain * block_size * (type == ZOLVIC_MAT_U8 ? 255 : 1)));
}

// Of the matrix [xx xy; xy yy].
inline float SmallerEigenvalue(float xx, float xy, float yy) {
  const float half_gap = (xx - yy) * 0.5F;
  return std::fma(xx + yy, 0.5F, -std::sqrt(std::fma(half_gap, half_gap, xy * xy)));
}

inline float MaxAround(PlaneView<const float> plane, int x, int y) {
  const auto row_max = [&](int row) {
    const float* at = plane.row(row) + x;
    return std::max(std::max(at[-1], at[0]), at[1]);
  };
  return std::max(std::max(row_max(y - 1), row_max(y)), row_max(y + 1));
}

inline int FailCornerMap(CallSite site = {}) {
  return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail...\n", site);
}

}  // namespace zolvic
