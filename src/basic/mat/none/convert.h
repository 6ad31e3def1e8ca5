// What both back ends of the conversion share: the scalar rule and the shape of their tables.
#pragma once

#include "basic/mat/core/kernel_table.h"
#include "basic/utils/saturate.h"

namespace zolvic {

// U32 goes through S32, so it ends at 2^31 - 1. NaN gives S8 and S16 their minimum, others 0.
template <typename To>
To ConvertElement(float value) {
  // The floating-point test has to come first: float is also four bytes wide and would otherwise
  // fall into the next branch and be rounded to an integer. Once it is out of the way, four bytes
  // means S32 or U32, and the last branch is left with the 8-bit and 16-bit types. The choice is
  // made at compile time, so a kernel's inner loop carries no test of the type.
  if constexpr (std::is_floating_point_v<To>) {
    // No rounding and no limit on the range: 1.5 stays 1.5, and NaN and the infinities reach the
    // destination as they are.
    return value;
  } else if constexpr (sizeof(To) == 4) {
    // For S32 the outer step changes nothing, as the value is already an int32_t. For U32 it turns
    // negatives into 0: -3.0 becomes -3, then 0. Large values are cut by the inner step, so
    // 3000000000 in a U32 source comes out as 2147483647 even with alpha 1 and beta 0.
    return Saturate<To>(RoundEven<int32_t>(value));
  } else {
    // NaN is caught before the rounding. For these integer types min() is the lowest value: -128
    // for S8, -32768 for S16 and 0 for U8 and U16. With finite alpha and beta only an F32 source
    // can lead here, either through a NaN element or through an infinite one times an alpha of 0.
    return std::isnan(value) ? std::numeric_limits<To>::min() : RoundEven<To>(value);
  }
}

using ConvertKernel = int(const ZolvicMat* src, ZolvicMat* dst, float alpha, float beta);
using ConvertRow = ZolvicKernelRow<2, ConvertKernel>;

// The checks of both back ends before their look-up: image matrices, interleaved.
int CheckConvertKinds(const ZolvicMat& src, const ZolvicMat& dst, CallSite site = {});

// The checks of every kernel, before it writes, in the texts of its back end (the portable ones
// are spaced out) and under `site`'s name, the kernel's.
int CheckConvertShapes(const ZolvicMat& src, const ZolvicMat& dst, bool portable,
                       CallSite site = {});

}  // namespace zolvic

