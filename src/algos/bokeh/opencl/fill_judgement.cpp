#include "algos/bokeh/core/fill_judgement.h"

#include "algos/bokeh/opencl/fill_judgement.cl.h"
#include "basic/runtime/opencl/cl_run.h"

namespace zolvic {

int FillJudgementOpencl(const FillJudgementOperands& operands, int tune, void* tune_param) {
  static constexpr ZolvicClKernelDesc kKernel = {"fill_judgement_buffer", kFillJudgementCl,
                                                 "FillJudgementkernelBuffer"};
  const auto test = [&](const FillBounds& bounds, MatRef grid, MatRef flags) {
    const MatPtr points = CreateMat({operands.count, 1}, 2, ZOLVIC_MAT_S32);
    if (!points) return PassOn(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail");
    CopyPlane(TightPlane(operands.points, operands.count, 1, 2), PlaneOf<int32_t>(*points));

    ClRun run(tune, tune_param);
    const cl_int4 corners = {{bounds.first.x, bounds.first.y, bounds.last.x, bounds.last.y}};
    run.Launch(kKernel, {operands.count, 1}, {1024, 1}, run.Read(*points), run.Read(grid),
               run.Write(flags), operands.count, grid.width(), operands.radius, corners);
    return CheckStep(run.Finish(), "kernels run error");
  };
  return JudgeFill(operands, ZOLVIC_MAT_MEM_DEFAULT, test);
}

}  // namespace zolvic
