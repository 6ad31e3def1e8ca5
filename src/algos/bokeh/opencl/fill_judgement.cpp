#include "algos/bokeh/core/fill_judgement.h"

#include "algos/bokeh/opencl/fill_judgement.cl.h"
#include "basic/runtime/opencl/cl_run.h"

namespace zolvic {

namespace {

// A matrix of the 2 n values over the caller's memory, which must be a block of the memory
// manager's, so that the device reads it in place.
int WrapPoints(const FillJudgementOperands& operands, ZolvicMat& points, CallSite site) {
  ZolvicMemInfo info{};
  if (ZolvicGetMemInfo(operands.points, &info) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicGetMemInfo fail...", site);
  }
  const int shape[] = {1, 1, 2 * operands.count};
  if (ZolvicInitMat(&points, 3, shape, ZOLVIC_MAT_S32, nullptr, ZOLVIC_LAYOUT_CH_LAST,
                    const_cast<int32_t*>(operands.points)) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicInitMat fail...", site);
  }
  if (ZolvicMatSetMemInfo(&points, &info, 1) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicMatSetMemInfo fail...", site);
  }
  return ZOLVIC_OK;
}

// The kernel takes the count too, for its bounds guard.
int FillJudgementClKernelRunBuffer(const ZolvicClKernelDesc& row, MatRef points, MatRef map,
                                   MatRef flags, const FillJudgementOperands& o, int tune,
                                   void* tune_param) {
  // The caller names the failed run; bringing the output back is the copy to the host.
  ClRunTexts texts = {CallSite(__LINE__, __func__)};
  texts.report_kernel = false;
  ClRun run(tune, tune_param);
  run.ReportAs(texts);
  run.Launch(row, {o.count, 1}, {1024, 1}, run.Read(points), run.Read(map), run.Write(flags),
             map.height(), map.width(), o.radius, o.x_min, o.x_max, o.count);
  return run.Finish("ZolvicCopyClBuffer2HostMat fail");
}

}  // namespace

int FillJudgementOpencl(const FillJudgementOperands& operands, int tune, void* tune_param) {
  static constexpr ZolvicClKernelDesc kKernel = {"fill_judgement_buffer", kFillJudgementCl,
                                                 "FillJudgementkernelBuffer"};
  const auto test = [&](const FillBounds& /*bounds*/, MatRef map, MatRef flags) {
    ZolvicMat points{};
    ZOLVIC_TRY(WrapPoints(operands, points, CallSite(__LINE__, "FillJudgementOpencl")));
    return CheckStep(
        FillJudgementClKernelRunBuffer(kKernel, points, map, flags, operands, tune, tune_param),
        "kernels run error", CallSite(__LINE__, "FillJudgementOpencl"));
  };
  return JudgeFill(operands, ZOLVIC_MAT_MEM_DEFAULT, test);
}

}  // namespace zolvic
