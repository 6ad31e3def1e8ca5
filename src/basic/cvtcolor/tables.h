// The kernel tables, which are the same for the portable and the NEON back end.
#pragma once

#include "basic/cvtcolor/cvtcolor.h"
#include "basic/cvtcolor/kernels.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"

namespace zolvic::cvt {

// The keys are the element type and layout of the first matrix, and the code.
template <typename... Others>
using Row = ZolvicKernelRow<3, int(const ZolvicMat&, const ZolvicMat&, Others...)>;

constexpr std::array<int, 3> KeysOf(ZolvicCvtCode code) {
  const bool wide = code == ZOLVIC_CVT_P0102NV12 || code == ZOLVIC_CVT_I4202P010;
  const bool planar = code == ZOLVIC_CVT_YUV4442NV12 || code == ZOLVIC_CVT_YUV4442NV21;
  return {wide ? ZOLVIC_MAT_U16 : ZOLVIC_MAT_U8,
          planar ? ZOLVIC_LAYOUT_CH_FIRST : ZOLVIC_LAYOUT_CH_LAST, code};
}

#define ZOLVIC_CVT_ROW(code, text, ...)                                              \
  {                                                                                  \
    KeysOf(ZOLVIC_CVT_##code), Kernels<Cores>::__VA_ARGS__,                          \
        Cores::kIsNeon ? "Convert " text " neon impl" : "Convert " text " none impl" \
  }

// With the back end's table of one-plane kernels.
template <size_t kRowCount>
int ConvertOnePlane(const Row<> (&rows)[kRowCount], const ZolvicMat& src, const ZolvicMat& dst,
                    ZolvicCvtCode code, CallSite site = {}) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}, site));
  return RunKernel(FindRow(rows, {src.type(), src.layout(), code}), {"get func fail", site}, src,
                   dst);
}

template <typename Cores>
int ConvertYuvToRgb(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                    ZolvicCvtCode code, int bands, CallSite site = {}) {
  static constexpr Row<const ZolvicMat&, int> kRows[] = {
      ZOLVIC_CVT_ROW(NV122RGB, "NV12(YUV sep) to RGB", template PlanesToRgb<kNv12, kRgb, kVideo>),
      ZOLVIC_CVT_ROW(NV212RGB, "NV21(YUV sep) to RGB", template PlanesToRgb<kNv21, kRgb, kVideo>),
      ZOLVIC_CVT_ROW(NV122RGB_601, "601 NV12(YUV sep) to RGB",
                     template PlanesToRgb<kNv12, kRgb, kFull>),
      ZOLVIC_CVT_ROW(NV212RGB_601, "601 NV21(YUV sep) to RGB",
                     template PlanesToRgb<kNv21, kRgb, kFull>),
      ZOLVIC_CVT_ROW(NV122BGR_601, "601 NV12(YUV sep) to BGR",
                     template PlanesToRgb<kNv12, kBgr, kFull>),
      ZOLVIC_CVT_ROW(NV212BGR_601, "601 NV21(YUV sep) to BGR",
                     template PlanesToRgb<kNv21, kBgr, kFull>),
      ZOLVIC_CVT_ROW(NV122BGRGRAY_601, "601 NV12(YUV sep) to BGRGRAY",
                     template PlanesToRgb<kNv12, kBgrGray, kFull>),
      ZOLVIC_CVT_ROW(NV212BGRGRAY_601, "601 NV21(YUV sep) to BGRGRAY",
                     template PlanesToRgb<kNv21, kBgrGray, kFull>),
  };
  ZOLVIC_TRY(CheckImageKind({&y, &rgb}, site));
  ZOLVIC_TRY(Require(y.type() == rgb.type(), "bad mat param", site));
  return RunKernel(FindRow(kRows, {y.type(), y.layout(), code}), {"get func fail", site}, y, uv,
                   rgb, bands);
}

template <typename Cores>
int ConvertRgbToYuv(const ZolvicMat& rgb, const ZolvicMat& y, const ZolvicMat& uv,
                    ZolvicCvtCode code, int bands, CallSite site = {}) {
  static constexpr Row<const ZolvicMat&, int> kRows[] = {
      ZOLVIC_CVT_ROW(RGB2NV12, "RGB to NV12(YUV sep)", template RgbToPlanes<kRgb, kNv12, kVideo>),
      ZOLVIC_CVT_ROW(RGB2NV21, "RGB to NV21(YUV sep)", template RgbToPlanes<kRgb, kNv21, kVideo>),
      ZOLVIC_CVT_ROW(RGB2NV12_601, "601 RGB to NV12(YUV sep)",
                     template RgbToPlanes<kRgb, kNv12, kFull>),
      ZOLVIC_CVT_ROW(RGB2NV21_601, "601 RGB to NV21(YUV sep)",
                     template RgbToPlanes<kRgb, kNv21, kFull>),
  };
  ZOLVIC_TRY(CheckImageKind({&rgb, &y}, site));
  ZOLVIC_TRY(Require(rgb.type() == y.type(), "bad mat param", site));
  return RunKernel(FindRow(kRows, {rgb.type(), rgb.layout(), code}), {"get func fail", site}, rgb,
                   y, uv, bands);
}

#undef ZOLVIC_CVT_ROW

// `i420_to_p010` is the back end's named kernel over Kernels<Cores>::I420ToP010.
template <typename Cores, int (*i420_to_p010)(const ZolvicMat&, const ZolvicMat&, const ZolvicMat&,
                                              const ZolvicMat&)>
int ConvertYuvToYuv(const ZolvicMat& src_y, const ZolvicMat& src_uv, const ZolvicMat& dst_y,
                    const ZolvicMat& dst_uv, ZolvicCvtCode code, CallSite site = {}) {
  static constexpr Row<const ZolvicMat&, const ZolvicMat&> kRows[] = {
      {KeysOf(ZOLVIC_CVT_I4202P010), i420_to_p010,
       Cores::kIsNeon ? "Convert I420 to P010(YUV sep) Neon impl"
                      : "Convert I420 to P010(YUV sep) none impl"},
  };
  ZOLVIC_TRY(CheckImageKind({&src_y, &src_uv, &dst_y, &dst_uv}, site));
  ZOLVIC_TRY(Require(src_y.type() == dst_y.type() && src_uv.type() == dst_uv.type(),
                     "bad mat param", site));
  return RunKernel(FindRow(kRows, {src_y.type(), src_y.layout(), code}), {"get func fail", site},
                   src_y, src_uv, dst_y, dst_uv);
}

}  // namespace zolvic::cvt
