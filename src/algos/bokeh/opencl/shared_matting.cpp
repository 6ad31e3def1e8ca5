#include "algos/bokeh/opencl/shared_matting.h"

#include "algos/bokeh/opencl/shared_matting.cl.h"
#include "basic/mat/core/operands.h"
#include "basic/runtime/opencl/cl_run.h"
#include "basic/runtime/opencl/engine.h"

#include <cstdio>
#include <cstring>

namespace zolvic {
namespace {

// The build options: the algorithm's constants by name. The two floating-point macros, which no
// kernel reads, print as "0.000000".
constexpr char kSharedMattingOptionFormat[] =
    "-D ZOLVIC_BOKEH_SM_POW_NP=%d -D ZOLVIC_BOKEH_SM_POW_AP=%d -D ZOLVIC_BOKEH_SM_POW_DPF=%d    "
    "-D ZOLVIC_BOKEH_SM_POW_DPB=%d -D ZOLVIC_BOKEH_SM_NP_RADIUS=%d -D "
    "ZOLVIC_BOKEH_SM_SIGMA_RADIUS=%d "
    "    -D ZOLVIC_BOKEH_SM_GMIN_MINIMUM=%f -D ZOLVIC_BOKEH_SM_BACKGROUND_TRI_VALUE=%d "
    "-D ZOLVIC_BOKEH_SM_FOREGROUND_TRI_VALUE=%d    -D ZOLVIC_BOKEH_SM_SAMPLE_REFINE_RADIUS=%d "
    "-D ZOLVIC_BOKEH_SM_SMALL_CONFIDENCE=%f -D ZOLVIC_BOKEH_SM_LOCAL_SMOOTH_NUM=%d    "
    "-D ZOLVIC_BOKEH_SM_GREATEST_CONFIDENCE=%d";

int GlobalOfGiven(const ZolvicMat* mat, ZolvicClWorkSize* out) {
  *out = {2, {static_cast<size_t>(mat->width()), static_cast<size_t>(mat->height())}};
  return ZOLVIC_OK;
}

int FixedLocal(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out,
               uint32_t tune, const void* param, ZolvicSize fixed, CallSite site) {
  if (param) {
    return ZolvicGetLwsWithParam(kernel, out, tune, param) == ZOLVIC_OK
               ? ZOLVIC_OK
               : PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicGetLwsWithParam fail", site);
  }
  uint64_t limit = 0;
  if (ZolvicClGetKernelWorkGroupSize(engine, kernel, &limit) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicClGetKernelWorkGroupSize fail", site);
  }
  *out = {2, {static_cast<size_t>(fixed.w), static_cast<size_t>(fixed.h)}};
  return ZOLVIC_OK;
}

}  // namespace

// The global sizes are the two values given, as the width and height of `mat`; the local sizes
// are the table's.
#define ZOLVIC_SM_WORK_SIZES(Step, w, h)                                                       \
  int SharedMatting##Step##GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,        \
                                  const ZolvicMat* mat, ZolvicClWorkSize* out) {               \
    if (!engine || !kernel || !mat || !out) return FailNull();                                 \
    return GlobalOfGiven(mat, out);                                                            \
  }                                                                                            \
  int SharedMatting##Step##GetLws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,        \
                                  ZolvicClWorkSize* out, uint32_t tune, const void* param) {   \
    if (!engine || !kernel || !out) return FailNull();                                         \
    return FixedLocal(engine, kernel, out, tune, param, {w, h}, CallSite(__LINE__, __func__)); \
  }

ZOLVIC_SM_WORK_SIZES(Expandknown, 32, 32)
ZOLVIC_SM_WORK_SIZES(Sample, 256, 1)
ZOLVIC_SM_WORK_SIZES(Gathring, 128, 1)
ZOLVIC_SM_WORK_SIZES(RefineSampleknown, 32, 1)
ZOLVIC_SM_WORK_SIZES(RefineSampleUnknown, 64, 1)
ZOLVIC_SM_WORK_SIZES(LocalSmooth, 16, 4)
ZOLVIC_SM_WORK_SIZES(ConvertConfidence, 32, 32)
#undef ZOLVIC_SM_WORK_SIZES

