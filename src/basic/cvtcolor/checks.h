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

// The list of kernel_list.h puts operations and extra arguments in parentheses.
#define ZOLVIC_CVT_UNWRAP(...) __VA_ARGS__

// Defines the one-plane kernel `name`: it refuses a null matrix by `refusal` (RefuseNull or
// LogNull) under its own name and line, then returns the conversion, which may read `site`.
#define ZOLVIC_CVT_KERNEL(name, refusal, ...)           \
  int name(const ZolvicMat* src, ZolvicMat* dst) {      \
    const CallSite site = {__LINE__, #name};            \
    ZOLVIC_TRY(::zolvic::cvt::refusal(site, src, dst)); \
    return __VA_ARGS__;                                 \
  }

// Defines the band kernel `band` of a conversion to RGB and its launcher `name`, which runs it
// over the rows of `dst` in `n` bands of 2 ceil(h / n) rows, h the height of `uv`; the band
// refuses a null matrix under its own name.
#define ZOLVIC_CVT_TO_RGB_BANDS(name, band, ...)                                                 \
  [[gnu::noinline]] int band(const ZolvicMat* y, const ZolvicMat* uv, ZolvicMat* dst, int start, \
                             int end) {                                                          \
    const CallSite site = {__LINE__, #band};                                                     \
    ZOLVIC_TRY(::zolvic::cvt::RefuseNull(site, y, uv, dst));                                     \
    return __VA_ARGS__;                                                                          \
  }                                                                                              \
  int name(const ZolvicMat* y, const ZolvicMat* uv, ZolvicMat* dst, int n) {                     \
    return ::zolvic::cvt::RunSepBands<band>(y, uv, dst, uv->height(), dst->height(), n,          \
                                            {__LINE__, #name});                                  \
  }

// The same for a conversion from RGB, whose bands are rows of `y`.
#define ZOLVIC_CVT_TO_YUV_BANDS(name, band, ...)                                           \
  [[gnu::noinline]] int band(const ZolvicMat* rgb, ZolvicMat* y, ZolvicMat* uv, int start, \
                             int end) {                                                    \
    const CallSite site = {__LINE__, #band};                                               \
    ZOLVIC_TRY(::zolvic::cvt::RefuseNull(site, rgb, y, uv));                               \
    return __VA_ARGS__;                                                                    \
  }                                                                                        \
  int name(const ZolvicMat* rgb, ZolvicMat* y, ZolvicMat* uv, int n) {                     \
    return ::zolvic::cvt::RunSepBands<band>(rgb, y, uv, uv->height(), y->height(), n,      \
                                            {__LINE__, #name});                            \
  }

// Defines the separate-plane kernel `name` of a conversion to RGB, on the calling thread whatever
// its `threads`: it refuses a null matrix under its own name, then returns the conversion.
#define ZOLVIC_CVT_TO_RGB_KERNEL(name, ...)                                            \
  int name(const ZolvicMat* y, const ZolvicMat* uv, ZolvicMat* rgb, int /*threads*/) { \
    const CallSite site = {__LINE__, #name};                                           \
    ZOLVIC_TRY(::zolvic::cvt::RefuseNull(site, y, uv, rgb));                           \
    return __VA_ARGS__;                                                                \
  }

// The same for a conversion from RGB.
#define ZOLVIC_CVT_TO_YUV_KERNEL(name, ...)                                      \
  int name(const ZolvicMat* rgb, ZolvicMat* y, ZolvicMat* uv, int /*threads*/) { \
    const CallSite site = {__LINE__, #name};                                     \
    ZOLVIC_TRY(::zolvic::cvt::RefuseNull(site, rgb, y, uv));                     \
    return __VA_ARGS__;                                                          \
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
