// The dispatch over a back end's colour kernel tables, which each back end owns.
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

// With the back end's table of one-plane kernels.
template <size_t kRowCount>
int ConvertOnePlane(const Row<> (&rows)[kRowCount], const ZolvicMat& src, const ZolvicMat& dst,
                    ZolvicCvtCode code, CallSite site = {}) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}, site));
  return RunKernel(FindRow(rows, {src.type(), src.layout(), code}), {"get func fail", site}, src,
                   dst);
}

// With the back end's tables of separate-plane kernels.
template <size_t kRowCount>
int ConvertYuvToRgb(const Row<const ZolvicMat&, int> (&rows)[kRowCount], const ZolvicMat& y,
                    const ZolvicMat& uv, const ZolvicMat& rgb, ZolvicCvtCode code, int bands,
                    CallSite site = {}) {
  ZOLVIC_TRY(CheckImageKind({&y, &rgb}, site));
  ZOLVIC_TRY(Require(y.type() == rgb.type(), "bad mat param", site));
  return RunKernel(FindRow(rows, {y.type(), y.layout(), code}), {"get func fail", site}, y, uv, rgb,
                   bands);
}

template <size_t kRowCount>
int ConvertRgbToYuv(const Row<const ZolvicMat&, int> (&rows)[kRowCount], const ZolvicMat& rgb,
                    const ZolvicMat& y, const ZolvicMat& uv, ZolvicCvtCode code, int bands,
                    CallSite site = {}) {
  ZOLVIC_TRY(CheckImageKind({&rgb, &y}, site));
  ZOLVIC_TRY(Require(rgb.type() == y.type(), "bad mat param", site));
  return RunKernel(FindRow(rows, {rgb.type(), rgb.layout(), code}), {"get func fail", site}, rgb, y,
                   uv, bands);
}

// `i420_to_p010` is the back end's named kernel over Kernels<Cores>::I420ToP010.
template <typename Cores, int (*i420_to_p010)(const ZolvicMat&, const ZolvicMat&, const ZolvicMat&,
                                              const ZolvicMat&, int)>
int ConvertYuvToYuv(const ZolvicMat& src_y, const ZolvicMat& src_uv, const ZolvicMat& dst_y,
                    const ZolvicMat& dst_uv, ZolvicCvtCode code, int bands, CallSite site = {}) {
  static constexpr Row<const ZolvicMat&, const ZolvicMat&, int> kRows[] = {
      {KeysOf(ZOLVIC_CVT_I4202P010), i420_to_p010,
       Cores::kIsNeon ? "Convert I420 to P010(YUV sep) Neon impl"
                      : "Convert I420 to P010(YUV sep) none impl"},
  };
  ZOLVIC_TRY(CheckImageKind({&src_y, &src_uv, &dst_y, &dst_uv}, site));
  ZOLVIC_TRY(Require(src_y.type() == dst_y.type() && src_uv.type() == dst_uv.type(),
                     "bad mat param", site));
  return RunKernel(FindRow(kRows, {src_y.type(), src_y.layout(), code}), {"get func fail", site},
                   src_y, src_uv, dst_y, dst_uv, bands);
}

}  // namespace zolvic::cvt
