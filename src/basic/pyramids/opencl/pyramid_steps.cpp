#include "basic/mat/core/operands.h"
#include "basic/pyramids/opencl/pyramid_down.cl.h"
#include "basic/pyramids/opencl/pyramid_up.cl.h"
#include "basic/pyramids/step_back_ends.h"
#include "basic/runtime/opencl/cl_run.h"

namespace zolvic {
namespace {

// One work item for four pixels of a row of `mat`, the smaller level.
int QuarterRowsGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* mat,
                   ZolvicClWorkSize* out, CallSite site) {
  if (!engine || !kernel || !mat || !out) return FailNull(site);
  *out = {2, {static_cast<size_t>(DivideUp(mat->width(), 4)), static_cast<size_t>(mat->height())}};
  return ZOLVIC_OK;
}

}  // namespace

// Down: the destination's size; up: the source's. The runs compute the same sizes themselves.
int PyramidDown5x5GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* mat,
                         ZolvicClWorkSize* out) {
  return QuarterRowsGws(engine, kernel, mat, out, {__LINE__, "PyramidDown5x5GetGws"});
}

int PyramidUp5x5GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* mat,
                       ZolvicClWorkSize* out) {
  return QuarterRowsGws(engine, kernel, mat, out, {__LINE__, "PyramidUp5x5GetGws"});
}

int PyramidDown5x5GetLws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                         ZolvicClWorkSize* out, uint32_t tune, const void* param) {
  return RowsOfLocalSize(engine, kernel, out, tune, param, 128, {__LINE__, "PyramidDown5x5GetLws"});
}

int PyramidUp5x5GetLws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                       uint32_t tune, const void* param) {
  return RowsOfLocalSize(engine, kernel, out, tune, param, 256, {__LINE__, "PyramidUp5x5GetLws"});
}

namespace {

constexpr ZolvicClKernelDesc kDown = {"pyramid_down_5x5_cl_u8c1", kPyramidDownCl,
                                      "PyramidDown5x5U8C1"};
constexpr ZolvicClKernelDesc kUp = {"pyramid_up_5x5_cl_u8c1", kPyramidUpCl, "PyramidUp5x5U8C1"};

using LocalSize = int(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                      uint32_t tune, const void* param);

// Both kernels take the size of the smaller level first, and one work item for four pixels of
// its row. The destination is passed read-write. The steps report under the run's name, the local
// size under its function's, and a failed run under `site`'s.
template <typename... Extra>
int RunStep(const ZolvicClKernelDesc& desc, LocalSize* local_size, const char* run_name,
            const ZolvicMat* src, ZolvicMat* dst, uint32_t tune, void* param, bool down,
            CallSite site, Extra... extra) {
  if (!src || !dst) return FailNull(site);
  ZOLVIC_TRY(CheckImageKind({src, dst}, site));
  const ZolvicMat& smaller = down ? *dst : *src;
  const int tuning = static_cast<int>(tune);
  ClRunTexts texts = {
      {__LINE__, run_name},     "ZolvicInitClKernel fail",           "ZolvicSetClKernelArg fail",
      "ZolvicWaitClEvent fail", "ZolvicUpdateTuneParam kernel fail",
      /*report_kernel=*/false};
  // The times come after the destination is copied back and handed back to the host.
  texts.times_last = true;
  int status = CheckTuneMode(desc, tuning, texts.site);
  if (status == ZOLVIC_OK) {
    ClRun run(tuning, param);
    run.ReportAs(texts);
    cl_mem in = run.Read(*src);
    cl_mem out = run.ReadWrite(*dst);
    // The row's own sizes; a local size that cannot be had is reported once more by the run.
    const auto sizes = [&](const ZolvicClKernel& kernel, ZolvicClWorkSize& global,
                           ZolvicClWorkSize& local) {
      global = {2,
                {static_cast<size_t>(DivideUp(smaller.width(), 4)),
                 static_cast<size_t>(smaller.height())}};
      return CheckStep(local_size(ZolvicGetClEngine(), &kernel, &local, tune, param),
                       "SetKernelLocalWorkSize 8x1 fail", texts.site);
    };
    run.LaunchSized(desc, sizes, in, out, src->pitch, dst->pitch, smaller.height(), smaller.width(),
                    extra...);
    const bool copied = run.CopyBack(out, texts.site) == ZOLVIC_OK;
    status = run.Finish();
    if (status == ZOLVIC_OK) status = copied ? run.TakeTimes() : ZOLVIC_ERR_UNKNOWN;
  }
  return status == ZOLVIC_OK ? ZOLVIC_OK : Fail(ZOLVIC_ERR_UNKNOWN, "kernels run error", site);
}

int PyramidDown5x5OpenclU8C1(const ZolvicMat* src, ZolvicMat* dst, uint32_t tune, void* param) {
  const CallSite site = {__LINE__, "PyramidDown5x5OpenclU8C1"};
  if (!src) return FailNull(site);
  return RunStep(kDown, PyramidDown5x5GetLws, "PyramidDown5x5U8C1ClKernelRun", src, dst, tune,
                 param, /*down=*/true, site, src->height(), src->width());
}

int PyramidUp5x5OpenclU8C1(const ZolvicMat* src, ZolvicMat* dst, uint32_t tune, void* param) {
  return RunStep(kUp, PyramidUp5x5GetLws, "PyramidUp5x5U8C1ClKernelRun", src, dst, tune, param,
                 /*down=*/false, {__LINE__, "PyramidUp5x5OpenclU8C1"});
}

// Keyed by element type, layout, kernel size and a fourth key that is 0.
using Row = ZolvicKernelRow4<decltype(PyramidDown5x5OpenclU8C1)>;

constexpr Row kDownRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 5, 0}, PyramidDown5x5OpenclU8C1, kPyramidDownName},
};
constexpr Row kUpRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 5, 0}, PyramidUp5x5OpenclU8C1, kPyramidUpName},
};

}  // namespace

int ZolvicPyramidDownOpencl(const ZolvicMat* src, ZolvicMat* dst, ZolvicBorderType /*border*/,
                            int ksize, uint32_t tune, void* param) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckPyramidDown(*src, *dst));
  ZOLVIC_TRY(Require(!Overlap(*src, *dst), "bad mat param"));
  return RunKernel(FindRow(kDownRows, {src->type(), src->layout(), ksize, 0}), "get func fail", src,
                   dst, tune, param);
}

int ZolvicPyramidUpOpencl(const ZolvicMat* src, ZolvicMat* dst, ZolvicBorderType /*border*/,
                          int ksize, uint32_t tune, void* param) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckPyramidUp(*src, *dst));
  return RunKernel(FindRow(kUpRows, {src->type(), src->layout(), ksize, 0}), "get func fail", src,
                   dst, tune, param);
}

}  // namespace zolvic
