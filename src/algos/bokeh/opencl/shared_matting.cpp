/*
 * Runs a seven-kernel OpenCL matting pipeline that turns a colour image and a trimap into a matte
 * and a confidence plane. The host function checks the operands, allocates the working matrices
 * and wraps them as device buffers, then sends each kernel through the same path: its table row is
 * found and given build options, a runner checks and orders the arguments, and a shared template
 * sizes and launches the run. Data passes between kernels only through those working buffers, so
 * the order of the steps matters. The first kernel also yields the count of unknown pixels, which
 * the host must read before it can size the later lists and runs. The table rows are shared
 * mutable state, rewritten before each launch.
 */
#include "algos/bokeh/opencl/shared_matting.h"

#include "algos/bokeh/opencl/shared_matting.cl.h"
#include "basic/mat/core/operands.h"
#include "basic/runtime/opencl/cl_run.h"
#include "basic/runtime/opencl/engine.h"

#include <algorithm>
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

// A global size of the two values given, as the width and height of `mat`.
int GlobalOfGiven(const ZolvicMat* mat, ZolvicClWorkSize* out) {
  *out = {2, {static_cast<size_t>(mat->width()), static_cast<size_t>(mat->height())}};
  // This cannot fail; the status exists because the table's callbacks must return one. A run over
  // a list of 5 pixels arrives as a matrix 5 wide and 1 high and gives a global size of 5 by 1.
  return ZOLVIC_OK;
}

// The table's local size, or the caller's from its tuning block; failures are reported under the
// callback's name in `site`.
int FixedLocal(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out,
               uint32_t tune, const void* param, ZolvicSize fixed, CallSite site) {
  // A tuning block overrides the table: with one present, `fixed` is not used at all, and a
  // failure to read the block ends the run instead of falling back to `fixed`.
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

// The rows' work sizes.
int SharedMattingExpandknownGetGws(ZolvicClEngine* /*engine*/, const ZolvicClKernel* /*kernel*/,
                                   const ZolvicMat* mat, ZolvicClWorkSize* out) {
  return GlobalOfGiven(mat, out);
}

int SharedMattingExpandknownGetLws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                                   ZolvicClWorkSize* out, uint32_t tune, const void* param) {
  // The CallSite is built here and not inside FixedLocal, so that __func__ yields this callback's
  // name in the log. The same holds for the other local-size callbacks.
  return FixedLocal(engine, kernel, out, tune, param, {32, 32}, CallSite(__LINE__, __func__));
}

int SharedMattingSampleGetGws(ZolvicClEngine* /*engine*/, const ZolvicClKernel* /*kernel*/,
                              const ZolvicMat* mat, ZolvicClWorkSize* out) {
  return GlobalOfGiven(mat, out);
}

int SharedMattingSampleGetLws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                              ZolvicClWorkSize* out, uint32_t tune, const void* param) {
  // The run is a list, {count, 1}, so the group extends along the width only: 256 listed pixels to
  // a group.
  return FixedLocal(engine, kernel, out, tune, param, {256, 1}, CallSite(__LINE__, __func__));
}

int SharedMattingGathringGetGws(ZolvicClEngine* /*engine*/, const ZolvicClKernel* /*kernel*/,
                                const ZolvicMat* mat, ZolvicClWorkSize* out) {
  return GlobalOfGiven(mat, out);
}

int SharedMattingGathringGetLws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                                ZolvicClWorkSize* out, uint32_t tune, const void* param) {
  return FixedLocal(engine, kernel, out, tune, param, {128, 1}, CallSite(__LINE__, __func__));
}

int SharedMattingRefineSampleknownGetGws(ZolvicClEngine* /*engine*/,
                                         const ZolvicClKernel* /*kernel*/, const ZolvicMat* mat,
                                         ZolvicClWorkSize* out) {
  return GlobalOfGiven(mat, out);
}

int SharedMattingRefineSampleknownGetLws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                                         ZolvicClWorkSize* out, uint32_t tune, const void* param) {
  // This run covers the whole image, yet its groups are one row high: 32 neighbouring pixels of a
  // row share a group.
  return FixedLocal(engine, kernel, out, tune, param, {32, 1}, CallSite(__LINE__, __func__));
}

int SharedMattingRefineSampleUnknownGetGws(ZolvicClEngine* /*engine*/,
                                           const ZolvicClKernel* /*kernel*/, const ZolvicMat* mat,
                                           ZolvicClWorkSize* out) {
  return GlobalOfGiven(mat, out);
}

