#include "basic/filter/back_ends.h"
#include "basic/filter/opencl/box.cl.h"
#include "basic/filter/opencl/front.h"

namespace zolvic {
namespace {

#define BOX(size, radius, rows, remainder_rows, multiplier, shift)                              \
  ZOLVIC_KERNEL_PAIR("box_filter_" size "_cl_u8c1", kBoxCl,                                     \
                     "BoxFilter" size "U8C1Cols8Rows" #rows, "BoxFilter" size "U8C1Rem", false, \
                     radius, rows, remainder_rows,                                              \
                     "#define MULTIPLIER " #multiplier "\n#define SHIFT " #shift "\n")

const KernelPair kPairs[] = {
    BOX("3x3", 1, 4, 1, 57, 9),
    BOX("5x5", 2, 2, 1, 41, 10),
    BOX("7x7", 3, 2, 2, 21, 10),
};

#define BOX_KERNEL_RUN(name, rows, remainder_rows, main_local_fail)                             \
  int name(ClRun& run, const ZolvicClKernelDesc& desc, const ClKernelArgs& args,                \
           const ZolvicMat& src, const ZolvicMat& dst, int x_rem_start, int which) {            \
    return PairKernelRun(                                                                       \
        run, desc, args, src, dst, x_rem_start, which,                                          \
        {rows, remainder_rows, BoxFilterCols8GetLws, BoxFilterRemGetLws, main_local_fail}, {}); \
  }
BOX_KERNEL_RUN(Boxfilter3x3KernelRun, 4, 1, "SetKernelLocalWorkSize 8x4 fail")
BOX_KERNEL_RUN(Boxfilter5x5KernelRun, 2, 1, "SetKernelLocalWorkSize 8x2 fail")
BOX_KERNEL_RUN(Boxfilter7x7KernelRun, 2, 2, "SetKernelLocalWorkSize 8x2 fail")
#undef BOX_KERNEL_RUN

// A failed main kernel has no text of its own.
#define BOX_RUNNER(name, kernel_run, remainder_fail)                                 \
  int name(const ZolvicClKernelDesc* main, const ZolvicClKernelDesc* remainder,      \
           const ZolvicMat* src, const ZolvicMat* dst, int tune, void* tune_param) { \
    return RunPair(main, remainder, src, dst, {tune, tune_param}, kernel_run,        \
                   {nullptr, remainder_fail}, {});                                   \
  }
BOX_RUNNER(BoxFilter3x3U8C1ClKernelRun, Boxfilter3x3KernelRun, "Boxfilter3x3KernelRemRun fail")
BOX_RUNNER(BoxFilter5x5U8C1ClKernelRun, Boxfilter5x5KernelRun, "Boxfilter5x5KernelRemRun fail")
BOX_RUNNER(BoxFilter7x7U8C1ClKernelRun, Boxfilter7x7KernelRun, "Boxfilter7x7KernelRemRun fail")
#undef BOX_RUNNER

#define BOX_ROW(name, size, runner)                                                    \
  int name(const ZolvicMat* src, const ZolvicMat* dst, int tune, void* tune_param) {   \
    ZOLVIC_TRY(CheckRowOperands(src, dst));                                            \
    const KernelPair& pair = kPairs[size / 2 - 1];                                     \
    return RowResult(runner(&pair.main, &pair.remainder, src, dst, tune, tune_param)); \
  }
BOX_ROW(BoxFilter3x3OpenclU8C1, 3, BoxFilter3x3U8C1ClKernelRun)
BOX_ROW(BoxFilter5x5OpenclU8C1, 5, BoxFilter5x5U8C1ClKernelRun)
BOX_ROW(BoxFilter7x7OpenclU8C1, 7, BoxFilter7x7U8C1ClKernelRun)
#undef BOX_ROW

constexpr FilterRow<ClTuning> kRows[] = {
    {FilterKeys<uint8_t>(3), RowOnMats<BoxFilter3x3OpenclU8C1>, "BoxFilter3x3penclU8C1"},
    {FilterKeys<uint8_t>(5), RowOnMats<BoxFilter5x5OpenclU8C1>, "BoxFilter5x5penclU8C1"},
    {FilterKeys<uint8_t>(7), RowOnMats<BoxFilter7x7OpenclU8C1>, "BoxFilter7x7penclU8C1"},
};

constexpr FilterRules kRules = OnlyU8Rows(kBoxRules);

}  // namespace

int ZolvicBoxFilterOpencl(const ZolvicMat& src, const ZolvicMat& dst, int ksize,
                          ZolvicBorderType border, ZolvicBorderValue value, int tune,
                          void* tune_param) {
  ZOLVIC_TRY(CheckFilterOperands(kRules, src, dst));
  ZOLVIC_TRY(CheckHasBorder(border));
  ZOLVIC_TRY(Require(ksize == 3 || ksize == 5 || ksize == 7, "not support the kernel size"));
  const auto* row = FindRow(kRows, FilterKeys(src, ksize));
  ZOLVIC_TRY(CheckRowChannels(row, src));
  FilterCall call{kRules, src, dst, RadiusOf(ksize), border, value};
  call.texts.border_fail_code = ZOLVIC_ERR_NO_MEM;
  return RunClFilter(call, LeastBorderedSize(ksize), row, ClTuning{tune, tune_param});
}

}  // namespace zolvic
