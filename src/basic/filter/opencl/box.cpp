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

// One kernel of a pair, `which` 0 the main one and 1 the remainder, from creation to release.
#define BOX_KERNEL_RUN(name, rows, remainder_rows, main_local_fail)                          \
  int name(ZolvicClEngine* engine, const ZolvicClKernelDesc* desc, const ClKernelArgs* args, \
           const ZolvicMat* src, const ZolvicMat* dst, int x_rem_start, int which, int tune, \
           ZolvicClTuneParam* tune_param) {                                                  \
    if (!engine || !desc || !args || !src || !dst) return FailNull();                        \
    PairGeometry geometry{rows, remainder_rows, UntypedLocalSize<BoxFilterCols8GetLws>,      \
                          UntypedLocalSize<BoxFilterRemGetLws>, main_local_fail};            \
    ClRun run(tune, tune_param);                                                             \
    return PairKernelRun(run, *desc, *args, *src, *dst, x_rem_start, which, geometry, {});   \
  }
BOX_KERNEL_RUN(Boxfilter3x3KernelRun, 4, 1, "SetKernelLocalWorkSize 8x4 fail")
BOX_KERNEL_RUN(Boxfilter5x5KernelRun, 2, 1, "SetKernelLocalWorkSize 8x2 fail")
BOX_KERNEL_RUN(Boxfilter7x7KernelRun, 2, 2, "SetKernelLocalWorkSize 8x2 fail")
#undef BOX_KERNEL_RUN

// A failed main kernel has no text of its own.
#define BOX_RUNNER(name, kernel_run, remainder_fail)                                              \
  int name(const ZolvicClKernelDesc* main, const ZolvicClKernelDesc* remainder,                   \
           const ZolvicMat* src, const ZolvicMat* dst, int tune, ZolvicClTuneParam* tune_param) { \
    return RunPair(main, remainder, src, dst, {tune, tune_param},                                 \
                   InPair<ZolvicClTuneParam, kernel_run>, {nullptr, remainder_fail}, {});         \
  }
BOX_RUNNER(BoxFilter3x3U8C1ClKernelRun, Boxfilter3x3KernelRun, "Boxfilter3x3KernelRemRun fail")
BOX_RUNNER(BoxFilter5x5U8C1ClKernelRun, Boxfilter5x5KernelRun, "Boxfilter5x5KernelRemRun fail")
BOX_RUNNER(BoxFilter7x7U8C1ClKernelRun, Boxfilter7x7KernelRun, "Boxfilter7x7KernelRemRun fail")
#undef BOX_RUNNER

#define BOX_ROW(name, size, runner)                                                               \
  int name(const ZolvicMat* src, const ZolvicMat* dst, int tune, ZolvicClTuneParam* tune_param) { \
    ZOLVIC_TRY(CheckRowOperands(src, dst));                                                       \
    const KernelPair& pair = kPairs[size / 2 - 1];                                                \
    return RowResult(runner(&pair.main, &pair.remainder, src, dst, tune, tune_param));            \
  }
BOX_ROW(BoxFilter3x3OpenclU8C1, 3, BoxFilter3x3U8C1ClKernelRun)
BOX_ROW(BoxFilter5x5OpenclU8C1, 5, BoxFilter5x5U8C1ClKernelRun)
BOX_ROW(BoxFilter7x7OpenclU8C1, 7, BoxFilter7x7U8C1ClKernelRun)
#undef BOX_ROW

// A row function as a table's kernel, on the matrices that the entry hands over. The record is
// passed on as it came, whichever of the two tuning records it is.
template <auto kRow>
int BoxRowOnMats(const ZolvicMat& src, const ZolvicMat& dst, ClTuning tuning) {
  return kRow(&src, &dst, tuning.tune, static_cast<ZolvicClTuneParam*>(tuning.param));
}

constexpr FilterRow<ClTuning> kRows[] = {
    {FilterKeys<uint8_t>(3), BoxRowOnMats<BoxFilter3x3OpenclU8C1>, "BoxFilter3x3penclU8C1"},
    {FilterKeys<uint8_t>(5), BoxRowOnMats<BoxFilter5x5OpenclU8C1>, "BoxFilter5x5penclU8C1"},
    {FilterKeys<uint8_t>(7), BoxRowOnMats<BoxFilter7x7OpenclU8C1>, "BoxFilter7x7penclU8C1"},
};

}  // namespace

// The bordered copy keeps the source's channels; only a one-channel source reaches the kernels.
int ZolvicBoxFilterOpencl(const ZolvicMat* src_mat, const ZolvicMat* dst_mat, int ksize,
                          ZolvicBorderType border, float value[4], int tune, void* tune_param) {
  if (!src_mat || !dst_mat) return FailNull();
  const ZolvicMat& src = *src_mat;
  const ZolvicMat& dst = *dst_mat;
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  ZOLVIC_TRY(Require(src.type() == dst.type(), "bad mat param"));
  ZOLVIC_TRY(CheckHasBorder(border));
  ZOLVIC_TRY(Require(ksize == 3 || ksize == 5 || ksize == 7, "not support the kernel size"));
  // The runners size their work by the destination and read the source at its height, and the
  // main kernel needs a bordered row of 16 bytes and a row to write.
  ZOLVIC_TRY(Require(HasShape(src, dst.size(), dst.channels()), "mat shape no match"));
  const ZolvicSize least = LeastBorderedSize(ksize);
  ZOLVIC_TRY(Require(src.width() >= least.w && src.height() >= least.h, "bad mat param"));
  // The kernels read one channel: of any other count they would filter a third of each row as
  // if it were one plane and leave the rest of the destination unwritten.
  const auto* row = FindRow(kRows, FilterKeys(src, ksize));
  ZOLVIC_TRY(CheckRowChannels(row, src));

  const int r = ksize / 2;
  const MatPtr bordered = CreateMat({src.width() + 2 * r, src.height() + 2 * r}, src.channels(),
                                    src.elem_type, src.flag);
  if (!bordered) return Fail(ZOLVIC_ERR_NO_MEM, "ZolvicCreateMat fail...");
  if (ZolvicMakeBorder(&src, bordered.get(), r, r, r, r, border, value[0], value[1], value[2],
                       value[3]) != ZOLVIC_OK) {
    Fail(ZOLVIC_ERR_NO_MEM, "ZolvicMakeBorder fail...");
    return ZOLVIC_ERR_UNKNOWN;
  }
  return RunKernel(row, {"get func fail"}, *bordered, dst, ClTuning{tune, tune_param});
}

}  // namespace zolvic
