/*
 * Runs the Laplacian of sizes 1, 3, 5 and 7 on OpenCL for U8 sources, writing either signed values
 * or magnitudes. The entry at the end checks its operands, makes a bordered copy of the source and
 * looks up a row by source type and size. The row's function checks the destination's type, picks
 * a pair of kernels from kPairs and hands it to a runner, which passes it to RunPair. The border
 * rule is used up in the copy, so no row or runner receives it.
 */
#include "basic/filter/none/laplacian.h"
#include "basic/filter/back_ends.h"
#include "basic/filter/opencl/front.h"
#include "basic/filter/opencl/laplacian.cl.h"

#include <array>

namespace zolvic {
namespace {

// Both pairs of a size build the one text, which holds the signed kernels and those of the
// magnitudes.
#define LAPLACIAN_TEXT(aperture, main, signed_dst)                          \
  "#define APERTURE " #aperture "\n#define SIGNED " signed_dst              \
  "\n#define SIGNED_MAIN Laplacian" #aperture "x" #aperture "U8C1" main     \
  "\n#define SIGNED_REMAINDER Laplacian" #aperture "x" #aperture            \
  "U8C1Rem"                                                                 \
  "\n#define SCALE_MAIN LaplacianScale" #aperture "x" #aperture "U8C1" main \
  "\n#define SCALE_REMAINDER LaplacianScale" #aperture "x" #aperture "U8C1Rem\n"
// The kernel names must match those LAPLACIAN_TEXT defines, since that text is what the program is
// built from. For aperture 3 and main "Cols8Rows4" both give Laplacian3x3U8C1Cols8Rows4 and
// Laplacian3x3U8C1Rem. `main` has to be a string literal, as it is joined to its neighbours by
// adjacency.
#define LAPLACIAN(aperture, main, radius, rows, signed_dst)                                \
  ZOLVIC_KERNEL_PAIR("laplacian_" #aperture "x" #aperture "_cl_u8c1", kLaplacianCl,        \
                     "Laplacian" #aperture "x" #aperture "U8C1" main,                      \
                     "Laplacian" #aperture "x" #aperture "U8C1Rem", true, radius, rows, 1, \
                     LAPLACIAN_TEXT(aperture, main, signed_dst))
#define SIGNED_AND_ABSOLUTE(aperture, shape, radius, rows, signed_dst)  \
  WithMagnitudes(LAPLACIAN(aperture, shape, radius, rows, signed_dst),  \
                 "laplacian_sa_" #aperture "x" #aperture "_cl_u8c1",    \
                 "LaplacianScale" #aperture "x" #aperture "U8C1" shape, \
                 "LaplacianScale" #aperture "x" #aperture "U8C1Rem")

// The signed pair of a size, and the magnitudes' pair, which takes its text.
template <size_t kProgram, size_t kMain, size_t kRemainder>
std::array<KernelPair, 2> WithMagnitudes(const KernelPair& plain, const char (&program)[kProgram],
                                         const char (&main)[kMain],
                                         const char (&remainder)[kRemainder]) {
  const ZolvicClKernelDesc scale = {program, plain.main.source, main, plain.main.build_mode,
                                    plain.main.profiling};
  // Index 0 is the signed pair and 1 the magnitudes. LAPLACIAN_ROW indexes with its scale_abs
  // flag, so this order must stay.
  return {plain, PairOf(scale, remainder, plain.radius, plain.rows, plain.remainder_rows)};
}

// Indexed by aperture / 2, so sizes 1, 3, 5 and 7 land on 0, 1, 2 and 3 and the order matters. The
// last column has to agree with the signed_shift of the size's runner: short goes with shift 1, 2
// bytes an element, and int with shift 2, 4 bytes.
const std::array<KernelPair, 2> kPairs[] = {
    SIGNED_AND_ABSOLUTE(1, "Cols8Rows4", 1, 4, "short"),
    SIGNED_AND_ABSOLUTE(3, "Cols8Rows4", 1, 4, "short"),
    SIGNED_AND_ABSOLUTE(5, "Cols8Rows2", 2, 2, "short"),
    SIGNED_AND_ABSOLUTE(7, "Align8", 3, 1, "int"),
};

// One kernel of a pair, `kind` 0 the main one and 1 the remainder, from creation to release.
#define LAPLACIAN_KERNEL_RUN(name, rows, main_local_fail)                                     \
  int name(ZolvicClEngine* engine, const ZolvicClKernelDesc* row, const ClKernelArgs* args,   \
           const ZolvicMat* src, const ZolvicMat* dst, int x_rem_start, int kind, int tune,   \
           void* tune_param) {                                                                \
    if (!engine || !row || !args || !src || !dst) return FailNull();                          \
    ClRun run(tune, tune_param);                                                              \
    return PairKernelRun(run, *row, *args, *src, *dst, x_rem_start, kind,                     \
                         {rows, 1, LaplacianCols8GetLws, LaplacianRemGetLws, main_local_fail, \
                          nullptr, LaplacianRemGetGws},                                       \
                         {});                                                                 \
  }
// The row count repeats that of the size's entry in kPairs, so change both together. Size 1 needs
// no function here: its rows use the runner of size 3, with the same blocks of 8x4.
LAPLACIAN_KERNEL_RUN(Laplacian3x3KernelRun, 4, "SetKernelLocalWorkSize 8x4 fail")
LAPLACIAN_KERNEL_RUN(Laplacian5x5KernelRun, 2, "SetKernelLocalWorkSize 8x2 fail")
LAPLACIAN_KERNEL_RUN(Laplacian7x7KernelRun, 1, "SetKernelLocalWorkSize 8x1 fail")
#undef LAPLACIAN_KERNEL_RUN

// `absolute` steps the destination in bytes, else in elements of `signed_shift` bytes' shift.
#define LAPLACIAN_RUNNER(name, kernel_run, main_fail, remainder_fail, signed_shift)      \
  int name(const ZolvicClKernelDesc* main, const ZolvicClKernelDesc* remainder,          \
           const ZolvicMat* src, const ZolvicMat* dst, uint8_t absolute, int tune,       \
           void* tune_param) {                                                           \
    return RunPair(main, remainder, src, dst, {tune, tune_param}, kernel_run,            \
                   {main_fail, remainder_fail}, {}, {}, 8, absolute ? 0 : signed_shift); \
  }
LAPLACIAN_RUNNER(Laplacian3x3U8C1ClKernelRun, (InPair<void, Laplacian3x3KernelRun>),
                 "Laplacian3x3Kernel8x4Run fail", nullptr, 1)
LAPLACIAN_RUNNER(Laplacian5x5U8C1ClKernelRun, (InPair<void, Laplacian5x5KernelRun>),
                 "Laplacian5x5Kernel8x2Run fail", "Laplacian5x5KernelRemRun fail", 1)
LAPLACIAN_RUNNER(Laplacian7x7U8C1ClKernelRun, (InPair<void, Laplacian7x7KernelRun>),
                 "Laplacian7x7Kernel8x1Run fail", "Laplacian7x7KernelRemRun fail", 2)
#undef LAPLACIAN_RUNNER

// The U8 destination of the magnitudes is checked too, though the kernels' keys do not hold it.
#define LAPLACIAN_ROW(name, aperture, scale_abs, runner)                                          \
  int name(const ZolvicMat* src, const ZolvicMat* dst, int tune, void* tune_param) {              \
    ZOLVIC_TRY(CheckRowOperands(src, dst));                                                       \
    ZOLVIC_TRY(CheckDstType(*dst, LaplacianDstType(aperture, scale_abs)));                        \
    const KernelPair& pair = kPairs[aperture / 2][scale_abs];                                     \
    return RowResult(runner(&pair.main, &pair.remainder, src, dst, scale_abs, tune, tune_param)); \
  }
LAPLACIAN_ROW(Laplacian1x1OpenclU8C1ScaleAbs, 1, true, Laplacian3x3U8C1ClKernelRun)
LAPLACIAN_ROW(Laplacian3x3OpenclU8C1ScaleAbs, 3, true, Laplacian3x3U8C1ClKernelRun)
LAPLACIAN_ROW(Laplacian5x5OpenclU8C1ScaleAbs, 5, true, Laplacian5x5U8C1ClKernelRun)
LAPLACIAN_ROW(Laplacian7x7OpenclU8C1ScaleAbs, 7, true, Laplacian7x7U8C1ClKernelRun)
LAPLACIAN_ROW(Laplacian1x1OpenclU8C1, 1, false, Laplacian3x3U8C1ClKernelRun)
LAPLACIAN_ROW(Laplacian3x3OpenclU8C1, 3, false, Laplacian3x3U8C1ClKernelRun)
LAPLACIAN_ROW(Laplacian5x5OpenclU8C1, 5, false, Laplacian5x5U8C1ClKernelRun)
LAPLACIAN_ROW(Laplacian7x7OpenclU8C1, 7, false, Laplacian7x7U8C1ClKernelRun)
#undef LAPLACIAN_ROW

constexpr FilterRow<ClTuning> kScaleAbsRows[] = {
    {FilterKeys<uint8_t>(1), RowOnMats<Laplacian1x1OpenclU8C1ScaleAbs>,
     "Laplacian1x1 scale&abs opencl impl"},
    {FilterKeys<uint8_t>(3), RowOnMats<Laplacian3x3OpenclU8C1ScaleAbs>,
     "Laplacian3x3 scale&abs opencl impl"},
    {FilterKeys<uint8_t>(5), RowOnMats<Laplacian5x5OpenclU8C1ScaleAbs>,
     "Laplacian5x5 scale&abs opencl impl"},
    {FilterKeys<uint8_t>(7), RowOnMats<Laplacian7x7OpenclU8C1ScaleAbs>,
     "Laplacian7x7 scale&abs opencl impl"},
};

// The keys equal those of kScaleAbsRows, so only the choice of table tells the two outputs apart.
// Both tables need the same number of rows: the conditional in ZolvicLaplacianOpencl then yields
// an array, while unequal lengths would decay to a pointer and lose the count.
constexpr FilterRow<ClTuning> kSignedRows[] = {
    {FilterKeys<uint8_t>(1), RowOnMats<Laplacian1x1OpenclU8C1>, "Laplacian1x1 opencl impl"},
    {FilterKeys<uint8_t>(3), RowOnMats<Laplacian3x3OpenclU8C1>, "Laplacian3x3 opencl impl"},
    {FilterKeys<uint8_t>(5), RowOnMats<Laplacian5x5OpenclU8C1>, "Laplacian5x5 opencl impl"},
    {FilterKeys<uint8_t>(7), RowOnMats<Laplacian7x7OpenclU8C1>, "Laplacian7x7 opencl impl"},
};

}  // namespace

// The bordered copy has one channel, as the kernels read.
int ZolvicLaplacianOpencl(const ZolvicMat* src_mat, const ZolvicMat* dst_mat, int ksize,
                          uint8_t scale_abs, ZolvicBorderType border, float value[4], int tune,
                          void* tune_param) {
  if (!src_mat || !dst_mat) return FailNull();
  const ZolvicMat& src = *src_mat;
  const ZolvicMat& dst = *dst_mat;
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  ZOLVIC_TRY(CheckHasBorder(border));
  // Comes before LeastBorderedSize and RadiusOf take ksize; the row tables hold these four sizes
  // and no others.
  ZOLVIC_TRY(
      Require(ksize == 1 || ksize == 3 || ksize == 5 || ksize == 7, "not support the kernel size"));
  // The runners size their work by the destination and read the source at its height, and the
  // main kernel needs a bordered row of 16 bytes.
  ZOLVIC_TRY(Require(HasShape(src, dst.size(), dst.channels()), "mat shape no match"));
  // The border counts towards the 16 bytes: with r = 3, a source 10 columns wide gives a bordered
  // row of 10 + 6 = 16.
  ZOLVIC_TRY(Require(src.width() >= LeastBorderedSize(ksize).w, "bad mat param"));

  // The copy grows by r on each side while the destination keeps the source's size: with r = 2, a
  // 100x50 source gives a 104x54 copy.
  const int r = RadiusOf(ksize);
  const MatPtr bordered =
      CreateMat({src.width() + 2 * r, src.height() + 2 * r}, 1, src.elem_type, src.flag);
  if (!bordered) return Fail(ZOLVIC_ERR_NO_MEM, "ZolvicCreateMat fail");
  // All four entries of `value` are read whatever the border type, so the caller must pass a full
  // array even when the rule needs no constant.
  if (ZolvicMakeBorder(&src, bordered.get(), r, r, r, r, border, value[0], value[1], value[2],
                       value[3]) != ZOLVIC_OK) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "ZolvicMakeBorder fail");
  }
  // Any nonzero scale_abs selects the magnitudes. The row's function passes on its own constant
  // true or false, not this value, so a scale_abs of 2 still gives index 1 in kPairs.
  const auto* row = FindRow(scale_abs ? kScaleAbsRows : kSignedRows, FilterKeys(src, ksize));
  // The kernels' source is the copy, not src, and it must stay alive until this call returns.
  return RunKernel(row, {"get func fail"}, *bordered, dst, ClTuning{tune, tune_param});
}

}  // namespace zolvic
