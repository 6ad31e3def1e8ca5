/*
 * Runs the corner measure and the dilation as OpenCL kernels and leaves thresholding and selection
 * to the CPU. One kernel goes from the U8 source straight to the gradient products, a second from
 * the products to the smaller eigenvalue, and a third takes the 3x3 maximum. Each run launches,
 * copies back and finishes before it returns, so the next step can use its result. TomasiOpencl
 * feeds the steps to DetectCorners, and GoodFeaturesToTrackOpencl checks the pointers and picks
 * the table row.
 */
#include "basic/features2d/tomasi.h"

#include "basic/features2d/opencl/tomasi.cl.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
#include "basic/runtime/opencl/cl_run.h"

namespace zolvic {

// One work item covers four columns of one row, with the last group rounded up: width 10 gives (10
// + 3) / 4 = 3 items across.
int TomasiCol4Row1GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* mat,
                         ZolvicClWorkSize* out) {
  if (!engine || !kernel || !mat || !out) return FailNull();
  *out = {2, {static_cast<size_t>((mat->width() + 3) / 4), static_cast<size_t>(mat->height())}};
  return ZOLVIC_OK;
}

// The count across is one more than the whole groups of three, even when the width divides evenly:
// 9, 10 and 11 all give 4.
int TomasiBoxFilter3x3F32C3GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                                  const ZolvicMat* mat, ZolvicClWorkSize* out) {
  if (!engine || !kernel || !mat || !out) return FailNull();
  *out = {2, {static_cast<size_t>(mat->width() / 3 + 1), static_cast<size_t>(mat->height())}};
  return ZOLVIC_OK;
}

int TomasiGetLws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                 uint32_t tune, const void* param) {
  return RowsOfLocalSize(engine, kernel, out, tune, param, 512, {__LINE__, "TomasiGetLws"});
}

namespace {

// The three rows name kernels of one program text and share the local size function; only the box
// has a global size function of its own.
constexpr ZolvicClKernelDescFn kCovariance = {
    {"tomasi_cl_kernel", kTomasiCl, "TomasiSobelFilterCovU8C1"},
    TomasiCol4Row1GetGws,
    TomasiGetLws};
constexpr ZolvicClKernelDescFn kBox = {{"tomasi_cl_kernel", kTomasiCl, "TomasiBoxFilter3x3F32C3"},
                                       TomasiBoxFilter3x3F32C3GetGws,
                                       TomasiGetLws};
constexpr ZolvicClKernelDescFn kDilate = {
    {"tomasi_cl_kernel", kTomasiCl, "TomasiDilateF32C1"}, TomasiCol4Row1GetGws, TomasiGetLws};

// Turns a pitch in bytes into a step in elements: 256 bytes of four-byte elements make 64.
int StepOf(const ZolvicMat& mat) { return mat.pitch / ElemBytes(mat.elem_type); }

int CheckOperands(const ZolvicMat* src, const ZolvicMat* dst, CallSite site) {
  if (!src || !dst) return FailNull(site);
  return CheckImageKind({src, dst}, site);
}

// -1 for a failed run, after its own report.
int ReportRun(int status, CallSite site) {
  // The run's own code is lost here; a caller that needs it has to use the Run functions directly.
  return status == ZOLVIC_OK ? ZOLVIC_OK : Fail(ZOLVIC_ERR_UNKNOWN, "kernels run error", site);
}

}  // namespace

