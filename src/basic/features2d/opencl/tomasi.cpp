#include "basic/features2d/tomasi.h"

#include "basic/features2d/opencl/tomasi.cl.h"
#include "basic/runtime/opencl/cl_run.h"

namespace zolvic {
namespace {

constexpr ZolvicClKernelDesc kProducts = {"tomasi_cl_kernel", kTomasiCl,
                                          "TomasiSobelFilterCovU8C1"};
constexpr ZolvicClKernelDesc kBox = {"tomasi_cl_kernel", kTomasiCl, "TomasiBoxFilter3x3F32C3"};
constexpr ZolvicClKernelDesc kDilate = {"tomasi_cl_kernel", kTomasiCl, "TomasiDilateF32C1"};

ZolvicSize TomasiCol4Row1GetGws(const ZolvicMat& mat) {
  return {DivideUp(mat.width(), 4), mat.height()};
}

ZolvicSize TomasiBoxFilter3x3F32C3GetGws(const ZolvicMat& mat) {
  return {mat.width() / 3 + 1, mat.height()};
}

int StepOf(const ZolvicMat& mat) { return mat.pitch / ElemBytes(mat.elem_type); }

template <typename... Extra>
int RunPass(const ZolvicClKernelDesc& desc, ZolvicSize global, const ZolvicMat& src,
            const ZolvicMat& dst, int tune, void* tune_param, Extra... extra) {
  ZOLVIC_TRY(CheckStep(CheckTuneMode(desc, tune), "kernels run error"));
  ClRun run(tune, tune_param);
  cl_mem in = run.Read(src);
  cl_mem out = run.Write(dst);
  run.Launch(desc, global, {512, kFillGroup}, in, StepOf(src), StepOf(dst), src.width(),
             src.height(), extra..., out);
  return CheckStep(run.Finish(), "kernels run error");
}

int TomasiSobelFilterCovOpencl(const ZolvicMat& src, const ZolvicMat& dst, int tune,
                               void* tune_param, float scale) {
  return RunPass(kProducts, TomasiCol4Row1GetGws(src), src, dst, tune, tune_param, scale);
}

int TomasiBoxFilter3x3F32C3Opencl(const ZolvicMat& src, const ZolvicMat& dst, int tune,
                                  void* tune_param) {
  return RunPass(kBox, TomasiBoxFilter3x3F32C3GetGws(src), src, dst, tune, tune_param);
}

}  // namespace

int TomasiDilate3x3RectF32C1Opencl(const ZolvicMat& src, const ZolvicMat& dst, int tune,
                                   void* tune_param) {
  return RunPass(kDilate, TomasiCol4Row1GetGws(src), src, dst, tune, tune_param);
}

int CornerEigenValsVecsOpencl(const ZolvicMat& src, const ZolvicMat& dst, int block_size,
                              int aperture, int tune, void* tune_param) {
  const MatPtr products = CreateMat(src.size(), 3, ZOLVIC_MAT_F32, src.flag);
  if (!products) return FailCornerMap();
  ZOLVIC_TRY(TomasiSobelFilterCovOpencl(src, *products, tune, tune_param,
                                        DerivativeScale(block_size, aperture)));
  return TomasiBoxFilter3x3F32C3Opencl(*products, dst, tune, tune_param);
}

int GoodFeaturesToTrackOpencl(const ZolvicMat& src, ZolvicKeyPointArray*& out,
                              const CornerParam& param, int tune, void* tune_param) {
  const auto measure = [&](const ZolvicMat& map) {
    return CornerEigenValsVecsOpencl(src, map, param.block_size, param.aperture, tune, tune_param);
  };
  const auto dilate = [&](const ZolvicMat& map, const ZolvicMat& dilated) {
    return TomasiDilate3x3RectF32C1Opencl(map, dilated, tune, tune_param);
  };
  return RunTomasi(src, out, param,
                   {"tomasi opencl impl", src.flag, measure, KeepStrongNeon, dilate});
}

}  // namespace zolvic