int SharedMattingRefineSampleUnknownGetLws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                                           ZolvicClWorkSize* out, uint32_t tune,
                                           const void* param) {
  return FixedLocal(engine, kernel, out, tune, param, {64, 1}, CallSite(__LINE__, __func__));
}

int SharedMattingLocalSmoothGetGws(ZolvicClEngine* /*engine*/, const ZolvicClKernel* /*kernel*/,
                                   const ZolvicMat* mat, ZolvicClWorkSize* out) {
  return GlobalOfGiven(mat, out);
}

int SharedMattingLocalSmoothGetLws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                                   ZolvicClWorkSize* out, uint32_t tune, const void* param) {
  return FixedLocal(engine, kernel, out, tune, param, {16, 4}, CallSite(__LINE__, __func__));
}

int SharedMattingConvertConfidenceGetGws(ZolvicClEngine* /*engine*/,
                                         const ZolvicClKernel* /*kernel*/, const ZolvicMat* mat,
                                         ZolvicClWorkSize* out) {
  return GlobalOfGiven(mat, out);
}

int SharedMattingConvertConfidenceGetLws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                                         ZolvicClWorkSize* out, uint32_t tune, const void* param) {
  return FixedLocal(engine, kernel, out, tune, param, {32, 32}, CallSite(__LINE__, __func__));
}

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

// Compares the whole name, case included, so a step's string must match its ROW entry exactly. The
// result points into the table itself, not to a copy: what the caller writes there stays for later
// runs.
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
  // The values fill the format by position, so both lists must change together. The seventh and
  // the eleventh are doubles for the two %f fields; an integer there, or a double under a %d,
  // would be undefined behaviour. For instance, the fourth value gives ZOLVIC_BOKEH_SM_POW_DPB=4.
  // The text is cut at the size of the row's options array, which has to hold all thirteen
  // definitions.
  std::snprintf(row->options, sizeof row->options, kSharedMattingOptionFormat, 3, 2, 1, 4, 1, 2,
                1e-7, 0, 255, 3, 1e-8, 100, 255);
  // RunRow calls both callbacks without testing them, so a row that lacks one must be stopped
  // here.
  return row->get_gws && row->get_lws ? row : nullptr;
}

// Runs `row` over `items` with the row's callbacks, reporting under the runner's name in `site`.
template <typename... Args>
int RunRow(ZolvicClKernelDescOpt& row, ZolvicSize items, uint32_t tune, void* tune_param,
           CallSite site, const Args&... args) {
  const int tuned = static_cast<int>(tune);
  // The mode is tested before the run object exists, so a refused mode leaves nothing to undo.
  ZOLVIC_TRY(CheckTuneMode(row, tuned, site));
  ClRunTexts texts = {site};
  texts.update_tune = "ZolvicUpdateTuneParam fail";
  texts.report_kernel = false;  // The host names the kernel.
  ClRun run(tuned, tune_param);
  run.ReportAs(texts);
  // A header without data, made only to carry the run's size to the global-size callback, which
  // takes a matrix. Items of {640, 480} become the shape {1, 480, 640}, height before width;
  // swapping the two would transpose the global size.
  ZolvicMat sized{};
  sized.shape.img = {1, items.h, items.w};
  // The sizes are worked out in a callback because the local-size functions query the kernel
  // object, which LaunchSized supplies. It captures by reference, so it must not outlive this
  // call.
  const auto sizes = [&](const ZolvicClKernel& made, ZolvicClWorkSize& global,
                         ZolvicClWorkSize& local) -> int {
    ZolvicClEngine* engine = ZolvicGetClEngine();
    // The global size comes first, and if it fails the local one is not asked for. Either failure
    // is reported once more under the runner's name, after whatever the callback itself logged.
    if (row.get_gws(engine, &made, &sized, &global) != ZOLVIC_OK ||
        row.get_lws(engine, &made, &local, tune, tune_param) != ZOLVIC_OK) {
      return PassOn(ZOLVIC_ERR_UNKNOWN, "SetKernelWorkSize fail", site);
    }
    return ZOLVIC_OK;
  };
  // The arguments go on in the order in which the runner listed them. OpenCL binds kernel
  // arguments by index, so that order must equal the parameter order in the kernel source.
  return run.LaunchSized(row, sizes, args...);
}

