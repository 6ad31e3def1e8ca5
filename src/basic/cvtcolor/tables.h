// The dispatch over a back end's colour kernel tables, which each back end owns.
#pragma once

#include <type_traits>
#include <utility>

#include "basic/cvtcolor/cvtcolor.h"
#include "basic/cvtcolor/kernels.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"

namespace zolvic::cvt {

// The keys are the element type and layout of the first matrix, the code, and 0.
template <typename... Others>
using Row = ZolvicKernelRow4<int(const ZolvicMat&, const ZolvicMat&, Others...)>;

constexpr std::array<int, 4> KeysOf(ZolvicCvtCode code) {
  const bool wide =
      code == ZOLVIC_CVT_P0102NV12 || code == ZOLVIC_CVT_I4202P010 || code == ZOLVIC_CVT_TP102P010;
  const bool planar = code == ZOLVIC_CVT_YUV4442NV12 || code == ZOLVIC_CVT_YUV4442NV21;
  return {wide ? ZOLVIC_MAT_U16 : ZOLVIC_MAT_U8,
          planar ? ZOLVIC_LAYOUT_CH_FIRST : ZOLVIC_LAYOUT_CH_LAST, code, 0};
}

// A matrix as a kernel takes it: by reference, or by a pointer that the caller has found not null.
inline const ZolvicMat& MatOf(const ZolvicMat& mat) { return mat; }
inline const ZolvicMat& MatOf(const ZolvicMat* mat) { return *mat; }

// The kernel of the first row with these keys: -1 without a row, -4 for a row without a kernel,
// and -1 under the row's name when the kernel fails.
template <typename Kernel, size_t kRowCount, typename... Mats>
int RunRow(const ZolvicKernelRow4<Kernel> (&rows)[kRowCount], const std::array<int, 4>& keys,
           CallSite site, Mats&&... mats) {
  const ZolvicKernelRow4<Kernel>* row = FindRow(rows, keys);
  if (row && !row->kernel) return FailNull(site);
  return RunKernel(row, {"get func fail", site}, std::forward<Mats>(mats)...);
}

// With the back end's table of one-plane kernels.
template <typename Kernel, size_t kRowCount, typename Src, typename Dst>
int ConvertOnePlane(const ZolvicKernelRow4<Kernel> (&rows)[kRowCount], Src&& src, Dst&& dst,
                    ZolvicCvtCode code, CallSite site = {}) {
  const ZolvicMat &in = MatOf(src), &out = MatOf(dst);
  ZOLVIC_TRY(CheckImageKind({&in, &out}, site));
  return RunRow(rows, {in.type(), in.layout(), code, 0}, site, std::forward<Src>(src),
                std::forward<Dst>(dst));
}

// With the back end's tables of separate-plane kernels, keyed by `keyed`, whose type `other`
// shares.
template <typename Kernel, size_t kRowCount, typename... Mats>
int ConvertPlanes(const ZolvicKernelRow4<Kernel> (&rows)[kRowCount], const ZolvicMat& keyed,
                  const ZolvicMat& other, ZolvicCvtCode code, int bands, CallSite site,
                  Mats&&... mats) {
  ZOLVIC_TRY(CheckImageKind({&keyed, &other}, site));
  ZOLVIC_TRY(Require(keyed.type() == other.type(), "bad mat param", site));
  return RunRow(rows, {keyed.type(), keyed.layout(), code, 0}, site, std::forward<Mats>(mats)...,
                bands);
}

template <typename Kernel, size_t kRowCount, typename Y, typename Uv, typename Rgb>
int ConvertYuvToRgb(const ZolvicKernelRow4<Kernel> (&rows)[kRowCount], Y&& y, Uv&& uv, Rgb&& rgb,
                    ZolvicCvtCode code, int bands, CallSite site = {}) {
  return ConvertPlanes(rows, MatOf(y), MatOf(rgb), code, bands, site, std::forward<Y>(y),
                       std::forward<Uv>(uv), std::forward<Rgb>(rgb));
}

template <typename Kernel, size_t kRowCount, typename Rgb, typename Y, typename Uv>
int ConvertRgbToYuv(const ZolvicKernelRow4<Kernel> (&rows)[kRowCount], Rgb&& rgb, Y&& y, Uv&& uv,
                    ZolvicCvtCode code, int bands, CallSite site = {}) {
  return ConvertPlanes(rows, MatOf(rgb), MatOf(y), code, bands, site, std::forward<Rgb>(rgb),
                       std::forward<Y>(y), std::forward<Uv>(uv));
}

// `kI420ToP010` is the back end's named kernel over Kernels<Cores>::I420ToP010.
template <typename Cores, auto kI420ToP010, typename SrcY, typename SrcUv, typename DstY,
          typename DstUv>
int ConvertYuvToYuv(SrcY&& src_y, SrcUv&& src_uv, DstY&& dst_y, DstUv&& dst_uv, ZolvicCvtCode code,
                    int bands, CallSite site = {}) {
  static constexpr ZolvicKernelRow4<std::remove_pointer_t<decltype(kI420ToP010)>> kRows[] = {
      {KeysOf(ZOLVIC_CVT_I4202P010), kI420ToP010,
       Cores::kIsNeon ? "Convert I420 to P010(YUV sep) Neon impl"
                      : "Convert I420 to P010(YUV sep) none impl"},
  };
  const ZolvicMat &in_y = MatOf(src_y), &in_uv = MatOf(src_uv), &out_y = MatOf(dst_y),
                  &out_uv = MatOf(dst_uv);
  ZOLVIC_TRY(CheckImageKind({&in_y, &in_uv, &out_y, &out_uv}, site));
  ZOLVIC_TRY(
      Require(in_y.type() == out_y.type() && in_uv.type() == out_uv.type(), "bad mat param", site));
  return RunRow(kRows, {in_y.type(), in_y.layout(), code, 0}, site, std::forward<SrcY>(src_y),
                std::forward<SrcUv>(src_uv), std::forward<DstY>(dst_y), std::forward<DstUv>(dst_uv),
                bands);
}

}  // namespace zolvic::cvt
