#include "basic/filter/none/filter2d.h"
#include "basic/filter/back_ends.h"
#include "basic/filter/opencl/filter2d.cl.h"
#include "basic/filter/opencl/front.h"

namespace zolvic {
namespace {

// Every program of the family builds the one text, which holds the kernels of all three sizes.
#define FILTER2D(size, local_size)                                                              \
  {                                                                                             \
    ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 1,                                                    \
        {"filter2d_" size "_cl_u8c1", kFilter2dCl, "filter2du8c1_" size "_cl"}, FilterClGetGws, \
        AsRowLocalSize<local_size>                                                              \
  }

// The local-size functions as the rows hold them.
template <ClTunedLocalSizeFunc* kLocal>
int AsRowLocalSize(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                   uint32_t tune, const void* tune_param) {
  return kLocal(engine, kernel, out, static_cast<int>(tune),
                static_cast<ZolvicClTuneParam*>(const_cast<void*>(tune_param)));
}

const ZolvicClKernelDescKeyed kPrograms[] = {
    FILTER2D("3x3", Filter2d_3x3_ClGetLws),
    FILTER2D("5x5", Filter2d_5x5_ClGetLws),
    FILTER2D("7x7", Filter2d_7x7_ClGetLws),
};
#undef FILTER2D

// Of a block work item.
constexpr int PixelsOf(int ksize) { return ksize == 7 ? 2 : 4; }

// The whole run on the GPU. The taps go in 12 fraction bits.
template <int kSize>
int Correlate(const ZolvicClKernelDescKeyed* program, const ZolvicMat* src_mat,
              const ZolvicMat* dst_mat, const float* kernel, int tune,
              ZolvicClTuneParam* tune_param, CallSite site) {
  if (!program || !src_mat || !dst_mat) return FailNull(site);
  const ZolvicMat& src = *src_mat;
  const ZolvicMat& dst = *dst_mat;
  ZOLVIC_TRY(CheckTuneMode(program->desc, tune, site));
  ZOLVIC_TRY(CheckDstType(dst, ZOLVIC_MAT_U8, site));
  // The source's flag word: its layout and kind of memory.
  const MatPtr taps = CreateMat({kSize, kSize}, 1, ZOLVIC_MAT_S32, src.flag);
  if (!taps) return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicCreateMat fail", site);
  std::transform(kernel, kernel + kSize * kSize, PlaneOf<int32_t>(*taps).data, FixedTap);

  // The times are read after the copy-back and the hand-back. A kernel that cannot be made
  // begins a new failure.
  ClRunTexts texts{site,
                   "ZolvicInitClKernel fail",
                   "ZolvicSetClKernelArg fail",
                   "ZolvicWaitClEvent fail",
                   "ZolvicUpdateTuneParam fail",
                   /*report_kernel=*/false,
                   /*print_times=*/1,
                   /*times_last=*/true};
  texts.init_kernel_begins = true;
  ClRun run(tune, tune_param);
  run.ReportAs(texts);
  run.Prepare(program->desc);
  // All three are wrapped before any is handed to the GPU, in the same order.
  const cl_mem in = run.Wrap(src, CL_MEM_READ_WRITE);
  const cl_mem out = run.Wrap(dst, CL_MEM_READ_WRITE);
  const cl_mem conv_ker = run.Wrap(*taps, CL_MEM_READ_WRITE);
  for (const ZolvicMat* mat : {&src, &dst, static_cast<const ZolvicMat*>(taps.get())}) {
    run.HandOverAgain(*mat);
  }
  if (run.status() != ZOLVIC_OK) return ZOLVIC_ERR_UNKNOWN;
  // The blocks of `pixels` columns, and the columns left after them.
  const int src_align = src.pitch, dst_align = dst.pitch, height = src.height();
  const int pixels = PixelsOf(kSize), width = dst.width();
  const int dst_row_left = width % pixels, dst_row_res_id = width / pixels - 1;
  // The local size comes from the row's own function.
  const auto sizes = [&](const ZolvicClKernel& made, ZolvicClWorkSize& items,
                         ZolvicClWorkSize& group) -> int {
    items = WorkSize(width / pixels + 1, dst.height());
    if (items.size[0] == 0 || items.size[1] == 0) return ZOLVIC_OK;
    return CheckStep(program->get_lws(ZolvicGetClEngine(), &made, &group,
                                      static_cast<uint32_t>(tune), tune_param),
                     "SetKernelWorkSize fail", site);
  };
  if (run.LaunchSized(program->desc, sizes, in, out, conv_ker, src_align, dst_align, dst_row_left,
                      dst_row_res_id, height) != ZOLVIC_OK) {
    return ZOLVIC_ERR_UNKNOWN;
  }
  const auto copy_back = [&] {
    ZolvicClMem mem{};
    mem.buffer = out;
    return ZolvicCopyClBuffer2HostMat(ZolvicGetClEngine(), &mem, 1);
  };
  if (copy_back() != ZOLVIC_OK) return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicClBufferCopy fail", site);
  // A matrix that does not come back fails the run with no text of the runner's own.
  ZOLVIC_TRY(run.Finish(nullptr));
  return run.TakeTimes();
}

#define FILTER2D_RUNNER(name, size)                                                         \
  int name(const ZolvicClKernelDescKeyed* desc, const ZolvicMat* src, const ZolvicMat* dst, \
           const float* kernel, int tune, ZolvicClTuneParam* tune_param) {                  \
    return Correlate<size>(desc, src, dst, kernel, tune, tune_param, {});                   \
  }
FILTER2D_RUNNER(Filter2D_3x3_U8C1KernelRun, 3)
FILTER2D_RUNNER(Filter2D_5x5_U8C1KernelRun, 5)
FILTER2D_RUNNER(Filter2D_7x7_U8C1KernelRun, 7)
#undef FILTER2D_RUNNER

// The source must have the row's keys; a failed run is reported with the kernel's name.
#define FILTER2D_ROW(name, size, runner)                                                         \
  int name(const ZolvicMat* src, const ZolvicMat* dst, int /*ksize*/, const float* kernel,       \
           int tune, ZolvicClTuneParam* tune_param) {                                            \
    if (!src || !dst || !kernel) return FailNull();                                              \
    const ZolvicClKernelDescKeyed& desc = kPrograms[size / 2 - 1];                               \
    if (static_cast<uint32_t>(src->type()) != desc.elem_type ||                                  \
        static_cast<uint32_t>(src->channels()) != desc.channels ||                               \
        static_cast<uint32_t>(src->layout()) != desc.layout || !desc.get_gws || !desc.get_lws) { \
      return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");                                          \
    }                                                                                            \
    if (runner(&desc, src, dst, kernel, tune, tune_param) == ZOLVIC_OK) return ZOLVIC_OK;        \
    return PassOn(ZOLVIC_ERR_UNKNOWN, desc.desc.kernel);                                         \
  }
FILTER2D_ROW(Filter2D3x3OpenclU8C1, 3, Filter2D_3x3_U8C1KernelRun)
FILTER2D_ROW(Filter2D5x5OpenclU8C1, 5, Filter2D_5x5_U8C1KernelRun)
FILTER2D_ROW(Filter2D7x7OpenclU8C1, 7, Filter2D_7x7_U8C1KernelRun)
#undef FILTER2D_ROW

using Filter2DRow = int(const ZolvicMat* src, const ZolvicMat* dst, int ksize, const float* kernel,
                        int tune, ZolvicClTuneParam* tune_param);

// Chosen by size, without comparing keys; a failed row is reported as no row, not by its name.
constexpr ZolvicKernelRow4<Filter2DRow> kRows[] = {
    {FilterKeys<uint8_t>(3), Filter2D3x3OpenclU8C1, "filter2d 3x3 cl impl"},
    {FilterKeys<uint8_t>(5), Filter2D5x5OpenclU8C1, "filter2d 5x5 cl impl"},
    {FilterKeys<uint8_t>(7), Filter2D7x7OpenclU8C1, "filter2d 7x7 cl impl"},
};

}  // namespace

// A failed row reports "get func fail", not the row's name.
int ZolvicFilter2DOpencl(const ZolvicMat* src, const ZolvicMat* dst, int ksize, const float* kernel,
                         ZolvicBorderType border, float /*value*/[4], int tune, void* tune_param) {
  if (!src || !dst || !kernel) return Fail(ZOLVIC_ERR_BAD_ARG, "null ptr");
  ZOLVIC_TRY(Require(border == ZOLVIC_BORDER_REPLICATE, "don't support border type"));
  ZOLVIC_TRY(CheckImageKind({src, dst}));
  ZOLVIC_TRY(Require(HasShape(*src, dst->size(), dst->channels()), "mat shape no match"));
  if (ksize != 3 && ksize != 5 && ksize != 7) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
  // The kernels need 8 columns, and must not read what they write.
  ZOLVIC_TRY(Require(src->width() >= 8 && !Overlap(*src, *dst), "bad mat param"));
  // The record is a fixed local size or a tuning record, as `tune` says; the local-size functions
  // read it as such.
  if (kRows[ksize / 2 - 1].kernel(src, dst, ksize, kernel, tune,
                                  static_cast<ZolvicClTuneParam*>(tune_param)) == ZOLVIC_OK) {
    return ZOLVIC_OK;
  }
  return PassOn(ZOLVIC_ERR_UNKNOWN, "get func fail");
}

}  // namespace zolvic
