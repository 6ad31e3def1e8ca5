// The shapes that each family of conversions takes.
#pragma once

#include "basic/mat/core/mat.h"

namespace zolvic::cvt {

// How a kernel refuses matrices without three dimensions: a few of the portable ones log it under
// their own name and source line instead of reporting it.
enum class DimsRefusal { kReport, kLog };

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
