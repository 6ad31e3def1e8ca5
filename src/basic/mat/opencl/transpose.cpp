#include "basic/mat/transpose.h"

#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
#include "basic/mat/opencl/transpose.cl.h"
#include "basic/runtime/opencl/cl_run.h"

namespace zolvic {
namespace {

constexpr ZolvicClKernelDesc kBlocks = {"mat_transpose_u8_cl", kTransposeCl, "TransposeU8"};
constexpr ZolvicClKernelDesc kStrip = {"mat_transpose_u8_cl", kTransposeCl, "TransposeU8Rem"};

int TransposeU8Opencl(const ZolvicMat& src, const ZolvicMat& dst, int tune, void* lws_param) {
  const auto [w, h] = src.size();
  const int x0 = w & ~7;
  const int y0 = h & ~7;

  ClRun run(tune, lws_param);
  cl_mem in = run.Read(src);
  cl_mem out = run.Write(dst);
  run.Launch(kBlocks, {w / 8, h / 8}, {32, kFillGroup}, in, out, h, w, src.pitch, dst.pitch);
  run.Launch(kStrip, {w - x0, h}, {kFillGroup, 512}, in, out, h, w, src.pitch, dst.pitch, x0, 0);
  run.Launch(kStrip, {w, h - y0}, {512, kFillGroup}, in, out, h, w, src.pitch, dst.pitch, 0, y0);
  return CheckStep(run.Finish(), "kernels run error");
}

constexpr ZolvicKernelRow<2, decltype(TransposeU8Opencl)> kRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST}, TransposeU8Opencl, "TransposeU8Opencl"},
};

}  // namespace

int TransposeOpencl(const ZolvicMat& src, const ZolvicMat& dst, int tune, void* lws_param) {
  return RunKernel(FindRow(kRows, {src.type(), src.layout()}), "get func fail", src, dst, tune,
                   lws_param);
}

}  // namespace zolvic
