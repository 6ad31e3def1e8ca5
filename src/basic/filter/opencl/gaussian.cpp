#include "basic/filter/none/gaussian.h"
#include "basic/filter/back_ends.h"
#include "basic/filter/opencl/front.h"
#include "basic/filter/opencl/gaussian.cl.h"
#include "basic/filter/opencl/gaussian_large.h"

namespace zolvic {
namespace {

#define GAUSSIAN(size, radius)                                                                  \
  ZOLVIC_KERNEL_PAIR("gaussian_blur_" size "_cl_u8c1", kGaussianCl,                             \
                     "Gaussian" size "SigmaXU8C1Align8", "Gaussian" size "SigmaXU8C1Rem", true, \
                     radius, 1, 1, "")

const KernelPair kPairs[] = {GAUSSIAN("3x3", 1), GAUSSIAN("5x5", 2), GAUSSIAN("7x7", 3)};

// One kernel of a pair, `which` 0 the main one and 1 the remainder, from creation to release.
#define GAUSSIAN_KERNEL_RUN(name)                                                            \
  int name(ZolvicClEngine* engine, const ZolvicClKernelDesc* desc, const ClKernelArgs* args, \
           const ZolvicMat* src, const ZolvicMat* dst, int x_rem_start, int which, int tune, \
           ZolvicClTuneParam* tune_param) {                                                  \
    if (!engine || !desc || !args || !src || !dst) return FailNull();                        \
    PairGeometry geometry{1,                                                                 \
                          1,                                                                 \
                          GaussianCols8Rows1GetLws,                                          \
                          GaussianRemGetLws,                                                 \
                          "SetKernelLocalWorkSize 8x1 fail",                                 \
                          GaussianCols8Rows1GetGws,                                          \
                          GaussianRemGetGws};                                                \
    ClRun run(tune, tune_param);                                                             \
    return PairKernelRun(run, *desc, *args, *src, *dst, x_rem_start, which, geometry, {});   \
  }
GAUSSIAN_KERNEL_RUN(Gaussian3x3KernelRun)
GAUSSIAN_KERNEL_RUN(Gaussian5x5KernelRun)
GAUSSIAN_KERNEL_RUN(Gaussian7x7KernelRun)
#undef GAUSSIAN_KERNEL_RUN

// The integer taps from the outermost to the centre: the coefficients in 1/256, rounded to the
// nearest, ties to even.
template <int kSize>
int IntegerTaps(float sigma, float (&taps)[kSize / 2 + 1]) {
  float coefficients[kSize];
  if (ZolvicGetGaussianKernel(kSize, coefficients, sigma) != ZOLVIC_OK) return ZOLVIC_ERR_UNKNOWN;
  for (int i = 0; i <= kSize / 2; ++i) taps[i] = RoundEven<int>(coefficients[i] * 256);
  return ZOLVIC_OK;
}

// The sizes 3 to 7 read a bordered copy. A failed coefficient build or remainder has no text of
// its own.
template <int kSize>
int GaussianRun(const ZolvicClKernelDesc* main, const ZolvicClKernelDesc* remainder,
                const ZolvicMat* src, const ZolvicMat* dst, int tune, ZolvicClTuneParam* tune_param,
                float sigma, OneKernelRun* kernel_run, const char* main_fail, CallSite site) {
  if (!main || !remainder || !src || !dst) return FailNull(site);
  float taps[kSize / 2 + 1];
  if (IntegerTaps<kSize>(sigma, taps) != ZOLVIC_OK) return ZOLVIC_ERR_UNKNOWN;
  ClKernelArgs conv_filters;
  for (const float& tap : taps) conv_filters.push_back(ArgOf(tap));
  return RunPair(main, remainder, src, dst, {tune, tune_param}, kernel_run, {main_fail, nullptr},
                 site, conv_filters);
}

#define GAUSSIAN_RUNNER(name, size, kernel_run)                                                 \
  int name(const ZolvicClKernelDesc* main, const ZolvicClKernelDesc* remainder,                 \
           const ZolvicMat* src, const ZolvicMat* dst, int tune, ZolvicClTuneParam* tune_param, \
           float sigma) {                                                                       \
    return GaussianRun<size>(main, remainder, src, dst, tune, tune_param, sigma,                \
                             InPair<ZolvicClTuneParam, kernel_run>,                             \
                             "Gaussian" #size "x" #size "Kernel8x1Run fail", {});               \
  }
GAUSSIAN_RUNNER(Gaussian3x3U8C1ClKernelRun, 3, Gaussian3x3KernelRun)
GAUSSIAN_RUNNER(Gaussian5x5U8C1ClKernelRun, 5, Gaussian5x5KernelRun)
GAUSSIAN_RUNNER(Gaussian7x7U8C1ClKernelRun, 7, Gaussian7x7KernelRun)
#undef GAUSSIAN_RUNNER

// The bordered copy has been made with `border` and `border_value`, which are not read here.
#define GAUSSIAN_ROW(name, size, runner)                                                        \
  int name(const ZolvicMat* src, const ZolvicMat* dst, ZolvicBorderType /*border*/, int tune,   \
           ZolvicClTuneParam* tune_param, float sigma_x, float sigma_y,                         \
           float /*border_value*/[4]) {                                                         \
    ZOLVIC_TRY(CheckRowOperands(src, dst));                                                     \
    ZOLVIC_TRY(CheckSigmas(sigma_x, sigma_y));                                                  \
    const KernelPair& pair = kPairs[size / 2 - 1];                                              \
    return RowResult(runner(&pair.main, &pair.remainder, src, dst, tune, tune_param, sigma_x)); \
  }
GAUSSIAN_ROW(Gaussian3x3OpenclU8C1, 3, Gaussian3x3U8C1ClKernelRun)
GAUSSIAN_ROW(Gaussian5x5OpenclU8C1, 5, Gaussian5x5U8C1ClKernelRun)
GAUSSIAN_ROW(Gaussian7x7OpenclU8C1, 7, Gaussian7x7U8C1ClKernelRun)
#undef GAUSSIAN_ROW

// A row function as the table's kernels take it: on the matrices that the entry hands over. The
// record is passed on as it came, whichever of the two tuning records it is.
template <auto kRow>
int OnMats(const ZolvicMat& src, const ZolvicMat& dst, ZolvicBorderType border, int tune,
           void* tune_param, float sigma_x, float sigma_y, float* value) {
  return kRow(&src == &kNoSource ? nullptr : &src, &dst, border, tune,
              static_cast<ZolvicClTuneParam*>(tune_param), sigma_x, sigma_y, value);
}

constexpr FilterRow<ZolvicBorderType, int, void*, float, float, float*> kRows[] = {
    {FilterKeys<uint8_t>(3), OnMats<Gaussian3x3OpenclU8C1>, "Gaussian3x3 u8c1 opencl impl"},
    {FilterKeys<uint8_t>(5), OnMats<Gaussian5x5OpenclU8C1>, "Gaussian5x5 u8c1 opencl impl"},
    {FilterKeys<uint8_t>(7), OnMats<Gaussian7x7OpenclU8C1>, "Gaussian7x7 u8c1 opencl impl"},
    {FilterKeys<uint8_t>(9), OnMats<Gaussian9x9OpenclU8C1>, "Gaussian9x9 u8c1 opencl impl"},
    {FilterKeys<uint8_t>(11), OnMats<Gaussian11x11OpenclU8C1>, "Gaussian11x11 u8c1 opencl impl"},
};

}  // namespace

// The sizes up to 7 read a bordered copy of one channel, and without a border type none at all,
// which their rows refuse; 9 and 11 read the source itself.
int ZolvicGaussianBlurOpencl(const ZolvicMat* src_mat, const ZolvicMat* dst_mat, int ksize,
                             float sigma_x, float sigma_y, ZolvicBorderType border, float value[4],
                             int tune, void* tune_param) {
  if (!src_mat || !dst_mat) return FailNull();
  const ZolvicMat& src = *src_mat;
  const ZolvicMat& dst = *dst_mat;
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  ZOLVIC_TRY(Require(src.type() == dst.type(), "bad mat param"));
  const bool bordered = ksize <= 7 && border != ZolvicBorderType{};
  if (bordered) {
    ZOLVIC_TRY(Require(ksize == 3 || ksize == 5 || ksize == 7,
                       "not support the kernel size or the boeder type is invalid"));
  }
  // The runners size their work by the destination and read the source at its height, and each
  // main kernel needs a row of 16 or 18 bytes to read and a row to write.
  ZOLVIC_TRY(Require(HasShape(src, dst.size(), dst.channels()), "mat shape no match"));
  const auto* row = FindRow(kRows, FilterKeys(src, ksize));
  if (row) {
    const ZolvicSize least =
        ksize <= 7 ? LeastBorderedSize(ksize) : ZolvicSize{ksize == 9 ? 16 : 18, ksize};
    ZOLVIC_TRY(Require(src.width() >= least.w && src.height() >= least.h, "bad mat param"));
  }
  // Reports under the entry's name, at the line that calls it.
  const auto run = [&](const ZolvicMat& source, CallSite site = {}) {
    return RunKernel(row, {"get func fail", site}, source, dst, border, tune, tune_param, sigma_x,
                     sigma_y, value);
  };
  if (ksize > 7) {
    // The kernels read one channel, and a destination that they overwrite while they read it
    // would corrupt their own windows.
    ZOLVIC_TRY(CheckRowChannels(row, src));
    if (row) ZOLVIC_TRY(Require(!Overlap(src, dst), "bad mat param"));
    return run(src);
  }
  if (!bordered) return run(kNoSource);

  const int r = RadiusOf(ksize);
  const MatPtr copy =
      CreateMat({src.width() + 2 * r, src.height() + 2 * r}, 1, src.elem_type, src.flag);
  if (!copy) return Fail(ZOLVIC_ERR_NO_MEM, "ZolvicCreateMat fail");
  if (ZolvicMakeBorder(&src, copy.get(), r, r, r, r, border, value[0], value[1], value[2],
                       value[3]) != ZOLVIC_OK) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "ZolvicMakeBorder fail");
  }
  return run(*copy);
}

}  // namespace zolvic