ZolvicSize PixelsOf(const ZolvicSharedMattingCtx& ctx) { return {ctx.width, ctx.height}; }
// The same extent as PixelsOf, width first, but in the OpenCL vector type, so that it can be
// passed as one kernel argument.
cl_int2 ExtentOf(const ZolvicSharedMattingCtx& ctx) { return {{ctx.width, ctx.height}}; }

// The buffer over `mat`, for a kernel that reads it as `mat` lays it out.
MattingClBuffer BufferOf(cl_mem mem, const ZolvicMat& mat) {
  // The steps are, in order, from pixel to pixel, from row to row and from channel to channel,
  // with a zero to fill the vector. Three interleaved channels with a pitch of 1920 give {3, 1920,
  // 1, 0}; a planar matrix gives 1 for the pixel step and its plane distance for the channel step.
  // Runners that pass only steps.s[1] are passing the pitch.
  const bool planar = mat.planar();
  return {mem, {{planar ? 1 : mat.channels(), mat.pitch, planar ? mat.c_step : 1, 0}}};
}

// The sizes of the kernels' records, in bytes.
constexpr int kTupleBytes = 20;
constexpr int kFtupleBytes = 32;
// The estimates are allocated as floats, not bytes, so the record is counted in 4-byte values: 32
// / 4 = 8 for each pixel.
constexpr int kFtupleValues = kFtupleBytes / 4;

// A list of `count` values, at least one, so that a call without unknown pixels has buffers too.
MatPtr CreateList(int count, uint32_t elem_type) {
  return CreateMat({std::max(count, 1), 1}, 1, elem_type);
}

// The operands that the kernels read as they are given, or else read and write out of bounds:
// three channels of colour, and every matrix of the record's size; four directions at most.
int CheckReadable(const ZolvicMat& image, const ZolvicMat& trimap,
                  const ZolvicSharedMattingCtx& ctx, const ZolvicMat& matte,
                  const ZolvicMat& confidence, CallSite site) {
  // The record's size is the reference because the runs over the image take their extent from it.
  // A matrix that differs in either dimension would be indexed with the wrong bounds.
  const ZolvicSize size = PixelsOf(ctx);
  bool sized = image.channels() == 3;
  for (const ZolvicMat* mat : {&image, &trimap, &matte, &confidence}) {
    sized = sized && mat->size() == size;
  }
  if (!sized) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicImage info check fail", site);
  // The sample lists have a fixed number of values per pixel, so the direction count has to be
  // bounded before they are allocated and before a kernel receives it.
  return ctx.kg <= matting::kMaxDirections
             ? ZOLVIC_OK
             : Fail(ZOLVIC_ERR_NULL_PTR, "input arguments check fail", site);
}

}  // namespace

// The first step: one work item per pixel of the record. It is given the caller's trimap and the
// working copy as separate buffers, along with the list and the counter that the host reads
// afterwards.
int ExpandknownClKernelRun(ZolvicBokehHandle* handle, ZolvicClKernelDescOpt* row,
                           MattingClBuffer image, MattingClBuffer trimap, cl_mem labels,
                           cl_mem list, cl_mem count, const ZolvicSharedMattingCtx* ctx,
                           uint32_t tune, void* tune_param) {
  const CallSite site(__LINE__, __func__);
  // These tests must come before the launch, since the argument list below already dereferences
  // both `ctx` and `row`. The other runners follow the same pattern.
  if (!handle || !row || !image.mem || !trimap.mem || !labels || !list || !count || !ctx) {
    return FailNull(site);
  }
  return RunRow(*row, PixelsOf(*ctx), tune, tune_param, site, image.mem, image.steps,
                ExtentOf(*ctx), trimap.mem, trimap.steps.s[1], ctx->ki, ctx->kc, labels, list,
                count);
}

// Works on the list and not on the image: one work item for each listed pixel. `count` serves both
// as the global width and as a kernel argument, so the two agree.
int SampleClKernelRun(ZolvicBokehHandle* handle, ZolvicClKernelDescOpt* row, cl_mem labels,
                      cl_mem list, cl_mem f_samples, cl_mem b_samples,
                      const ZolvicSharedMattingCtx* ctx, int count, uint32_t tune,
                      void* tune_param) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !row || !labels || !list || !f_samples || !b_samples || !ctx) {
    return FailNull(site);
  }
  return RunRow(*row, {count, 1}, tune, tune_param, site, ExtentOf(*ctx), labels, list, count,
                ctx->kg, f_samples, b_samples);
}