// K(kernel, source name, source type, destination name, destination type) for the 49 pairs of
// each back end, in the order of its table.
// clang-format off
#define ZOLVIC_PORTABLE_CONVERSIONS(K) \
  K(ConvertToU8ToU8C, U8, uint8_t, U8, uint8_t) \
  K(ConvertToU8ToS8C, U8, uint8_t, S8, int8_t) \
  K(ConvertToU8ToU16C, U8, uint8_t, U16, uint16_t) \
  K(ConvertToU8ToS16C, U8, uint8_t, S16, int16_t) \
  K(ConvertToU8ToS32C, U8, uint8_t, S32, int32_t) \
  K(ConvertToU8ToU32C, U8, uint8_t, U32, uint32_t) \
  K(ConvertToU8ToF32C, U8, uint8_t, F32, float) \
  K(ConvertToS8ToU8C, S8, int8_t, U8, uint8_t) \
  K(ConvertToS8ToS8C, S8, int8_t, S8, int8_t) \
  K(ConvertToS8ToU16C, S8, int8_t, U16, uint16_t) \
  K(ConvertToS8ToS16C, S8, int8_t, S16, int16_t) \
  K(ConvertToS8ToS32C, S8, int8_t, S32, int32_t) \
  K(ConvertToS8ToU32C, S8, int8_t, U32, uint32_t) \
  K(ConvertToS8ToF32C, S8, int8_t, F32, float) \
  K(ConvertToU16ToU8C, U16, uint16_t, U8, uint8_t) \
  K(ConvertToU16ToS8C, U16, uint16_t, S8, int8_t) \
  K(ConvertToU16ToU16C, U16, uint16_t, U16, uint16_t) \
  K(ConvertToU16ToS16C, U16, uint16_t, S16, int16_t) \
  K(ConvertToU16ToS32C, U16, uint16_t, S32, int32_t) \
  K(ConvertToU16ToU32C, U16, uint16_t, U32, uint32_t) \
  K(ConvertToU16ToF32C, U16, uint16_t, F32, float) \
  K(ConvertToS16ToU8C, S16, int16_t, U8, uint8_t) \
  K(ConvertToS16ToS8C, S16, int16_t, S8, int8_t) \
  K(ConvertToS16ToU16C, S16, int16_t, U16, uint16_t) \
  K(ConvertToS16ToS16C, S16, int16_t, S16, int16_t) \
  K(ConvertToS16ToS32C, S16, int16_t, S32, int32_t) \
  K(ConvertToS16ToU32C, S16, int16_t, U32, uint32_t) \
  K(ConvertToS16ToF32C, S16, int16_t, F32, float) \
  K(ConvertToS32ToU8C, S32, int32_t, U8, uint8_t) \
  K(ConvertToS32ToS8C, S32, int32_t, S8, int8_t) \
  K(ConvertToS32ToU16C, S32, int32_t, U16, uint16_t) \
  K(ConvertToS32ToS16C, S32, int32_t, S16, int16_t) \
  K(ConvertToS32ToS32C, S32, int32_t, S32, int32_t) \
  K(ConvertToS32ToU32C, S32, int32_t, U32, uint32_t) \
  K(ConvertToS32ToF32C, S32, int32_t, F32, float) \
  K(ConvertToU32ToU8C, U32, uint32_t, U8, uint8_t) \
  K(ConvertToU32ToS8C, U32, uint32_t, S8, int8_t) \
  K(ConvertToU32ToU16C, U32, uint32_t, U16, uint16_t) \
  K(ConvertToU32ToS16C, U32, uint32_t, S16, int16_t) \
  K(ConvertToU32ToS32C, U32, uint32_t, S32, int32_t) \
  K(ConvertToU32ToU32C, U32, uint32_t, U32, uint32_t) \
  K(ConvertToU32ToF32C, U32, uint32_t, F32, float) \
  K(ConvertToF32ToU8C, F32, float, U8, uint8_t) \
  K(ConvertToF32ToS8C, F32, float, S8, int8_t) \
  K(ConvertToF32ToU16C, F32, float, U16, uint16_t) \
  K(ConvertToF32ToS16C, F32, float, S16, int16_t) \
  K(ConvertToF32ToS32C, F32, float, S32, int32_t) \
  K(ConvertToF32ToU32C, F32, float, U32, uint32_t) \
  K(ConvertToF32ToF32C, F32, float, F32, float)

