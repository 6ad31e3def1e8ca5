#include "algos/bokeh/core/fill_judgement.h"

#include "algos/bokeh/opencl/fill_judgement.cl.h"
#include "basic/runtime/opencl/cl_run.h"
#include "basic/runtime/opencl/engine.h"

namespace zolvic {

namespace {

constexpr ZolvicClKernelDesc kFillJudgement = {"fill_judgement_buffer", kFillJudgementCl,
                                               "FillJudgementkernelBuffer"};

// A matrix of the 2 n values over the caller's memory, which must be a block of the memory
// manager's, so that the device reads it in place.
int WrapPoints(const int32_t* points, uint32_t n, ZolvicMat& list, CallSite site) {
  ZolvicMemInfo info{};
  if (ZolvicGetMemInfo(points, &info) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicGetMemInfo fail...", site);
  }
  const int shape[] = {1, 1, static_cast<int>(2 * n)};
  if (ZolvicInitMat(&list, 3, shape, ZOLVIC_MAT_S32, nullptr, ZOLVIC_LAYOUT_CH_LAST,
                    const_cast<int32_t*>(points)) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicInitMat fail...", site);
  }
  if (ZolvicMatSetMemInfo(&list, &info, 1) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicMatSetMemInfo fail...", site);
  }
  return ZOLVIC_OK;
}

// The kernel also takes the number of flags, for its bounds guard.
int FillJudgementClKernelRunBuffer(const ZolvicClKernelDesc* row, const ZolvicMat* points,
                                   const ZolvicMat* map, ZolvicMat* flags, uint32_t height,
                                   uint32_t width, uint32_t win_size, uint32_t left_gap,
                                   uint32_t right_gap, uint32_t tune, void* tune_param) {
  const CallSite site(__LINE__, __func__);
  if (!points || !map || !flags) return FailNull(site);
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail", site);
  // The caller names the failed run. The output is copied back, and handed back to the host when
  // it is shared memory, before the times are read and the tuning fed.
  ClRunTexts texts = {site};
  texts.init_buffer = "ZolvicInitClBuffer fail";
  texts.report_kernel = false;
  texts.times_last = true;
  ClRun run(static_cast<int>(tune), tune_param);
  run.ReportAs(texts);
  const int n = flags->width();
  const cl_mem listed = run.Read(*points), placed = run.Read(*map), out = run.Write(*flags);
  run.Launch(*row, {n, 1}, {1024, 1}, listed, placed, out, static_cast<cl_int>(height),
             static_cast<cl_int>(width), static_cast<cl_int>(win_size),
             static_cast<cl_int>(left_gap), static_cast<cl_int>(right_gap), cl_int{n});
  if (run.CopyBack(out, site) != ZOLVIC_OK) return ZOLVIC_ERR_UNKNOWN;
  run.Finish("ZolvicCopyClBuffer2HostMat fail");
  return run.TakeTimes();
}

}  // namespace

int FillJudgementOpencl(ZolvicBokehHandle* handle, const int32_t* points, int32_t* kept,
                        uint32_t height, uint32_t width, uint32_t win_size, uint32_t left_gap,
                        uint32_t right_gap, uint32_t n, int32_t* count, uint32_t tune,
                        void* tune_param) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !points || !kept) return FailNull(site);
  // Kept pairs land from index *count on, which must be there and not before the caller's array.
  if (!count) return FailNull(site);
  if (*count < 0) return Fail(ZOLVIC_ERR_BAD_ARG, "bad param", site);
  const ZolvicSize size = {static_cast<int>(width), static_cast<int>(height)};
  const MatPtr map = CreateMat(size, 1, ZOLVIC_MAT_S32);
  if (!map) return PassOn(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail", site);
  const MatPtr flags = CreateMat({static_cast<int>(n), 1}, 1, ZOLVIC_MAT_U8);
  if (!flags) return PassOn(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail", site);

  ZolvicMat list{};
  if (WrapPoints(points, n, list, site) != ZOLVIC_OK) return ZOLVIC_ERR_UNKNOWN;

  const PlaneView<int32_t> cells = PlaneOf<int32_t>(*map);
  for (uint32_t k = 0; k < n; ++k) {
    const int32_t x = points[2 * k], y = points[2 * k + 1];
    if (x >= 0 && x < size.w && y >= 0 && y < size.h) cells.row(y)[x] = static_cast<int32_t>(k);
  }

  ZOLVIC_TRY(CheckStep(
      FillJudgementClKernelRunBuffer(&kFillJudgement, &list, map.get(), flags.get(), height, width,
                                     win_size, left_gap, right_gap, tune, tune_param),
      "kernels run error", site));
  for (uint32_t k = 0; k < n; ++k) {
    if (flags->data[k] == 1) std::copy_n(points + 2 * k, 2, kept + ptrdiff_t{2} * (*count)++);
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