// Takes both sample lists that the sampling run was given and adds the tuple records and the index
// plane, which the refinement of the unknown pixels takes up next.
int GathringClKernelRun(ZolvicBokehHandle* handle, ZolvicClKernelDescOpt* row,
                        MattingClBuffer image, cl_mem labels, cl_mem list, cl_mem f_samples,
                        cl_mem b_samples, cl_mem tuples, cl_mem index,
                        const ZolvicSharedMattingCtx* ctx, int count, uint32_t tune,
                        void* tune_param) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !row || !image.mem || !labels || !list || !f_samples || !b_samples || !tuples ||
      !index || !ctx) {
    return FailNull(site);
  }
  return RunRow(*row, {count, 1}, tune, tune_param, site, image.mem, image.steps, ExtentOf(*ctx),
                labels, list, count, ctx->kg, f_samples, b_samples, tuples, index);
}

// Runs over every pixel of the image, so it takes the labels instead of a list and count. It is
// the first run to receive the delta plane, the estimates and the matte. Only the pitch of the
// matte is passed, so the kernel gets no pixel step for it.
int RefineSampleClKernelRun(ZolvicBokehHandle* handle, ZolvicClKernelDescOpt* row,
                            MattingClBuffer image, cl_mem labels, cl_mem delta, cl_mem estimates,
                            MattingClBuffer matte, const ZolvicSharedMattingCtx* ctx, uint32_t tune,
                            void* tune_param) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !row || !image.mem || !labels || !delta || !estimates || !matte.mem || !ctx) {
    return FailNull(site);
  }
  return RunRow(*row, PixelsOf(*ctx), tune, tune_param, site, image.mem, image.steps,
                ExtentOf(*ctx), labels, delta, estimates, matte.mem, matte.steps.s[1]);
}

// The list counterpart of the previous runner. It reaches its pixels through the list, takes the
// tuples and index from the gathering run, and is the first to receive the trust plane. It has no
// access to the matte.
int RefineSampleUnClKernelRun(ZolvicBokehHandle* handle, ZolvicClKernelDescOpt* row,
                              MattingClBuffer image, cl_mem delta, cl_mem list, cl_mem tuples,
                              cl_mem index, cl_mem estimates, cl_mem trust,
                              const ZolvicSharedMattingCtx* ctx, int count, uint32_t tune,
                              void* tune_param) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !row || !image.mem || !delta || !list || !tuples || !index || !estimates ||
      !trust || !ctx) {
    return FailNull(site);
  }
  return RunRow(*row, {count, 1}, tune, tune_param, site, image.mem, image.steps, ExtentOf(*ctx),
                delta, list, count, tuples, index, estimates, trust);
}

// Needs the estimates and the trust plane that the two refinement runs were given, and receives
// the matte a second time, so it has to come after both of them.
int LocalSmoothClKernelRun(ZolvicBokehHandle* handle, ZolvicClKernelDescOpt* row,
                           MattingClBuffer image, cl_mem delta, cl_mem list, cl_mem estimates,
                           MattingClBuffer matte, cl_mem trust, const ZolvicSharedMattingCtx* ctx,
                           int count, uint32_t tune, void* tune_param) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !row || !image.mem || !delta || !list || !estimates || !matte.mem || !trust ||
      !ctx) {
    return FailNull(site);
  }
  return RunRow(*row, {count, 1}, tune, tune_param, site, image.mem, image.steps, ExtentOf(*ctx),
                delta, list, count, estimates, matte.mem, matte.steps.s[1], trust);
}

// Back to one work item per pixel: the trust plane covers the whole image, unlike the lists. It
// takes neither the colours nor the list, only the labels, the trust plane and the output with its
// pitch.
int ConvertConfiClKernelRun(ZolvicBokehHandle* handle, ZolvicClKernelDescOpt* row, cl_mem labels,
                            cl_mem trust, MattingClBuffer confidence,
                            const ZolvicSharedMattingCtx* ctx, uint32_t tune, void* tune_param) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !row || !labels || !trust || !confidence.mem || !ctx) return FailNull(site);
  return RunRow(*row, PixelsOf(*ctx), tune, tune_param, site, ExtentOf(*ctx), labels, trust,
                confidence.mem, confidence.steps.s[1]);
}

