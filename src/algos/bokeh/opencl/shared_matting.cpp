#include "algos/bokeh/opencl/shared_matting.h"

#include "algos/bokeh/opencl/shared_matting.cl.h"
#include "basic/mat/core/operands.h"
#include "basic/runtime/opencl/cl_run.h"

namespace zolvic {
namespace {

// The two floating-point macros print as "%f" does; no kernel reads them.
constexpr char kOptions[] =
    "-D ZOLVIC_BOKEH_SM_POW_NP=3 -D ZOLVIC_BOKEH_SM_POW_AP=2 -D ZOLVIC_BOKEH_SM_POW_DPF=1    "
    "-D ZOLVIC_BOKEH_SM_POW_DPB=4 -D ZOLVIC_BOKEH_SM_NP_RADIUS=1 -D ZOLVIC_BOKEH_SM_SIGMA_RADIUS=2 "
    "    "
    "-D ZOLVIC_BOKEH_SM_GMIN_MINIMUM=0.000000 -D ZOLVIC_BOKEH_SM_BACKGROUND_TRI_VALUE=0 "
    "-D ZOLVIC_BOKEH_SM_FOREGROUND_TRI_VALUE=255    -D ZOLVIC_BOKEH_SM_SAMPLE_REFINE_RADIUS=3 "
    "-D ZOLVIC_BOKEH_SM_SMALL_CONFIDENCE=0.000000 -D ZOLVIC_BOKEH_SM_LOCAL_SMOOTH_NUM=100    "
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

// The buffers and values that the kernels share; the lists' buffers come after the expansion.
struct MattingBuffers {
  cl_mem colors, labels, list;
  cl_int4 steps;
  cl_int2 extent;
  ZolvicSize size, unknown;
  int count, kg;
  cl_mem f_samples, b_samples, tuples, index, estimates, trust, alpha;
  int matte_pitch;
};

int ExpandknownClKernelRun(ClRun& run, const MattingBuffers& b, cl_mem trimap, int trimap_pitch,
                           int ki, float kc, cl_mem count) {
  return run.Launch(Kernel("expandknown_kernel"), b.size, {32, 32}, b.colors, b.steps, b.extent,
                    trimap, trimap_pitch, ki, kc, b.labels, b.list, count);
}

int SampleClKernelRun(ClRun& run, const MattingBuffers& b) {
  return run.Launch(Kernel("sample_kernel"), b.unknown, {256, 1}, b.extent, b.labels, b.list,
                    b.count, b.kg, b.f_samples, b.b_samples);
}

int GathringClKernelRun(ClRun& run, const MattingBuffers& b) {
  return run.Launch(Kernel("gathring_kernel"), b.unknown, {128, 1}, b.colors, b.steps, b.extent,
                    b.labels, b.list, b.count, b.kg, b.f_samples, b.b_samples, b.tuples, b.index);
}

int RefineSampleClKernelRun(ClRun& run, const MattingBuffers& b) {
  return run.Launch(Kernel("RefineSampleKnownMatteKernel"), b.size, {32, 1}, b.colors, b.steps,
                    b.extent, b.labels, b.estimates, b.alpha, b.matte_pitch);
}

int RefineSampleUnClKernelRun(ClRun& run, const MattingBuffers& b) {
  return run.Launch(Kernel("RefineSampleUnknownMatteKernel"), b.unknown, {64, 1}, b.colors, b.steps,
                    b.extent, b.labels, b.list, b.count, b.tuples, b.index, b.estimates);
}

int LocalSmoothClKernelRun(ClRun& run, const MattingBuffers& b) {
  return run.Launch(Kernel("LocalSmoothKernel"), b.unknown, {16, 4}, b.colors, b.steps, b.extent,
                    b.labels, b.list, b.count, b.estimates, b.alpha, b.matte_pitch, b.trust);
}

int ConvertConfiClKernelRun(ClRun& run, const MattingBuffers& b, cl_mem confidence,
                            int confidence_pitch) {
  return run.Launch(Kernel("ConvertConfidenceKernel"), b.size, {32, 32}, b.extent, b.labels,
                    b.trust, confidence, confidence_pitch);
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
  MattingBuffers b{};
  b.colors = run.Read(image);
  b.labels = run.ReadWrite(*label_mat);
  b.list = run.ReadWrite(*list_mat);
  b.extent = {{size.w, size.h}};
  b.steps = {{image.planar() ? 1 : 3, image.pitch, image.planar() ? image.c_step : 1, 0}};
  b.size = size;
  b.kg = param.kg;
  ZOLVIC_TRY(ExpandknownClKernelRun(run, b, run.Read(trimap), trimap.pitch, param.ki, param.kc,
                                    run.ReadWrite(*count_mat)));

  b.count = *PlaneOf<int>(*count_mat).data;
  b.unknown = {b.count, 1};
  const ZolvicSize room = {std::max(b.count, 1), 1};
  f_mat = CreateRecords(room, kSamplesBytes);
  b_mat = CreateRecords(room, kSamplesBytes);
  tuple_mat = CreateRecords(room, kTupleBytes);
  if (!f_mat || !b_mat || !tuple_mat) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail");
  b.f_samples = run.ReadWrite(*f_mat);
  b.b_samples = run.ReadWrite(*b_mat);
  b.tuples = run.ReadWrite(*tuple_mat);
  b.index = run.ReadWrite(*index_mat);
  b.estimates = run.ReadWrite(*estimate_mat);
  b.trust = run.ReadWrite(*trust_mat);
  b.alpha = run.Write(matte);
  b.matte_pitch = matte.pitch;

  SampleClKernelRun(run, b);
  GathringClKernelRun(run, b);
  RefineSampleClKernelRun(run, b);
  RefineSampleUnClKernelRun(run, b);
  LocalSmoothClKernelRun(run, b);
  ConvertConfiClKernelRun(run, b, run.Write(confidence), confidence.pitch);
  return run.Finish();
}

}  // namespace zolvic
