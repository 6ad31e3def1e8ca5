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

#define GAUSSIAN_KERNEL_RUN(name)                                                              \
  int name(ClRun& run, const ZolvicClKernelDesc& desc, const ClKernelArgs& args,               \
           const ZolvicMat& src, const ZolvicMat& dst, int x_rem_start, int which) {           \
    return PairKernelRun(                                                                      \
        run, desc, args, src, dst, x_rem_start, which,                                         \
        {1, 1, GaussianCols8Rows1GetLws, GaussianRemGetLws, "SetKernelLocalWorkSize 8x1 fail", \
         GaussianCols8Rows1GetGws, GaussianRemGetGws},                                         \
        {});                                                                                   \
  }
GAUSSIAN_KERNEL_RUN(Gaussian3x3KernelRun)
GAUSSIAN_KERNEL_RUN(Gaussian5x5KernelRun)
GAUSSIAN_KERNEL_RUN(Gaussian7x7KernelRun)
#undef GAUSSIAN_KERNEL_RUN

// The sizes 3 to 7 read a bordered copy. A failed remainder has no text of its own.
template <int kSize>
int GaussianRun(const ZolvicClKernelDesc* main, const ZolvicClKernelDesc* remainder,
                const ZolvicMat* src, const ZolvicMat* dst, int tune, void* tune_param, float sigma,
                OneKernelRun* kernel_run, const char* main_fail, CallSite site) {
  const Gaussian<kSize> gaussian(sigma);
  float taps[kSize / 2 + 1];
  std::copy_n(gaussian.taps.begin(), kSize / 2 + 1, taps);
  ClKernelArgs conv_filters;
  for (const float& tap : taps) conv_filters.push_back(ArgOf(tap));
  return RunPair(main, remainder, src, dst, {tune, tune_param}, kernel_run, {main_fail, nullptr},
                 site, conv_filters);
}

#define GAUSSIAN_RUNNER(name, size, kernel_run)                                                   \
  int name(const ZolvicClKernelDesc* main, const ZolvicClKernelDesc* remainder,                   \
           const ZolvicMat* src, const ZolvicMat* dst, int tune, void* tune_param, float sigma) { \
    return GaussianRun<size>(main, remainder, src, dst, tune, tune_param, sigma, kernel_run,      \
                             "Gaussian" #size "x" #size "Kernel8x1Run fail", {});                 \
  }
GAUSSIAN_RUNNER(Gaussian3x3U8C1ClKernelRun, 3, Gaussian3x3KernelRun)
GAUSSIAN_RUNNER(Gaussian5x5U8C1ClKernelRun, 5, Gaussian5x5KernelRun)
GAUSSIAN_RUNNER(Gaussian7x7U8C1ClKernelRun, 7, Gaussian7x7KernelRun)
#undef GAUSSIAN_RUNNER

#define GAUSSIAN_ROW(name, size, runner)                                                        \
  int name(const ZolvicMat* src, const ZolvicMat* dst, ZolvicBorderType /*border*/, int tune,   \
           void* tune_param, float sigma_x, float sigma_y, const float* /*border_value*/) {     \
    ZOLVIC_TRY(CheckRowOperands(src, dst));                                                     \
    ZOLVIC_TRY(CheckSigmas(sigma_x, sigma_y));                                                  \
    const KernelPair& pair = kPairs[size / 2 - 1];                                              \
    return RowResult(runner(&pair.main, &pair.remainder, src, dst, tune, tune_param, sigma_x)); \
  }
GAUSSIAN_ROW(Gaussian3x3OpenclU8C1, 3, Gaussian3x3U8C1ClKernelRun)
GAUSSIAN_ROW(Gaussian5x5OpenclU8C1, 5, Gaussian5x5U8C1ClKernelRun)
GAUSSIAN_ROW(Gaussian7x7OpenclU8C1, 7, Gaussian7x7U8C1ClKernelRun)
#undef GAUSSIAN_ROW

// A row function as the table's kernels take it: on the matrices that the entry hands over.
template <auto kRow>
int OnMats(const ZolvicMat& src, const ZolvicMat& dst, ZolvicBorderType border, int tune,
           void* tune_param, float sigma_x, float sigma_y, ZolvicBorderValue value) {
  return kRow(&src == &kNoSource ? nullptr : &src, &dst, border, tune, tune_param, sigma_x, sigma_y,
              value.value);
}

constexpr FilterRow<ZolvicBorderType, int, void*, float, float, ZolvicBorderValue> kRows[] = {
    {FilterKeys<uint8_t>(3), OnMats<Gaussian3x3OpenclU8C1>, "Gaussian3x3 u8c1 opencl impl"},
    {FilterKeys<uint8_t>(5), OnMats<Gaussian5x5OpenclU8C1>, "Gaussian5x5 u8c1 opencl impl"},
    {FilterKeys<uint8_t>(7), OnMats<Gaussian7x7OpenclU8C1>, "Gaussian7x7 u8c1 opencl impl"},
    {FilterKeys<uint8_t>(9), OnMats<Gaussian9x9OpenclU8C1>, "Gaussian9x9 u8c1 opencl impl"},
    {FilterKeys<uint8_t>(11), OnMats<Gaussian11x11OpenclU8C1>, "Gaussian11x11 u8c1 opencl impl"},
};

}  // namespace

// The sizes up to 7 read a bordered copy, and without a border type none at all, which their
// rows refuse; 9 and 11 read the source itself.
int ZolvicGaussianBlurOpencl(const ZolvicMat& src, const ZolvicMat& dst, int ksize, float sigma_x,
                             float sigma_y, ZolvicBorderType border, ZolvicBorderValue value,
                             int tune, void* tune_param) {
  ZOLVIC_TRY(CheckFilterOperands(kSmoothingRules, src, dst));
  const auto* row = FindRow(kRows, FilterKeys(src, ksize));
  if (ksize > 7) {
    return RunClFilter({kSmoothingRules, src, dst}, {ksize == 9 ? 16 : 18, ksize}, row, border,
                       tune, tune_param, sigma_x, sigma_y, value);
  }
  if (border == ZolvicBorderType{}) {
    return RunKernel(row, {"get func fail"}, kNoSource, dst, border, tune, tune_param, sigma_x,
                     sigma_y, value);
  }
  ZOLVIC_TRY(Require(ksize >= 3 && ksize % 2 == 1,
                     "not support the kernel size or the boeder type is invalid"));
  FilterCall call{kSmoothingRules, src, dst, RadiusOf(ksize), border, value};
  call.texts = kPlainCopyTexts;
  return RunClFilter(call, LeastBorderedSize(ksize), row, border, tune, tune_param, sigma_x,
                     sigma_y, value);
}

}  // namespace zolvic