// Stops at the first failure and returns its status; the matte and the confidence are to be used
// only after ZOLVIC_OK, since an earlier step may already have written to the matte.
int SharedMattingOpencl(ZolvicBokehHandle* handle, ZolvicMat* image, ZolvicMat* trimap,
                        ZolvicSharedMattingCtx* ctx, ZolvicMat* matte, ZolvicMat* confidence,
                        uint32_t tune, void* tune_param) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !image || !trimap || !ctx || !matte || !confidence) return FailNull(site);
  // The image's kind is established first, because the loop below holds the other three matrices
  // to the image's type.
  ZOLVIC_TRY(CheckImageKind({image}, site));
  for (const ZolvicMat* mat : {trimap, matte, confidence}) {
    ZOLVIC_TRY(Require(mat->type() == image->type(), "bad mat param", site));
  }
  ZOLVIC_TRY(CheckReadable(*image, *trimap, *ctx, *matte, *confidence, site));

  const int pixels = ctx->width * ctx->height;
  // The working trimap, in ION memory like the other working matrices.
  ZolvicMat ion_trimap = *trimap;
  // Only the memory bits of the flag are replaced; its other bits stay. The change is made to a
  // local header, so the caller's trimap keeps its own flag.
  ion_trimap.flag = (trimap->flag & ~ZOLVIC_MAT_MEM_MASK) | ZOLVIC_MAT_MEM_DEFAULT;
  // The kernels get this copy as a read-write buffer, while the caller's trimap is wrapped for
  // reading only.
  const MatPtr label_mat(ZolvicCloneMat(&ion_trimap, 1));
  if (!label_mat) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCloneMat error", site);
  // Sized for the worst case, every pixel unknown, because the real number exists only after the
  // first kernel has run. Two values per pixel make 614,400 for an image of 640 by 480.
  const MatPtr list_mat = CreateList(2 * pixels, ZOLVIC_MAT_S32);
  if (!list_mat) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail", site);
  const MatPtr delta_mat = CreateMat(trimap->size(), trimap->channels(), ZOLVIC_MAT_U8);
  if (!delta_mat) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail for delta_image", site);
  const MatPtr count_mat = CreateList(1, ZOLVIC_MAT_S32);
  if (!count_mat) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail", site);
  // A reference into the matrix's own memory, not a copy, so that the same name later shows what
  // the first kernel left there. The zero has to be stored before the buffer is made and the
  // kernel launched, so that the counter starts from a known value.
  int& counted = *PlaneOf<int>(*count_mat).data;
  counted = 0;

  // Buffers are made under this function's name; each runner makes its own run.
  ClRunTexts host = {site};
  host.init_buffer = "ZolvicInitClBuffer fail";
  ClRun run;
  run.ReportAs(host);
  const MattingClBuffer colors = BufferOf(run.Read(*image), *image);
  const MattingClBuffer labels_in = BufferOf(run.Read(*trimap), *trimap);
  const cl_mem labels = run.ReadWrite(*label_mat), delta = run.ReadWrite(*delta_mat);
  const cl_mem list = run.ReadWrite(*list_mat), count = run.ReadWrite(*count_mat);
  // The wrapping calls above return plain handles and are not tested one by one; this single check
  // covers the batch and must come before any handle reaches a runner.
  ZOLVIC_TRY(run.status());

  // Runs the kernel's row through its runner, timed under the runner's name; a failed run is
  // reported with the kernel's name.
  const auto step = [&](const char* kernel, const char* runner, auto&& run_row) {
    // The options are written here, before the launch, because the kernel is built with them and
    // the table starts with empty ones.
    ZolvicClKernelDescOpt* row = PrepareRow(kernel);
    if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail", site);
    StepTimer timer(handle->prof, "SharedMattingOpencl");
    const int status = run_row(row);
    // The lap is taken before the status is looked at, so a failed run is timed too.
    timer.Lap(runner);
    // Whatever code the runner returned, the caller sees ZOLVIC_ERR_UNKNOWN; the detail is in the
    // log, under the kernel's name.
    return status == ZOLVIC_OK ? ZOLVIC_OK : PassOn(ZOLVIC_ERR_UNKNOWN, kernel, site);
  };
  ZOLVIC_TRY(step("expandknown_kernel", "ExpandknownClKernelRun", [&](auto* row) {
    return ExpandknownClKernelRun(handle, row, colors, labels_in, labels, list, count, ctx, tune,
                                  tune_param);
  }));

  // The pixels that the expansion left unknown, and what the later kernels keep for each.
  const int n = counted;
  // Eight values for each unknown pixel, which is two for each of the four directions that
  // CheckReadable admits. A higher limit there needs longer lists here. With 1,000 unknown pixels
  // each list holds 8,000 values.
  const MatPtr f_mat = CreateList(8 * n, ZOLVIC_MAT_S32);
  if (!f_mat) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail", site);
  const MatPtr b_mat = CreateList(8 * n, ZOLVIC_MAT_S32);
  if (!b_mat) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail", site);
  // The index and trust planes have the trimap's size, not the list's length, though the count is
  // known by now.
  const MatPtr index_mat = CreateMat(trimap->size(), trimap->channels(), ZOLVIC_MAT_S32);
  if (!index_mat) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail", site);
  const MatPtr trust_mat = CreateMat(trimap->size(), trimap->channels(), ZOLVIC_MAT_F32);
  if (!trust_mat) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail", site);
  // Allocated as bytes, so the record size multiplies directly: 1,000 unknown pixels take 20,000
  // bytes.
  const MatPtr tuple_mat = CreateList(kTupleBytes * n, ZOLVIC_MAT_U8);
  if (!tuple_mat) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail", site);
  // One record for every pixel, not just the unknown ones, because the refinement over the whole
  // image takes this buffer as well. An image of 640 by 480 needs 307,200 * 8 = 2,457,600 floats.
  const MatPtr estimate_mat = CreateList(kFtupleValues * pixels, ZOLVIC_MAT_F32);
  if (!estimate_mat) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail", site);
  const cl_mem f_samples = run.ReadWrite(*f_mat), b_samples = run.ReadWrite(*b_mat);
  const cl_mem index = run.ReadWrite(*index_mat), trust = run.ReadWrite(*trust_mat);
  const cl_mem tuples = run.ReadWrite(*tuple_mat), estimates = run.ReadWrite(*estimate_mat);
  const MattingClBuffer alpha = BufferOf(run.Write(*matte), *matte);
  const MattingClBuffer trust_out = BufferOf(run.Write(*confidence), *confidence);
  // The second batch of buffers is checked in the same way, before the six remaining steps use
  // them.
  ZOLVIC_TRY(run.status());

  // From here on `n` is passed by value to each list run, so all of them cover the same pixels as
  // the lists were sized for.
  ZOLVIC_TRY(step("sample_kernel", "SampleClKernelRun", [&](auto* row) {
    return SampleClKernelRun(handle, row, labels, list, f_samples, b_samples, ctx, n, tune,
                             tune_param);
  }));
  ZOLVIC_TRY(step("gathring_kernel", "GathringClKernelRun", [&](auto* row) {
    return GathringClKernelRun(handle, row, colors, labels, list, f_samples, b_samples, tuples,
                               index, ctx, n, tune, tune_param);
  }));
  // The pass over the whole image goes before the one over the list: both are handed the same
  // delta plane and estimates, and the list pass comes second.
  ZOLVIC_TRY(step("RefineSampleKnownMatteKernel", "RefineSampleClKernelRun", [&](auto* row) {
    return RefineSampleClKernelRun(handle, row, colors, labels, delta, estimates, alpha, ctx, tune,
                                   tune_param);
  }));
  ZOLVIC_TRY(step("RefineSampleUnknownMatteKernel", "RefineSampleUnClKernelRun", [&](auto* row) {
    return RefineSampleUnClKernelRun(handle, row, colors, delta, list, tuples, index, estimates,
                                     trust, ctx, n, tune, tune_param);
  }));
  ZOLVIC_TRY(step("LocalSmoothKernel", "LocalSmoothClKernelRun", [&](auto* row) {
    return LocalSmoothClKernelRun(handle, row, colors, delta, list, estimates, alpha, trust, ctx, n,
                                  tune, tune_param);
  }));
  // Last, because the trust plane is handed to both the unknown-pixel refinement and the
  // smoothing; converting it earlier would miss what they leave in it.
  ZOLVIC_TRY(step("ConvertConfidenceKernel", "ConvertConfiClKernelRun", [&](auto* row) {
    return ConvertConfiClKernelRun(handle, row, labels, trust, trust_out, ctx, tune, tune_param);
  }));
  // Ends the run that holds the buffers, and its status becomes the result: a failure here fails
  // the call even though all seven kernels succeeded.
  return run.Finish();
}

}  // namespace zolvic
