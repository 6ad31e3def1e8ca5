#include <cmath>

#include "basic/filter/filter.h"

namespace zolvic {
namespace {

// The defaults of the sizes 1, 3, 5 and 7.
constexpr float kSmallKernels[4][7] = {
    {1},
    {0.25F, 0.5F, 0.25F},
    {0.0625F, 0.25F, 0.375F, 0.25F, 0.0625F},
    {0.03125F, 0.109375F, 0.21875F, 0.28125F, 0.21875F, 0.109375F, 0.03125F},
};

}  // namespace

// Integer taps are rounded from these values, so every last bit of them counts.
int ZolvicGetGaussianKernel(int n, float* out, float sigma) {
  if (n < 1) return ZOLVIC_OK;
  const bool given = sigma > 0;
  if (!given && n % 2 == 1 && n < 8) {
    std::copy_n(kSmallKernels[n / 2], n, out);
    return ZOLVIC_OK;
  }

  const double deviation = given ? sigma : std::fma(n - 1.0, 0.15, 0.5);
  const double falloff = -0.5 / (deviation * deviation);
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const double x = i - (n - 1) * 0.5;
    out[i] = static_cast<float>(std::exp(x * x * falloff));
    sum += out[i];
  }
  const double scale = 1.0 / sum;
  for (int i = 0; i < n; ++i) out[i] = static_cast<float>(out[i] * scale);
  return ZOLVIC_OK;
}

}  // namespace zolvic
