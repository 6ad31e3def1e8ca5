// Resizing YUV frames, each held as one channel with its planes under one another.
#pragma once

#include <type_traits>

#include "basic/resize/bilinear.h"
#include "basic/resize/kernels.h"

namespace zolvic {

template <typename Byte>
struct Yuv420Planes {
  PlaneView<Byte> luma;
  PlaneView<Byte> chroma;  // Two channels, in either order.
};

template <typename Byte>
Yuv420Planes<Byte> SplitYuv420(PlaneView<Byte> frame) {
  const int height = frame.height - DivideUp(frame.height, 3);
  return {frame.rows(0, height), {frame.row(height), frame.width / 2, height / 2, 2, frame.pitch}};
}

// -5 unless all are even. The kernel's reports carry `site`.
int CheckLumaSizes(std::initializer_list<ZolvicSize> sizes, CallSite site);
// -5 unless all are positive: the frame kernels need pixels on both sides, and refuse empty sizes
// once the frame's own checks have passed.
int RefuseEmptySizes(std::initializer_list<ZolvicSize> sizes, CallSite site);

using Yuv420Scaler = int(Yuv420Planes<const uint8_t> src, Yuv420Planes<uint8_t> dst, CallSite site);

// Check the geometry, then run `scale`.
int ScaleYuv420Frame(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst, Yuv420Scaler* scale,
                     CallSite site);
int ScaleYuv420Region(const ZolvicMat& src, ZolvicPoint origin, ZolvicSize size,
                      const ZolvicMat& dst, Yuv420Scaler* scale, CallSite site);

// A frame's bytes: rows of `width` bytes, whatever channels or layout its view gives.
template <typename Byte>
PlaneView<Byte> FrameOf(const ZolvicMat& mat) {
  return {reinterpret_cast<Byte*>(mat.data), mat.width(), mat.height(), 1, mat.pitch};
}

template <Yuv420Scaler* kScale>
int Yuv420Scale(const ZolvicMat& src, const ZolvicMat& dst, CallSite site = {}) {
  return ScaleYuv420Frame(FrameOf<const uint8_t>(src), FrameOf<uint8_t>(dst), kScale, site);
}

template <Yuv420Scaler* kScale>
int Yuv420ScaleRoi(const ZolvicMat& src, ZolvicPoint origin, ZolvicSize size, const ZolvicMat& dst,
                   CallSite site = {}) {
  return ScaleYuv420Region(src, origin, size, dst, kScale, site);
}

// A plane routine's status; 0 from one that cannot fail.
template <auto* kPlane, typename... Args>
int RunFramePlane(Args... args) {
  if constexpr (std::is_void_v<decltype(kPlane(args...))>) {
    kPlane(args...);
    return ZOLVIC_OK;
  } else {
    return kPlane(args...);
  }
}

// One plane of a frame by a plane routine: chroma widths in bytes, scales in source pixels.
template <auto* kPlane, typename From, typename To>
int ScaleYuvPlane(From from, To to) {
  return RunFramePlane<kPlane>(
      reinterpret_cast<const uint8_t*>(from.data), reinterpret_cast<uint8_t*>(to.data),
      from.row_length(), from.height, from.pitch, to.row_length(), to.height, to.pitch,
      static_cast<double>(from.width) / to.width, static_cast<double>(from.height) / to.height);
}

// By the plane routines of one back end, which report for themselves.
template <auto* kLuma, FramePlaneScale* kChroma>
int Yuv420Bilinear(Yuv420Planes<const uint8_t> src, Yuv420Planes<uint8_t> dst, CallSite) {
  ZOLVIC_TRY(ScaleYuvPlane<kLuma>(src.luma, dst.luma));
  return ScaleYuvPlane<kChroma>(src.chroma, dst.chroma);
}

// The three planes one after the other.
template <auto* kPlane>
int Yuv444Bilinear(const ZolvicMat& src_mat, const ZolvicMat& dst_mat, CallSite site = {}) {
  const auto src = FrameOf<const uint8_t>(src_mat);
  const auto dst = FrameOf<uint8_t>(dst_mat);
  const int from = src.height / 3, to = dst.height / 3;
  ZOLVIC_TRY(Require(from > 0 && to > 0 && src.width > 0 && dst.width > 0, "bad mat param", site));
  for (int plane = 0; plane < 3; ++plane) {
    const auto in = src.rows(plane * from, (plane + 1) * from);
    const auto out = dst.rows(plane * to, (plane + 1) * to);
    ZOLVIC_TRY(RunFramePlane<kPlane>(
        in.data, out.data, in.width, in.height, in.pitch, out.width, out.height, out.pitch,
        static_cast<double>(in.width) / out.width, static_cast<double>(in.height) / out.height));
  }
  return ZOLVIC_OK;
}

// A plane routine of one channel or of chroma pairs, on the back end kImpl.
template <int kImpl, int kChannels>
int ScaleFramePlane(const uint8_t* src, uint8_t* dst, int sw, int sh, int src_pitch, int dw, int dh,
                    int dst_pitch, CallSite site) {
  const HeapFailure failure{kHeapFailDots, ZOLVIC_ERR_UNKNOWN, site};
  const PlaneView<const uint8_t> in{src, sw / kChannels, sh, kChannels, src_pitch};
  const PlaneView<uint8_t> out{dst, dw / kChannels, dh, kChannels, dst_pitch};
  if constexpr (kChannels == 1) {
    return ResizeBilinearReporting<kImpl>(in, out, failure);
  } else {
    return ResizeBilinearByTaps<kImpl, uint8_t, kChannels>(in, out, failure);
  }
}

}  // namespace zolvic
