#include "basic/filter/none/filter2d.h"
#include "basic/filter/back_ends.h"
#include "basic/filter/opencl/filter2d.cl.h"
#include "basic/filter/opencl/front.h"

namespace zolvic {
namespace {

struct Program {
  ZolvicClKernelDesc desc;
  int pixels;  // Of a work item.
  ClLocalSizeFunc* local_size;
};

#define FILTER2D(size, radius, pixels)                                                    \
  {"filter2d_" size "_cl_u8c1", kFilter2dCl, "filter2du8c1_" size "_cl", 1,               \
   "-DMAIN=filter2du8c1_" size "_cl -DROW_LEFT_CAL=RowLeftCal_" size " -DRADIUS=" #radius \
   " -DPIXELS=" #pixels},                                                                 \
      pixels

const Program kPrograms[] = {
    {FILTER2D("3x3", 1, 4), Filter2d_3x3_ClGetLws},
    {FILTER2D("5x5", 2, 4), Filter2d_5x5_ClGetLws},
    {FILTER2D("7x7", 3, 2), Filter2d_7x7_ClGetLws},
};

// The whole run on the GPU. The taps go in 12 fraction bits.
template <int kSize>
int Correlate(const Program* program, const ZolvicMat* src_mat, const ZolvicMat* dst_mat,
              const float* kernel, int tune, void* tune_param, CallSite site) {
  if (!program || !src_mat || !dst_mat) return FailNull(site);
  const ZolvicMat& src = *src_mat;
  const ZolvicMat& dst = *dst_mat;
  ZOLVIC_TRY(CheckDstType(dst, ZOLVIC_MAT_U8, site));
  ZOLVIC_TRY(CheckTuneMode(program->desc, tune, site));
  const MatPtr taps = CreateMat({kSize, kSize}, 1, ZOLVIC_MAT_S32,
                                ZOLVIC_LAYOUT_CH_LAST | (src.flag & ZOLVIC_MAT_MEM_MASK));
  if (!taps) return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicCreateMat fail", site);
  std::transform(kernel, kernel + kSize * kSize, PlaneOf<int32_t>(*taps).data, FixedTap);

  ClRun run(tune, tune_param);
  const cl_mem in = run.ReadWrite(src);
  const cl_mem out = run.ReadWrite(dst);
  const cl_mem fixed_taps = run.ReadWrite(*taps);
  // The blocks of `pixels` columns, and the columns left after them.
  const int src_align = src.pitch, dst_align = dst.pitch, height = src.height();
  const int pixels = program->pixels, width = dst.width();
  const int dst_row_left = width % pixels, dst_row_res_id = width / pixels - 1;
  const ClKernelArgs args = {
      ArgOf(in),        ArgOf(out),          ArgOf(fixed_taps),     ArgOf(src_align),
      ArgOf(dst_align), ArgOf(dst_row_left), ArgOf(dst_row_res_id), ArgOf(height)};
  const auto global = [&](ZolvicClEngine*, const ZolvicClKernel*, ZolvicClWorkSize* sizes) {
    *sizes = {2, {static_cast<size_t>(width / pixels + 1), static_cast<size_t>(dst.height()), 0}};
    return ZOLVIC_OK;
  };
  run.LaunchSized(program->desc,
                  {global, program->local_size, "SetKernelWorkSize fail", "SetKernelWorkSize fail",
                   site, "ZolvicUpdateTuneParam fail"},
                  args);
  return run.Finish();
}

#define FILTER2D_RUNNER(name, size)                                            \
  int name(const Program* program, const ZolvicMat* src, const ZolvicMat* dst, \
           const float* kernel, int tune, void* tune_param) {                  \
    return Correlate<size>(program, src, dst, kernel, tune, tune_param, {});   \
  }
FILTER2D_RUNNER(Filter2D_3x3_U8C1KernelRun, 3)
FILTER2D_RUNNER(Filter2D_5x5_U8C1KernelRun, 5)
FILTER2D_RUNNER(Filter2D_7x7_U8C1KernelRun, 7)
#undef FILTER2D_RUNNER

// A failed run is reported with the kernel's name.
#define FILTER2D_ROW(name, size, runner)                                                       \
  int name(const ZolvicMat& src, const ZolvicMat& dst, const float* kernel, ClTuning tuning) { \
    const Program& program = kPrograms[size / 2 - 1];                                          \
    if (!kernel) return FailNull();                                                            \
    if (runner(&program, &src, &dst, kernel, tuning.tune, tuning.param) == ZOLVIC_OK) {        \
      return ZOLVIC_OK;                                                                        \
    }                                                                                          \
    return PassOn(ZOLVIC_ERR_UNKNOWN, program.desc.kernel);                                    \
  }
FILTER2D_ROW(Filter2D3x3OpenclU8C1, 3, Filter2D_3x3_U8C1KernelRun)
FILTER2D_ROW(Filter2D5x5OpenclU8C1, 5, Filter2D_5x5_U8C1KernelRun)
FILTER2D_ROW(Filter2D7x7OpenclU8C1, 7, Filter2D_7x7_U8C1KernelRun)
#undef FILTER2D_ROW

constexpr FilterRow<const float*, ClTuning> kRows[] = {
    {FilterKeys<uint8_t>(3), Filter2D3x3OpenclU8C1, "filter2d 3x3 cl impl"},
    {FilterKeys<uint8_t>(5), Filter2D5x5OpenclU8C1, "filter2d 5x5 cl impl"},
    {FilterKeys<uint8_t>(7), Filter2D7x7OpenclU8C1, "filter2d 7x7 cl impl"},
};

}  // namespace

// A failed row reports "get func fail", not the row's name.
int ZolvicFilter2DOpencl(const ZolvicMat& src, const ZolvicMat& dst, int ksize, const float* kernel,
                         ZolvicBorderType border, ZolvicBorderValue /*value*/, int tune,
                         void* tune_param) {
  ZOLVIC_TRY(Require(border == ZOLVIC_BORDER_REPLICATE, "don't support border type"));
  if (!kernel) return Fail(ZOLVIC_ERR_BAD_ARG, "null ptr");
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  const auto* row = FindRow(kRows, FilterKeys(src, ksize));
  struct Named {
    decltype(row->keys) keys;
    decltype(row->kernel) kernel;
    const char* name;
  };
  const Named renamed = row ? Named{row->keys, row->kernel, "get func fail"} : Named{};
  return RunClFilter({kFilter2DRules, src, dst}, {8, 1}, row ? &renamed : nullptr, kernel,
                     ClTuning{tune, tune_param});
}

}  // namespace zolvic