namespace {

// Its options are empty until a run writes them.
#define ROW(kernel, get_gws, get_lws)                                                              \
  {                                                                                                \
    ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 1, "Bokeh_shared_matting", kSharedMattingCl, "", kernel, \
        ZOLVIC_CL_BUILD_CACHED, /*profiling=*/0, get_gws, get_lws                                  \
  }

// In the order in which they run. Each run writes the options into its row, the same text every
// time.
ZolvicClKernelDescOpt kSharedMattingRows[] = {
    ROW("expandknown_kernel", SharedMattingExpandknownGetGws, SharedMattingExpandknownGetLws),
    ROW("sample_kernel", SharedMattingSampleGetGws, SharedMattingSampleGetLws),
    ROW("gathring_kernel", SharedMattingGathringGetGws, SharedMattingGathringGetLws),
    ROW("RefineSampleKnownMatteKernel", SharedMattingRefineSampleknownGetGws,
        SharedMattingRefineSampleknownGetLws),
    ROW("RefineSampleUnknownMatteKernel", SharedMattingRefineSampleUnknownGetGws,
        SharedMattingRefineSampleUnknownGetLws),
    ROW("LocalSmoothKernel", SharedMattingLocalSmoothGetGws, SharedMattingLocalSmoothGetLws),
    ROW("ConvertConfidenceKernel", SharedMattingConvertConfidenceGetGws,
        SharedMattingConvertConfidenceGetLws),
};

#undef ROW

ZolvicClKernelDescOpt* FindRow(const char* kernel) {
  for (ZolvicClKernelDescOpt& row : kSharedMattingRows) {
    if (std::strcmp(row.kernel, kernel) == 0) return &row;
  }
  return nullptr;
}

// The row of `kernel` with the options written into it, or null when it has no row or lacks a
// work-size callback.
ZolvicClKernelDescOpt* PrepareRow(const char* kernel) {
  ZolvicClKernelDescOpt* row = FindRow(kernel);
  if (!row) return nullptr;
  std::snprintf(row->options, sizeof row->options, kSharedMattingOptionFormat, 3, 2, 1, 4, 1, 2,
                1e-7, 0, 255, 3, 1e-8, 100, 255);
  return row->get_gws && row->get_lws ? row : nullptr;
}

// Runs `row` over `items` (width, height) with the row's callbacks. The run reports its steps
// under the runner's name in `site`, and then the host's again, as `host` gives them.
template <typename... Args>
int RunRow(ClRun& run, const ClRunTexts& host, ZolvicClKernelDescOpt& row, ZolvicSize items,
           CallSite site, const Args&... args) {
  ZOLVIC_TRY(CheckTuneMode(row, run.tune(), site));
  ClRunTexts texts = {site};
  texts.update_tune = "ZolvicUpdateTuneParam fail";
  texts.report_kernel = false;  // The host names the kernel.
  ZolvicMat sized{};
  sized.shape.img = {1, items.h, items.w};
  const auto sizes = [&](const ZolvicClKernel& made, ZolvicClWorkSize& global,
                         ZolvicClWorkSize& local) -> int {
    ZolvicClEngine* engine = ZolvicGetClEngine();
    if (row.get_gws(engine, &made, &sized, &global) != ZOLVIC_OK ||
        row.get_lws(engine, &made, &local, run.tune(), run.tune_param()) != ZOLVIC_OK) {
      return PassOn(ZOLVIC_ERR_UNKNOWN, "SetKernelWorkSize fail", site);
    }
    return ZOLVIC_OK;
  };
  run.ReportAs(texts);
  const int status = run.LaunchSized(row, sizes, args...);
  run.ReportAs(host);
  return status;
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
  const ClRunTexts* host;
  cl_mem colors, labels, list, delta;
  cl_int4 steps;
  cl_int2 extent;
  ZolvicSize size, unknown;
  int count, kg;
  cl_mem f_samples, b_samples, tuples, index, estimates, trust, alpha;
  int matte_pitch;
};

int ExpandknownClKernelRun(ClRun& run, ZolvicClKernelDescOpt& row, const MattingBuffers& b,
                           cl_mem trimap, int trimap_pitch, int ki, float kc, cl_mem count) {
  return RunRow(run, *b.host, row, b.size, CallSite(__LINE__, __func__), b.colors, b.steps,
                b.extent, trimap, trimap_pitch, ki, kc, b.labels, b.list, count);
}

int SampleClKernelRun(ClRun& run, ZolvicClKernelDescOpt& row, const MattingBuffers& b) {
  return RunRow(run, *b.host, row, b.unknown, CallSite(__LINE__, __func__), b.extent, b.labels,
                b.list, b.count, b.kg, b.f_samples, b.b_samples);
}

int GathringClKernelRun(ClRun& run, ZolvicClKernelDescOpt& row, const MattingBuffers& b) {
  return RunRow(run, *b.host, row, b.unknown, CallSite(__LINE__, __func__), b.colors, b.steps,
                b.extent, b.labels, b.list, b.count, b.kg, b.f_samples, b.b_samples, b.tuples,
                b.index);
}

int RefineSampleClKernelRun(ClRun& run, ZolvicClKernelDescOpt& row, const MattingBuffers& b) {
  return RunRow(run, *b.host, row, b.size, CallSite(__LINE__, __func__), b.colors, b.steps,
                b.extent, b.labels, b.delta, b.estimates, b.alpha, b.matte_pitch);
}

int RefineSampleUnClKernelRun(ClRun& run, ZolvicClKernelDescOpt& row, const MattingBuffers& b) {
  return RunRow(run, *b.host, row, b.unknown, CallSite(__LINE__, __func__), b.colors, b.steps,
                b.extent, b.delta, b.list, b.count, b.tuples, b.index, b.estimates);
}

int LocalSmoothClKernelRun(ClRun& run, ZolvicClKernelDescOpt& row, const MattingBuffers& b) {
  return RunRow(run, *b.host, row, b.unknown, CallSite(__LINE__, __func__), b.colors, b.steps,
                b.extent, b.delta, b.list, b.count, b.estimates, b.alpha, b.matte_pitch, b.trust);
}

int ConvertConfiClKernelRun(ClRun& run, ZolvicClKernelDescOpt& row, const MattingBuffers& b,
                            cl_mem confidence, int confidence_pitch) {
  return RunRow(run, *b.host, row, b.size, CallSite(__LINE__, __func__), b.extent, b.labels,
                b.trust, confidence, confidence_pitch);
}

}  // namespace

