/*
 * Computes the integral image in one pass: each output is the running sum of its own row plus the
 * output just above it. The entry point looks the kernel up, the matrix overload checks the layout
 * in memory and opens typed planes, and the plane overload checks sizes and sums.
 */
#include "basic/pyramids/integral_back_ends.h"
#include "basic/utils/log.h"

namespace zolvic {

int IntegralSumU8C(const ZolvicMat* src, ZolvicMat* dst, int /*mode*/) {
  if (!src || !dst) return LOG_FAIL(ZOLVIC_ERR_NULL_PTR, kBasicTag, "NULL POINTER ERROR!\n");
  if (src->channels() != dst->channels()) {
    return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kBasicTag,
                    "dst mat should have same channel num with src\n");
  }
  ZOLVIC_TRY(CheckIntegralMats(*src, *dst));
  return IntegralSumU8C(PlaneOf<const uint8_t>(*src), PlaneOf<uint32_t>(*dst));
}

int IntegralSumU8C(PlaneView<const uint8_t> src, PlaneView<uint32_t> dst) {
  if (src.channels != dst.channels) {
    return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kBasicTag,
                    "dst mat should have same channel num with src\n");
  }
  // The loops index `dst` by the height and row length of `src`, so equal sizes keep the writes in
  // range.
  ZOLVIC_TRY(CheckIntegralSizes(src.size(), dst.size(), {__LINE__, "IntegralSumU8C"}));

  const int length = src.row_length();
  for (int y = 0; y < src.height; ++y) {
    const uint8_t* in = src.row(y);
    const uint32_t* above = y > 0 ? dst.row(y - 1) : nullptr;
    uint32_t* out = dst.row(y);
    for (int c = 0; c < src.channels; ++c) {
      uint32_t sum = 0;
      for (int i = c; i < length; i += src.channels) {
        sum += in[i];
        // Rows 1 2 and 3 4 give 1 3 and 4 10: the last is 3 + 4 + 3.
        out[i] = above ? sum + above[i] : sum;
      }
    }
  }
  return ZOLVIC_OK;
}

int ZolvicIntegralNone(const ZolvicMat* src, ZolvicMat* dst, int mode) {
  static constexpr IntegralRowNone kRows[] = {
      {kIntegralSumKeys, IntegralSumU8C, "Integral sum u8 C impl"},
  };
  return RunIntegral(kRows, src, dst, mode, {}, mode);
}

}  // namespace zolvic