int TomasiSobelFilterCovKernelU8Run(const ZolvicClKernelDescFn* row, const ZolvicMat* src,
                                    ZolvicMat* dst, uint32_t tune, const void* tune_param,
                                    float scale) {
  if (!row || !src || !dst) return FailNull();
  ZOLVIC_TRY(CheckTuneMode(row->desc, static_cast<int>(tune)));
  const ClRunTexts texts = {{},
                            "ZolvicInitClKernel sobel fail",
                            "ZolvicSetClKernelArg sobel fail",
                            "ZolvicWaitClEvent sobel fail",
                            "ZolvicUpdateTuneParam fail",
                            /*report_kernel=*/false};
  ClRun run(static_cast<int>(tune), const_cast<void*>(tune_param));
  run.ReportAs(texts);
  cl_mem in = run.Read(*src);
  cl_mem out = run.Write(*dst);
  // The source pitch goes in bytes, which for U8 equals elements, while the F32 destination step
  // is converted. The order has to match the kernel's parameters, since OpenCL arguments are set
  // by position.
  run.Launch(*row, *src, in, src->pitch, StepOf(*dst), src->width(), src->height(), scale, out);
  // Finish is called even when the copy has failed, so the run is closed on both paths; the copy's
  // code then wins over that of Finish.
  const int copied = run.CopyBack(out, {__LINE__, "TomasiSobelFilterCovKernelU8Run"});
  const int finished = run.Finish();
  return copied != ZOLVIC_OK ? copied : finished;
}

// `kind` decides only the range check and the messages; the kernel and its sizes come from `row`.
// The caller must keep the two in step, 0 with kBox and 1 with kDilate.
int TomasiBoxAndDilateRun(const ZolvicClKernelDescFn* row, const ZolvicMat* src, ZolvicMat* dst,
                          uint8_t kind, uint32_t tune, const void* tune_param) {
  if (!row || !src || !dst) return FailNull();
  ZOLVIC_TRY(CheckTuneMode(row->desc, static_cast<int>(tune)));
  const CallSite site = {__LINE__, "TomasiBoxAndDilateRun"};
  const ClRunTexts texts = {site,
                            "ZolvicInitClKernel box or dilate fail",
                            "ZolvicSetClKernelArg box or dilate fail",
                            "ZolvicWaitClEvent box or dilate fail",
                            "ZolvicUpdateTuneParam fail",
                            /*report_kernel=*/false};
  ClRun run(static_cast<int>(tune), const_cast<void*>(tune_param));
  run.ReportAs(texts);
  cl_mem in = run.Read(*src);
  cl_mem out = run.Write(*dst);
  // A kind that is neither shows only when the work sizes are wanted, after the arguments.
  const auto sizes = [&](const ZolvicClKernel& kernel, ZolvicClWorkSize& global,
                         ZolvicClWorkSize& local) -> int {
    if (kind > 1) return Fail(ZOLVIC_ERR_UNKNOWN, "SetKernelGlobal/LocalWorkSize fail", site);
    ZolvicClEngine* const engine = ZolvicGetClEngine();
    // Caught here so that the message can name the step; get_gws would report no more than a null
    // pointer.
    if (!engine) {
      return Fail(
          ZOLVIC_ERR_UNKNOWN,
          kind == 0 ? "SetKernelGlobalWorkSize Box fail" : "SetKernelGlobalWorkSize Dilate fail",
          site);
    }
    ZOLVIC_TRY(row->get_gws(engine, &kernel, src, &global));
    return row->get_lws(engine, &kernel, &local, tune, tune_param);
  };
  // Box and dilate both work on F32 images, so both steps go in elements, and unlike the
  // covariance launch there is no scale.
  run.LaunchSized(row->desc, sizes, in, StepOf(*src), StepOf(*dst), src->width(), src->height(),
                  out);
  const int copied = run.CopyBack(out, site);
  const int finished = run.Finish();
  return copied != ZOLVIC_OK ? copied : finished;
}

int TomasiSobelFilterCovOpencl(const ZolvicMat* src, ZolvicMat* dst, uint32_t tune,
                               const void* tune_param, float scale) {
  ZOLVIC_TRY(CheckOperands(src, dst, {}));
  return ReportRun(TomasiSobelFilterCovKernelU8Run(&kCovariance, src, dst, tune, tune_param, scale),
                   {});
}

int TomasiBoxFilter3x3F32C3Opencl(const ZolvicMat* src, ZolvicMat* dst, uint32_t tune,
                                  const void* tune_param) {
  ZOLVIC_TRY(CheckOperands(src, dst, {}));
  return ReportRun(TomasiBoxAndDilateRun(&kBox, src, dst, 0, tune, tune_param), {});
}

