#include "basic/mat/core/operands.h"
#include "basic/pyramids/opencl/pyramid_down.cl.h"
#include "basic/pyramids/opencl/pyramid_up.cl.h"
#include "basic/pyramids/step_back_ends.h"
#include "basic/runtime/opencl/cl_run.h"

namespace zolvic {
namespace {

constexpr ZolvicClKernelDesc kDown = {"pyramid_down_5x5_cl_u8c1", kPyramidDownCl,
                                      "PyramidDown5x5U8C1"};
constexpr ZolvicClKernelDesc kUp = {"pyramid_up_5x5_cl_u8c1", kPyramidUpCl, "PyramidUp5x5U8C1"};

// Both kernels have one work item for four pixels of the smaller level, whose size they take first.
template <typename... Extra>
int RunStep(const ZolvicClKernelDesc& desc, int group_width, const ZolvicMat& src,
            const ZolvicMat& dst, int tune, void* param, ZolvicSize smaller, Extra... extra) {
  ZOLVIC_TRY(CheckTuneMode(desc, tune));
  ClRun run(tune, param);
  cl_mem in = run.Read(src);
  cl_mem out = run.Write(dst);
  run.Launch(desc, {DivideUp(smaller.w, 4), smaller.h}, {group_width, kFillGroup}, in, out,
             src.pitch, dst.pitch, smaller.h, smaller.w, extra...);
  return CheckStep(run.Finish(), "kernels run error");
}

int PyramidDown5x5OpenclU8C1(const ZolvicMat& src, const ZolvicMat& dst, int tune, void* param) {
  return RunStep(kDown, 128, src, dst, tune, param, dst.size(), src.height(), src.width());
}

int PyramidUp5x5OpenclU8C1(const ZolvicMat& src, const ZolvicMat& dst, int tune, void* param) {
  return RunStep(kUp, 256, src, dst, tune, param, src.size());
}

using Row = ZolvicKernelRow<3, decltype(PyramidDown5x5OpenclU8C1)>;

constexpr Row kDownRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 5}, PyramidDown5x5OpenclU8C1, kPyramidDownName},
};
constexpr Row kUpRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 5}, PyramidUp5x5OpenclU8C1, kPyramidUpName},
};

}  // namespace

int ZolvicPyramidDownOpencl(const ZolvicMat& src, const ZolvicMat& dst, int ksize, int tune,
                            void* param) {
  ZOLVIC_TRY(CheckPyramidDown(src, dst));
  ZOLVIC_TRY(Require(!Overlap(src, dst)));
  return RunKernel(FindRow(kDownRows, {src.type(), src.layout(), ksize}), "get func fail", src, dst,
                   tune, param);
}

int ZolvicPyramidUpOpencl(const ZolvicMat& src, const ZolvicMat& dst, int ksize, int tune,
                          void* param) {
  ZOLVIC_TRY(CheckPyramidUp(src, dst));
  return RunKernel(FindRow(kUpRows, {src.type(), src.layout(), ksize}), "get func fail", src, dst,
                   tune, param);
}

}  // namespace zolvic
