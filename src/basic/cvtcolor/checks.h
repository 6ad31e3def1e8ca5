// The shapes that each family of conversions takes.
#pragma once

#include "basic/mat/core/mat.h"
#include "basic/utils/log.h"

namespace zolvic::cvt {

// How a kernel refuses matrices without three dimensions: a few of the portable ones log it under
// their own name and source line instead of reporting it.
enum class DimsRefusal { kReport, kLog };

// A kernel's refusal of a null matrix, before it reads one, under its own name.
template <typename... Mats>
int RefuseNull(CallSite site, const Mats*... mats) {
  return AnyNull(mats...) ? Fail(ZOLVIC_ERR_NULL_PTR, "NULL POINTER ERROR!\n", site) : ZOLVIC_OK;
}

// The same refusal, logged with the kernel's name and line instead of reported.
template <typename... Mats>
int LogNull(CallSite site, const Mats*... mats) {
  if (!AnyNull(mats...)) return ZOLVIC_OK;
  LOG_ERROR(kBasicTag, "[%s %d] NULL POINTER ERROR!\n", site.func, site.line);
  return ZOLVIC_ERR_NULL_PTR;
}

// Each reports under `site`'s name, the kernel's.
int CheckYuvToRgb(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb, int channels,
                  CallSite site = {}, DimsRefusal dims_refusal = DimsRefusal::kReport);
int CheckRgbToYuv(const ZolvicMat& rgb, const ZolvicMat& y, const ZolvicMat& uv,
                  CallSite site = {});
int CheckGray(const ZolvicMat& src, const ZolvicMat& dst, int dst_channels, CallSite site = {});
int CheckP010ToNv12(const ZolvicMat& src, const ZolvicMat& dst, CallSite site = {});
int CheckI420ToP010(const ZolvicMat& src_y, const ZolvicMat& src_uv, const ZolvicMat& dst_y,
                    const ZolvicMat& dst_uv, CallSite site = {});

// For either direction.
int CheckYuv444(const ZolvicMat& yuv444, const ZolvicMat& yuv420, bool to_444, CallSite site = {});

}  // namespace zolvic::cvt
