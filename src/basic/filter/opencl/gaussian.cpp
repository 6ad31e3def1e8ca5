#include "basic/filter/arm/gaussian_frame.h"
#include "basic/filter/back_ends.h"
#include "basic/filter/opencl/front.h"
#include "basic/filter/opencl/gaussian.cl.h"
#include "basic/utils/bands.h"

namespace zolvic {
namespace {

#define GAUSSIAN(size, radius)                                                                  \
  ZOLVIC_KERNEL_PAIR("gaussian_blur_" size "_cl_u8c1", kGaussianCl,                             \
                     "Gaussian" size "SigmaXU8C1Align8", "Gaussian" size "SigmaXU8C1Rem", true, \
                     radius, 1, 1, "")

constexpr KernelPair kPairs[] = {GAUSSIAN("3x3", 1), GAUSSIAN("5x5", 2), GAUSSIAN("7x7", 3),
                                 GAUSSIAN("9x9", 4), GAUSSIAN("11x11", 5)};

struct Request {
  float sigma_x;
  float sigma_y;
  ZolvicBorderType border;
  ZolvicBorderValue value;
  ClTuning tuning;
};

template <int kSize>
int BlurOnGpu(const ZolvicMat& src, const ZolvicMat& dst, const Gaussian<kSize>& gaussian,
              ClTuning tuning) {
  cl_float8 taps = {};
  std::copy_n(gaussian.taps.begin(), kSize / 2 + 1, taps.s);
  return RunPair(kPairs[kSize / 2 - 1], src, dst, tuning, taps);
}

template <int kSize>
int BlurBordered(const ZolvicMat& src, const ZolvicMat& dst, Request request) {
  ZOLVIC_TRY(CheckSigmas(request.sigma_x, request.sigma_y));
  return BlurOnGpu(src, dst, Gaussian<kSize>(request.sigma_x), request.tuning);
}

// There is no bordered copy: the GPU takes the interior, and meanwhile the CPU the frame.
template <int kSize>
int BlurInTwoParts(const ZolvicMat& src, const ZolvicMat& dst, Request request) {
  ZOLVIC_TRY(CheckSigmas(request.sigma_x, request.sigma_y));
  if (!IsBorderType(request.border)) {
    if (kSize == 9) return Fail(ZOLVIC_ERR_UNKNOWN, "invalid border type");
    request.border = ZOLVIC_BORDER_REPLICATE;
  }
  const Gaussian<kSize> gaussian(request.sigma_x);
  const auto part = [&](int index) {
    if (index == 0) return BlurOnGpu(src, dst, gaussian, request.tuning);
    return GaussianFrame(PlaneOf<const uint8_t>(src), PlaneOf<uint8_t>(dst), gaussian,
                         request.border, request.value);
  };
  // The host may not touch shared virtual memory while the GPU has it.
  if (src.mem_info.type == ZOLVIC_MEM_ION && dst.mem_info.type == ZOLVIC_MEM_ION)
    return RunTasks(2, part);
  ZOLVIC_TRY(part(0));
  return part(1);
}

constexpr FilterRow<Request> kRows[] = {
    {FilterKeys<uint8_t>(3), BlurBordered<3>, "Gaussian3x3 u8c1 opencl impl"},
    {FilterKeys<uint8_t>(5), BlurBordered<5>, "Gaussian5x5 u8c1 opencl impl"},
    {FilterKeys<uint8_t>(7), BlurBordered<7>, "Gaussian7x7 u8c1 opencl impl"},
    {FilterKeys<uint8_t>(9), BlurInTwoParts<9>, "Gaussian9x9 u8c1 opencl impl"},
    {FilterKeys<uint8_t>(11), BlurInTwoParts<11>, "Gaussian11x11 u8c1 opencl impl"},
};

}  // namespace

int ZolvicGaussianBlurOpencl(const ZolvicMat& src, const ZolvicMat& dst, int ksize, float sigma_x,
                             float sigma_y, ZolvicBorderType border, ZolvicBorderValue value,
                             int tune, void* tune_param) {
  const auto* row = FindRow(kRows, FilterKeys(src, ksize));
  const Request request = {sigma_x, sigma_y, border, value, {tune, tune_param}};
  if (ksize > 7) {
    return RunClFilter({kSmoothingRules, src, dst}, {ksize == 9 ? 16 : 18, ksize}, row, request);
  }
  ZOLVIC_TRY(Require(border == ZolvicBorderType{} || (ksize >= 3 && ksize % 2 == 1),
                     "not support the kernel size or the boeder type is invalid"));
  return RunClFilter({kSmoothingRules, src, dst, RadiusOf(ksize), border, value},
                     LeastBorderedSize(ksize), row, request);
}

}  // namespace zolvic