int TomasiDilate3x3RectF32C1Opencl(const ZolvicMat* src, ZolvicMat* dst, int /*unused*/,
                                   uint32_t tune, const void* tune_param) {
  ZOLVIC_TRY(CheckOperands(src, dst, {}));
  return ReportRun(TomasiBoxAndDilateRun(&kDilate, src, dst, 1, tune, tune_param), {});
}

int CornerEigenValsVecsOpencl(const ZolvicMat* src, ZolvicMat* dst, int block_size, int aperture,
                              uint32_t tune, const void* tune_param) {
  if (!src || !dst) return FailNull();
  const MatPtr products = CreateMat(src->size(), 3, ZOLVIC_MAT_F32, src->flag);
  if (!products) return FailCornerMap();
  // The failed step has already reported itself, so only a code goes back. DerivativeScale is left
  // at its U8 default, 1/3060 for block size 3 and aperture 3.
  if (TomasiSobelFilterCovOpencl(src, products.get(), tune, tune_param,
                                 DerivativeScale(block_size, aperture)) != ZOLVIC_OK) {
    return ZOLVIC_ERR_UNKNOWN;
  }
  // `dst` has not been checked yet: the covariance call saw only `src` and the products.
  ZOLVIC_TRY(CheckImageKind({products.get(), dst}));
  return ReportRun(TomasiBoxAndDilateRun(&kBox, products.get(), dst, 0, tune, tune_param), {});
}

int TomasiOpencl(uint32_t tune, const void* tune_param, const ZolvicMat* src,
                 ZolvicKeyPointArray** out, int max_corners, int block_size, int aperture,
                 double quality, float min_distance) {
  const CallSite site = {__LINE__, "TomasiOpencl"};
  // The selection sizes the array behind `out` before it looks at the source.
  if (!out) return FailNull(site);
  const CornerParam param{max_corners, block_size, aperture, 0, quality, min_distance};
  // The selection hands over its maps as views of matrices it owns and writes.
  const auto measure = [&](const ZolvicMat& map) {
    return CornerEigenValsVecsOpencl(src, const_cast<ZolvicMat*>(&map), block_size, aperture, tune,
                                     tune_param);
  };
  // The steps of TomasiDilate3x3RectF32C1Opencl, under this name.
  const auto dilate = [&](const ZolvicMat& map, const ZolvicMat& dilated) {
    ZOLVIC_TRY(CheckOperands(&map, &dilated, site));
    return ReportRun(TomasiBoxAndDilateRun(&kDilate, &map, const_cast<ZolvicMat*>(&dilated), 1,
                                           tune, tune_param),
                     site);
  };
  // KeepStrongNeon works on the CPU between the two GPU steps. It needs the measure copied back by
  // the box run, and the dilate run then has to read the cleared values from the same matrix.
  return DetectCorners(src, *out, param,
                       {"ZolvicAllocate fail...\n", measure, KeepStrongNeon, dilate}, site);
}

namespace {

using TomasiRow = ZolvicKernelRow<2, decltype(TomasiOpencl)>;

constexpr TomasiRow kTomasiRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST}, TomasiOpencl, "tomasi opencl impl"},
};

}  // namespace

int GoodFeaturesToTrackOpencl(const ZolvicMat* src, ZolvicKeyPointArray** out, int max_corners,
                              int block_size, int aperture, int harris, uint32_t tune,
                              const void* tune_param, double quality, float min_distance) {
  const CallSite site = {__LINE__, "GoodFeaturesToTrackOpencl"};
  if (!src || !out) return FailNull(site);
  // `harris` is passed on as given so that RunTomasi can refuse bit 0; the kernel call below drops
  // it.
  const CornerParam param{max_corners, block_size, aperture, harris, quality, min_distance};
  return RunTomasiRow(
      kTomasiRows, *src, param,
      [&](auto* kernel) {
        return kernel(tune, tune_param, src, out, max_corners, block_size, aperture, quality,
                      min_distance);
      },
      site);
}

}  // namespace zolvic