// The same seven element types on both sides, in the same order as the portable list, which makes
// 7 * 7 = 49 pairs. U64, S64 and F64 are in neither list. An eighth type would need 15 more
// entries in each, 64 in all. The names here begin with "Conver", and the declarations below take
// them letter for letter, so a definition has to be spelled the same way.
#define ZOLVIC_NEON_CONVERSIONS(K) \
  K(ConverToU8ToU8Neon, U8, uint8_t, U8, uint8_t) \
  K(ConverToU8ToS8Neon, U8, uint8_t, S8, int8_t) \
  K(ConverToU8ToU16Neon, U8, uint8_t, U16, uint16_t) \
  K(ConverToU8ToS16Neon, U8, uint8_t, S16, int16_t) \
  K(ConverToU8ToS32Neon, U8, uint8_t, S32, int32_t) \
  K(ConverToU8ToU32Neon, U8, uint8_t, U32, uint32_t) \
  K(ConverToU8ToF32Neon, U8, uint8_t, F32, float) \
  K(ConverToS8ToU8Neon, S8, int8_t, U8, uint8_t) \
  K(ConverToS8ToS8Neon, S8, int8_t, S8, int8_t) \
  K(ConverToS8ToU16Neon, S8, int8_t, U16, uint16_t) \
  K(ConverToS8ToS16Neon, S8, int8_t, S16, int16_t) \
  K(ConverToS8ToS32Neon, S8, int8_t, S32, int32_t) \
  K(ConverToS8ToU32Neon, S8, int8_t, U32, uint32_t) \
  K(ConverToS8ToF32Neon, S8, int8_t, F32, float) \
  K(ConverToU16ToU8Neon, U16, uint16_t, U8, uint8_t) \
  K(ConverToU16ToS8Neon, U16, uint16_t, S8, int8_t) \
  K(ConverToU16ToU16Neon, U16, uint16_t, U16, uint16_t) \
  K(ConverToU16ToS16Neon, U16, uint16_t, S16, int16_t) \
  K(ConverToU16ToS32Neon, U16, uint16_t, S32, int32_t) \
  K(ConverToU16ToU32Neon, U16, uint16_t, U32, uint32_t) \
  K(ConverToU16ToF32Neon, U16, uint16_t, F32, float) \
  K(ConverToS16ToU8Neon, S16, int16_t, U8, uint8_t) \
  K(ConverToS16ToS8Neon, S16, int16_t, S8, int8_t) \
  K(ConverToS16ToU16Neon, S16, int16_t, U16, uint16_t) \
  K(ConverToS16ToS16Neon, S16, int16_t, S16, int16_t) \
  K(ConverToS16ToS32Neon, S16, int16_t, S32, int32_t) \
  K(ConverToS16ToU32Neon, S16, int16_t, U32, uint32_t) \
  K(ConverToS16ToF32Neon, S16, int16_t, F32, float) \
  K(ConverToS32ToU8Neon, S32, int32_t, U8, uint8_t) \
  K(ConverToS32ToS8Neon, S32, int32_t, S8, int8_t) \
  K(ConverToS32ToU16Neon, S32, int32_t, U16, uint16_t) \
  K(ConverToS32ToS16Neon, S32, int32_t, S16, int16_t) \
  K(ConverToS32ToS32Neon, S32, int32_t, S32, int32_t) \
  K(ConverToS32ToU32Neon, S32, int32_t, U32, uint32_t) \
  K(ConverToS32ToF32Neon, S32, int32_t, F32, float) \
  K(ConverToU32ToU8Neon, U32, uint32_t, U8, uint8_t) \
  K(ConverToU32ToS8Neon, U32, uint32_t, S8, int8_t) \
  K(ConverToU32ToU16Neon, U32, uint32_t, U16, uint16_t) \
  K(ConverToU32ToS16Neon, U32, uint32_t, S16, int16_t) \
  K(ConverToU32ToS32Neon, U32, uint32_t, S32, int32_t) \
  K(ConverToU32ToU32Neon, U32, uint32_t, U32, uint32_t) \
  K(ConverToU32ToF32Neon, U32, uint32_t, F32, float) \
  K(ConverToF32ToU8Neon, F32, float, U8, uint8_t) \
  K(ConverToF32ToS8Neon, F32, float, S8, int8_t) \
  K(ConverToF32ToU16Neon, F32, float, U16, uint16_t) \
  K(ConverToF32ToS16Neon, F32, float, S16, int16_t) \
  K(ConverToF32ToS32Neon, F32, float, S32, int32_t) \
  K(ConverToF32ToU32Neon, F32, float, U32, uint32_t) \
  K(ConverToF32ToF32Neon, F32, float, F32, float)
// clang-format on

namespace zolvic {

// The kernels, each the row of its name in its back end's table.
#define ZOLVIC_DECLARE_CONVERSION(kernel, ...) ConvertKernel kernel;
// ConvertKernel is a function type, so each entry expands to a plain function declaration such as
// `ConvertKernel ConvertToU8ToU8C;`, and the four type arguments are swallowed by the variadic
// parameter. A definition cannot use the alias and must write out its parameters. If they differ
// from the alias, it defines another overload and leaves the declared kernel without a body.
ZOLVIC_PORTABLE_CONVERSIONS(ZOLVIC_DECLARE_CONVERSION)
ZOLVIC_NEON_CONVERSIONS(ZOLVIC_DECLARE_CONVERSION)
#undef ZOLVIC_DECLARE_CONVERSION

}  // namespace zolvic
