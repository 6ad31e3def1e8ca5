// What the back ends of the integral image share.
#pragma once

#include "basic/mat/core/kernel_table.h"
#include "basic/pyramids/integral.h"

namespace zolvic {

// Keyed by source type, destination type, layout and mode. The portable kernel is handed the mode,
// which it does not read.
using IntegralRowNone = ZolvicKernelRow4<int(const ZolvicMat* src, ZolvicMat* dst, int mode)>;
using IntegralRowNeon = ZolvicKernelRow4<int(const ZolvicMat* src, ZolvicMat* dst)>;

inline constexpr std::array<int, 4> kIntegralSumKeys = {ZOLVIC_MAT_U8, ZOLVIC_MAT_U32,
                                                        ZOLVIC_LAYOUT_CH_LAST, ZOLVIC_INTEGRAL_SUM};

// The checks of a back end's operands, before its row is looked up.
int CheckIntegralOperands(const ZolvicMat* src, const ZolvicMat* dst, CallSite site = {});

// The row of `rows` for the operands and `mode`, run on them and `args`.
template <typename Row, typename... Args>
int RunIntegral(const Row (&rows)[1], const ZolvicMat* src, ZolvicMat* dst, int mode, CallSite site,
                Args... args) {
  ZOLVIC_TRY(CheckIntegralOperands(src, dst, site));
  return RunKernel(FindRow(rows, {src->type(), dst->type(), src->layout(), mode}),
                   {"get func fail", site}, src, dst, args...);
}

// Whether no sum over this many pixels can exceed 32 bits.
inline bool SumsFit(ZolvicSize size) { return int64_t{size.w} * size.h < UINT32_MAX / UINT8_MAX; }

// Logs a failure under the name of the calling kernel: sizes that differ, and then (the second)
// sizes beyond the limit.
int CheckIntegralShape(ZolvicSize src, ZolvicSize dst, CallSite site = {});
int CheckIntegralSizes(ZolvicSize src, ZolvicSize dst, CallSite site = {});

// What every kernel logs and refuses after its channel check: operands without three dimensions,
// element types other than U8 and U32, and a destination pitch of no whole 32-bit elements.
int CheckIntegralMats(const ZolvicMat& src, const ZolvicMat& dst, CallSite site = {});

// The portable kernel, and its core on checked planes.
int IntegralSumU8C(const ZolvicMat* src, ZolvicMat* dst, int mode);
int IntegralSumU8C(PlaneView<const uint8_t> src, PlaneView<uint32_t> dst);

}  // namespace zolvic
