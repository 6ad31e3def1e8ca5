/*
 * Fills `taps` with n integer weights followed by their shift, so the array needs room for n + 1
 * values.
 */
#include "basic/pyramids/none/resample.h"
#include "basic/pyramids/pyramid.h"
#include "basic/utils/memory.h"

namespace zolvic {

int BuildPyrGaussKernel(int n, uint16_t* taps, float sigma) {
  if (!taps) return FailNull();
  if (n <= 1) return Fail(ZOLVIC_ERR_UNKNOWN, "do not support the size(n <= 1)");
  if (sigma <= 0 && (n == 3 || n == 5 || n == 7)) {
    static constexpr uint16_t kDefault7[] = {2, 7, 14, 18, 14, 7, 2, 6};
    static constexpr const uint16_t* kDefaults[] = {kBinomial3, kBinomial5, kDefault7};
    // Sizes 3, 5 and 7 map to indices 0, 1 and 2. The copy of n + 1 values includes the shift: the
    // seven taps sum to 64, which is 1 << 6.
    std::copy_n(kDefaults[n / 2 - 1], n + 1, taps);
    return ZOLVIC_OK;
  }

  const double deviation = sigma > 0 ? sigma : 0.15 * (n - 1) + 0.5;
  const Block<float[]> weights = AllocateArray<float>(n);
  if (!weights) return ZOLVIC_ERR_UNKNOWN;
  double total = 0;
  for (int i = 0; i < n; ++i) {
    const double offset = i - 0.5 * (n - 1);
    weights[i] = static_cast<float>(std::exp(offset * offset * (-0.5 / (deviation * deviation))));
    total += weights[i];
  }
  // Written as a negation so that a NaN total fails too, as does a total of 0 when a tiny sigma
  // makes every weight vanish.
  if (!(total > 0)) return ZOLVIC_ERR_UNKNOWN;

  for (int i = 0; i < n; ++i) {
    taps[i] = RoundEven<uint16_t>(static_cast<float>(256 / total * weights[i]));
  }
  taps[n] = 8;
  return ZOLVIC_OK;
}

}  // namespace zolvic
