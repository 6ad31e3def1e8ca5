// What both back ends of the conversion share: the scalar rule and the shape of their tables.
#pragma once

#include "basic/mat/core/kernel_table.h"
#include "basic/utils/saturate.h"

namespace zolvic {

// U32 goes through S32, so it ends at 2^31 - 1. NaN gives S8 and S16 their minimum, others 0.
template <typename To>
To ConvertElement(float value) {
  if constexpr (std::is_floating_point_v<To>) {
    return value;
  } else if constexpr (sizeof(To) == 4) {
    return Saturate<To>(RoundEven<int32_t>(value));
  } else {
    return std::isnan(value) ? std::numeric_limits<To>::min() : RoundEven<To>(value);
  }
}

using ConvertRow =
    ZolvicKernelRow<2, int(const ZolvicMat& src, const ZolvicMat& dst, float alpha, float beta)>;

// The checks of both back ends before their look-up: image matrices, interleaved.
int CheckConvertKinds(const ZolvicMat& src, const ZolvicMat& dst, CallSite site = {});

// The checks of the row's kernel, in its own texts (the portable ones are spaced out) and under
// its name; a failure is passed on under the back end's name.
int CheckConvertShapes(const ConvertRow& row, const ZolvicMat& src, const ZolvicMat& dst,
                       bool portable, CallSite site = {});

}  // namespace zolvic

// ROW(source name, source type, destination name, destination type) for all 49 pairs.
// clang-format off
#define ZOLVIC_CONVERSIONS_FROM(ROW, S, From)                                             \
  ROW(S, From, U8, uint8_t) ROW(S, From, S8, int8_t) ROW(S, From, U16, uint16_t)          \
  ROW(S, From, S16, int16_t) ROW(S, From, S32, int32_t) ROW(S, From, U32, uint32_t)       \
  ROW(S, From, F32, float)
#define ZOLVIC_CONVERSIONS(ROW)                                                           \
  ZOLVIC_CONVERSIONS_FROM(ROW, U8, uint8_t) ZOLVIC_CONVERSIONS_FROM(ROW, S8, int8_t)      \
  ZOLVIC_CONVERSIONS_FROM(ROW, U16, uint16_t) ZOLVIC_CONVERSIONS_FROM(ROW, S16, int16_t)  \
  ZOLVIC_CONVERSIONS_FROM(ROW, S32, int32_t) ZOLVIC_CONVERSIONS_FROM(ROW, U32, uint32_t)  \
  ZOLVIC_CONVERSIONS_FROM(ROW, F32, float)
// clang-format on
