/*
 * Turns the caller's untyped operands into two matrix views and hands them to the back end that
 * `impl` selects. The dispatcher checks neither element types nor sizes; that is left to the
 * functions below, which the back ends share. On the portable path they run from cheap to
 * specific: operands before the row lookup, then dimensions and pitch, then sizes. Each logs under
 * the call site it is given.
 */
#include "basic/pyramids/integral.h"

#include "basic/mat/core/operands.h"
#include "basic/pyramids/integral_back_ends.h"
#include "basic/utils/log.h"

namespace zolvic {

int ZolvicIntegral(const void* src, void* dst, int mode) {
  return ZolvicIntegralImpl(src, dst, mode, ZOLVIC_IMPL_DEFAULT);
}

int ZolvicIntegralImpl(const void* src, void* dst, int mode, int impl) {
  // These views live in this frame, so the pointers handed on are valid only during the call.
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      return ZolvicIntegralNeon(&in, &out, mode);
    case ZOLVIC_IMPL_NONE:
      return ZolvicIntegralNone(&in, &out, mode);
    case ZOLVIC_IMPL_CDSP:
      return IntegralCdsp(&in, &out, mode);
    default:
      return FailImpl();
  }
}

// Reports under the name of the back end that calls it.
int CheckIntegralOperands(const ZolvicMat* src, const ZolvicMat* dst, CallSite site) {
  if (!src || !dst) return FailNull(site);
  ZOLVIC_TRY(CheckImageKind({src, dst}, site));
  // Past this, a lookup by kIntegralSumKeys can miss only on layout or mode.
  return Require(src->type() == ZOLVIC_MAT_U8 && dst->type() == ZOLVIC_MAT_U32, "bad mat param",
                 site);
}

int CheckIntegralMats(const ZolvicMat& src, const ZolvicMat& dst, CallSite site) {
  // Each refusal returns the same code, so only the logged text tells them apart.
  const auto fail = [&](const char* text) {
    LOG_ERROR(kBasicTag, "[%s %d] %s", site.func, site.line, text);
    return ZOLVIC_ERR_UNKNOWN;
  };
  if (src.dims != 3 || dst.dims != 3) return fail("dim of src and dst should be 3\n");
  if (src.type() != ZOLVIC_MAT_U8) return fail("src element type must be ZOLVIC_MAT_U8");
  if (dst.type() != ZOLVIC_MAT_U32) return fail("dst element type must be ZOLVIC_MAT_U32");
  // Rows of 32-bit sums.
  if (dst.pitch % 4 != 0) return fail("dst pitch should be a multiple of 4\n");
  return ZOLVIC_OK;
}

namespace {

int LogSizeFailure(const char* text, CallSite site) {
  LOG_ERROR(kBasicTag, "[%s %d] %s\n", site.func, site.line, text);
  return ZOLVIC_ERR_UNKNOWN;
}

}  // namespace

int CheckIntegralShape(ZolvicSize src, ZolvicSize dst, CallSite site) {
  if (src.h != dst.h) return LogSizeFailure("dst mat should have same height num with src", site);
  if (src.w != dst.w) return LogSizeFailure("dst mat should have same width num with src", site);
  return ZOLVIC_OK;
}

int CheckIntegralSizes(ZolvicSize src, ZolvicSize dst, CallSite site) {
  ZOLVIC_TRY(CheckIntegralShape(src, dst, site));
  // With 16843008 pixels of 255 the last sum is 4294967040, which fits; 4096 x 4112 passes, 4105 x
  // 4104 does not.
  if (!SumsFit(src)) return LogSizeFailure("height * width should be less than 16843009", site);
  return ZOLVIC_OK;
}

}  // namespace zolvic