int SharedMattingOpencl(ZolvicBokehHandle& handle, MatRef image, MatRef trimap,
                        ZolvicSharedMattingCtx& ctx, MatRef matte, MatRef confidence) {
  const ZolvicSharedMattingParam param = ParamOf(ctx);
  const CallSite site(__LINE__, __func__);
  ZOLVIC_TRY(CheckImageKind({&image}, site));
  for (const ZolvicMat* mat : {&trimap, &matte, &confidence}) {
    ZOLVIC_TRY(Require(mat->type() == image.type(), "bad mat param", site));
  }
  ZOLVIC_TRY(CheckSharedMatting(image, trimap, param, matte, confidence, site));
  if (image.empty()) return ZOLVIC_OK;

  const ZolvicSize size = image.size();
  // The working trimap, the list of unknown pixels, the delta image and the counter.
  const MatPtr label_mat(ZolvicCloneMat(&trimap, 1));
  if (!label_mat) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCloneMat error");
  const MatPtr list_mat = CreateRecords(size, kPointBytes);
  if (!list_mat) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail");
  const MatPtr delta_mat = CreateRecords(size, 1);
  if (!delta_mat) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail for delta_image");
  const MatPtr count_mat = CreateMat({1, 1}, 1, ZOLVIC_MAT_S32);
  if (!count_mat) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail");
  // Made after the expansion, which counts the unknown pixels; they must outlive the run.
  MatPtr f_mat, b_mat, index_mat, trust_mat, tuple_mat, estimate_mat;

  // Between the runners' steps the run reports under this function's name.
  ClRunTexts host = {site};
  host.report_kernel = false;
  ClRun run;
  run.ReportAs(host);
  StepTimer timer(handle.prof, "SharedMattingOpencl");
  // Runs the kernel's row through its runner, timed under the runner's name; a failed run is
  // reported with the kernel's name.
  const auto step = [&](const char* kernel, const char* runner, auto&& run_row) {
    ZolvicClKernelDescOpt* row = PrepareRow(kernel);
    if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail", site);
    const int status = run_row(*row);
    timer.Lap(runner);
    return status == ZOLVIC_OK ? ZOLVIC_OK : PassOn(ZOLVIC_ERR_UNKNOWN, kernel, site);
  };

  MattingBuffers b{};
  b.host = &host;
  b.colors = run.Read(image);
  b.labels = run.ReadWrite(*label_mat);
  b.list = run.ReadWrite(*list_mat);
  b.delta = run.ReadWrite(*delta_mat);
  b.extent = {{size.w, size.h}};
  b.steps = {{image.planar() ? 1 : 3, image.pitch, image.planar() ? image.c_step : 1, 0}};
  b.size = size;
  b.kg = param.kg;
  const cl_mem labels_in = run.Read(trimap), count = run.ReadWrite(*count_mat);
  ZOLVIC_TRY(step("expandknown_kernel", "ExpandknownClKernelRun", [&](ZolvicClKernelDescOpt& row) {
    return ExpandknownClKernelRun(run, row, b, labels_in, trimap.pitch, param.ki, param.kc, count);
  }));

  b.count = *PlaneOf<int>(*count_mat).data;
  b.unknown = {b.count, 1};
  const ZolvicSize room = {std::max(b.count, 1), 1};
  f_mat = CreateRecords(room, kSamplesBytes);
  b_mat = CreateRecords(room, kSamplesBytes);
  index_mat = CreateRecords(size, sizeof(int));
  trust_mat = CreateRecords(size, sizeof(float));
  tuple_mat = CreateRecords(room, kTupleBytes);
  estimate_mat = CreateRecords(size, kFtupleBytes);
  if (!f_mat || !b_mat || !index_mat || !trust_mat || !tuple_mat || !estimate_mat) {
    return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail");
  }
  b.f_samples = run.ReadWrite(*f_mat);
  b.b_samples = run.ReadWrite(*b_mat);
  b.tuples = run.ReadWrite(*tuple_mat);
  b.index = run.ReadWrite(*index_mat);
  b.estimates = run.ReadWrite(*estimate_mat);
  b.trust = run.ReadWrite(*trust_mat);
  b.alpha = run.Write(matte);
  b.matte_pitch = matte.pitch;
  const cl_mem trust_out = run.Write(confidence);

  ZOLVIC_TRY(step("sample_kernel", "SampleClKernelRun",
                  [&](ZolvicClKernelDescOpt& row) { return SampleClKernelRun(run, row, b); }));
  ZOLVIC_TRY(step("gathring_kernel", "GathringClKernelRun",
                  [&](ZolvicClKernelDescOpt& row) { return GathringClKernelRun(run, row, b); }));
  ZOLVIC_TRY(
      step("RefineSampleKnownMatteKernel", "RefineSampleClKernelRun",
           [&](ZolvicClKernelDescOpt& row) { return RefineSampleClKernelRun(run, row, b); }));
  ZOLVIC_TRY(
      step("RefineSampleUnknownMatteKernel", "RefineSampleUnClKernelRun",
           [&](ZolvicClKernelDescOpt& row) { return RefineSampleUnClKernelRun(run, row, b); }));
  ZOLVIC_TRY(step("LocalSmoothKernel", "LocalSmoothClKernelRun",
                  [&](ZolvicClKernelDescOpt& row) { return LocalSmoothClKernelRun(run, row, b); }));
  ZOLVIC_TRY(
      step("ConvertConfidenceKernel", "ConvertConfiClKernelRun", [&](ZolvicClKernelDescOpt& row) {
        return ConvertConfiClKernelRun(run, row, b, trust_out, confidence.pitch);
      }));
  return run.Finish();
}

}  // namespace zolvic
