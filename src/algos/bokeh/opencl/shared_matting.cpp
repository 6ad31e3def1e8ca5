#include "algos/bokeh/opencl/shared_matting.h"

#include "algos/bokeh/opencl/shared_matting.cl.h"
#include "basic/mat/core/operands.h"
#include "basic/runtime/opencl/cl_run.h"

namespace zolvic {
namespace {

constexpr char kOptions[] =
    "-D ZOLVIC_BOKEH_SM_POW_NP=3 -D ZOLVIC_BOKEH_SM_POW_AP=2 -D ZOLVIC_BOKEH_SM_POW_DPF=1 "
    "-D ZOLVIC_BOKEH_SM_POW_DPB=4 -D ZOLVIC_BOKEH_SM_NP_RADIUS=1 -D ZOLVIC_BOKEH_SM_SIGMA_RADIUS=2 "
    "-D ZOLVIC_BOKEH_SM_BACKGROUND_TRI_VALUE=0 -D ZOLVIC_BOKEH_SM_FOREGROUND_TRI_VALUE=255 "
    "-D ZOLVIC_BOKEH_SM_SAMPLE_REFINE_RADIUS=3 -D ZOLVIC_BOKEH_SM_LOCAL_SMOOTH_NUM=100 "
    "-D ZOLVIC_BOKEH_SM_GREATEST_CONFIDENCE=255";

constexpr ZolvicClKernelDesc Kernel(const char* name) {
  return {"Bokeh_shared_matting", kSharedMattingCl, name, /*profiling=*/0, kOptions};
}

// The sizes of the kernels' records.
constexpr int kPointBytes = 8;
constexpr int kSamplesBytes = 4 * kPointBytes;
constexpr int kTupleBytes = 20;
constexpr int kFtupleBytes = 32;

// Records that only the kernels read, one for each pixel of `size`.
MatPtr CreateRecords(ZolvicSize size, int record_bytes) {
  return CreateMat(size, record_bytes, ZOLVIC_MAT_U8);
}

}  // namespace

int SharedMattingOpencl(ZolvicBokehHandle& /*handle*/, MatRef image, MatRef trimap,
                        const ZolvicSharedMattingParam& param, MatRef matte, MatRef confidence) {
  ZOLVIC_TRY(CheckImageKind({&image}));
  for (const ZolvicMat* mat : {&trimap, &matte, &confidence}) {
    ZOLVIC_TRY(Require(mat->type() == image.type()));
  }
  ZOLVIC_TRY(CheckSharedMatting(image, trimap, param, matte, confidence));
  if (image.empty()) return ZOLVIC_OK;

  const ZolvicSize size = image.size();
  const MatPtr label_mat = CreateRecords(size, 1), list_mat = CreateRecords(size, kPointBytes);
  const MatPtr index_mat = CreateRecords(size, sizeof(int)),
               trust_mat = CreateRecords(size, sizeof(float));
  const MatPtr estimate_mat = CreateRecords(size, kFtupleBytes);
  const MatPtr count_mat = CreateMat({1, 1}, 1, ZOLVIC_MAT_S32);
  if (!label_mat || !list_mat || !index_mat || !trust_mat || !estimate_mat || !count_mat) {
    return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail");
  }
  MatPtr f_mat, b_mat, tuple_mat;  // They must outlive the run.

  ClRun run;
  cl_mem colors = run.Read(image), labels = run.ReadWrite(*label_mat),
         list = run.ReadWrite(*list_mat);
  const cl_int2 extent = {{size.w, size.h}};
  const cl_int4 steps = {
      {image.planar() ? 1 : 3, image.pitch, image.planar() ? image.c_step : 1, 0}};
  ZOLVIC_TRY(run.Launch(Kernel("expandknown_kernel"), size, {32, 32}, colors, steps, extent,
                        run.Read(trimap), trimap.pitch, param.ki, param.kc, labels, list,
                        run.ReadWrite(*count_mat)));

  const int count = *PlaneOf<int>(*count_mat).data;
  const ZolvicSize unknown = {count, 1}, room = {std::max(count, 1), 1};
  f_mat = CreateRecords(room, kSamplesBytes);
  b_mat = CreateRecords(room, kSamplesBytes);
  tuple_mat = CreateRecords(room, kTupleBytes);
  if (!f_mat || !b_mat || !tuple_mat) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail");
  cl_mem f_samples = run.ReadWrite(*f_mat), b_samples = run.ReadWrite(*b_mat);
  cl_mem tuples = run.ReadWrite(*tuple_mat), index = run.ReadWrite(*index_mat);
  cl_mem estimates = run.ReadWrite(*estimate_mat), trust = run.ReadWrite(*trust_mat);
  cl_mem alpha = run.Write(matte);

  run.Launch(Kernel("sample_kernel"), unknown, {256, 1}, extent, labels, list, count, param.kg,
             f_samples, b_samples);
  run.Launch(Kernel("gathring_kernel"), unknown, {128, 1}, colors, steps, extent, labels, list,
             count, param.kg, f_samples, b_samples, tuples, index);
  run.Launch(Kernel("RefineSampleKnownMatteKernel"), size, {32, 1}, colors, steps, extent, labels,
             estimates, alpha, matte.pitch);
  run.Launch(Kernel("RefineSampleUnknownMatteKernel"), unknown, {64, 1}, colors, steps, extent,
             labels, list, count, tuples, index, estimates);
  run.Launch(Kernel("LocalSmoothKernel"), unknown, {16, 4}, colors, steps, extent, labels, list,
             count, estimates, alpha, matte.pitch, trust);
  run.Launch(Kernel("ConvertConfidenceKernel"), size, {32, 32}, extent, labels, trust,
             run.Write(confidence), confidence.pitch);
  return run.Finish();
}

}  // namespace zolvic
