// The conversions on matrices, for the portable and the NEON back end alike: check the shapes, view
// the planes, and call the back end's core. `Cores` is a class with the members of PortableCores.
#pragma once

#include "basic/cvtcolor/checks.h"
#include "basic/cvtcolor/frame.h"
#include "basic/cvtcolor/sep_bands.h"

namespace zolvic::cvt {

template <typename Cores>
struct Kernels {
  // The band kernels and the separate-plane kernels, which convert rows start to end - 1. Each
  // checks the whole image, so that every band of a bad one fails alike; `site` is the kernel's.
  template <Chroma kChroma, Pixel kPixel, Range kRange>
  static int YuvToRgbBand(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb, int start,
                          int end, CallSite site = {},
                          DimsRefusal dims_refusal = DimsRefusal::kReport) {
    ZOLVIC_TRY(CheckYuvToRgb(y, uv, rgb, Channels(kPixel), site, dims_refusal));
    if (start >= end) return ZOLVIC_OK;
    Cores::template YuvToRgb<kChroma, kPixel, kRange>(
        FrameOf<kChroma, const uint8_t>(y, uv).rows(start, end),
        PlaneOf<uint8_t>(rgb).rows(start, end));
    return ZOLVIC_OK;
  }

  template <Pixel kPixel, Chroma kChroma, Range kRange>
  static int RgbToYuvBand(const ZolvicMat& rgb, const ZolvicMat& y, const ZolvicMat& uv, int start,
                          int end, CallSite site = {}) {
    ZOLVIC_TRY(CheckRgbToYuv(rgb, y, uv, site));
    if (start >= end) return ZOLVIC_OK;
    Cores::template RgbToYuv<kPixel, kChroma, kRange>(
        PlaneOf<const uint8_t>(rgb).rows(start, end),
        FrameOf<kChroma, uint8_t>(y, uv).rows(start, end));
    return ZOLVIC_OK;
  }

  // One-plane 4:2:0 frames; I420 is read as a tight frame and the colour image written tight.
  template <Chroma kChroma, Pixel kPixel>
  static int FrameToRgb(const ZolvicMat& src, const ZolvicMat& dst, CallSite site = {},
                        DimsRefusal dims_refusal = DimsRefusal::kReport) {
    if constexpr (kChroma == kI420) {
      const ZolvicMat tight = Tight(src), out = Tight(dst);
      return YuvToRgbBand<kChroma, kPixel, kVideo>(LumaOf(tight), ChromaOf(tight), out, 0,
                                                   out.height(), site, dims_refusal);
    } else {
      return YuvToRgbBand<kChroma, kPixel, kVideo>(LumaOf(src), ChromaOf(src), dst, 0, dst.height(),
                                                   site, dims_refusal);
    }
  }

  // A colour image into a one-plane frame. For I420 padding in either is reported, and both are
  // converted as tight.
  template <Pixel kPixel, Chroma kChroma>
  static int RgbToFrame(const ZolvicMat& src, const ZolvicMat& dst, CallSite site = {}) {
    ZOLVIC_TRY(CheckRgbToYuv(src, LumaOf(dst), ChromaOf(dst), site));
    if constexpr (kChroma == kI420) {
      if (src.pitch != 3 * src.width()) {
        Fail(ZOLVIC_ERR_UNKNOWN, "src mat no alignment allow for now\n", site);
      }
      if (dst.pitch != dst.width()) {
        Fail(ZOLVIC_ERR_UNKNOWN, "dst mat no alignment allow for now\n", site);
      }
      const ZolvicMat in = Tight(src), tight = Tight(dst);
      return RgbToYuvBand<kPixel, kChroma, kVideo>(in, LumaOf(tight), ChromaOf(tight), 0,
                                                   in.height(), site);
    } else {
      return RgbToYuvBand<kPixel, kChroma, kVideo>(src, LumaOf(dst), ChromaOf(dst), 0, src.height(),
                                                   site);
    }
  }

  static int BgrToGray(const ZolvicMat& src, const ZolvicMat& dst, CallSite site = {}) {
    ZOLVIC_TRY(CheckGray(src, dst, 1, site));
    Cores::BgrToGray(PlaneOf<const uint8_t>(src), PlaneOf<uint8_t>(dst));
    return ZOLVIC_OK;
  }

  static int GrayToBgr(const ZolvicMat& src, const ZolvicMat& dst, CallSite site = {}) {
    ZOLVIC_TRY(CheckGray(src, dst, 3, site));
    Cores::GrayToBgr(PlaneOf<const uint8_t>(src), PlaneOf<uint8_t>(dst));
    return ZOLVIC_OK;
  }

  template <Chroma kChroma>
  static int FrameToYuv444(const ZolvicMat& src, const ZolvicMat& dst, CallSite site = {}) {
    ZOLVIC_TRY(CheckYuv444(dst, src, /*to_444=*/true, site));
    CopyPlane(PlaneOf<const uint8_t>(src), PlaneOf<uint8_t>(dst));
    Cores::SpreadPairs(PlaneOf<const uint8_t>(ChromaOf(src)),
                       PlanarPlane<uint8_t>(dst, kChroma == kNv12 ? 1 : 2),
                       PlanarPlane<uint8_t>(dst, kChroma == kNv12 ? 2 : 1));
    return ZOLVIC_OK;
  }

  template <Chroma kChroma>
  static int Yuv444ToFrame(const ZolvicMat& src, const ZolvicMat& dst, CallSite site = {}) {
    ZOLVIC_TRY(CheckYuv444(src, dst, /*to_444=*/false, site));
    CopyPlane(PlaneOf<const uint8_t>(src), PlaneOf<uint8_t>(LumaOf(dst)));
    Cores::PickPairs(PlanarPlane<const uint8_t>(src, kChroma == kNv12 ? 1 : 2),
                     PlanarPlane<const uint8_t>(src, kChroma == kNv12 ? 2 : 1),
                     PlaneOf<uint8_t>(ChromaOf(dst)));
    return ZOLVIC_OK;
  }

  static int P010ToNv12(const ZolvicMat& src, const ZolvicMat& dst, CallSite site = {}) {
    ZOLVIC_TRY(CheckP010ToNv12(src, dst, site));
    const auto convert = [&](int top, int rows) {
      Cores::HighBytes(PlaneOf<const uint16_t>(src).rows(top, top + rows),
                       PlaneOf<uint8_t>(dst).rows(top, top + rows));
    };
    const int luma_rows = 2 * src.height() / 3;
    convert(0, luma_rows / 2 * 2);
    convert(luma_rows, luma_rows / 2);
    return ZOLVIC_OK;
  }

  static int I420ToP010(const ZolvicMat& src_y, const ZolvicMat& src_uv, const ZolvicMat& dst_y,
                        const ZolvicMat& dst_uv, CallSite site = {}) {
    ZOLVIC_TRY(CheckI420ToP010(src_y, src_uv, dst_y, dst_uv, site));
    const In16 chroma = PlaneOf<const uint16_t>(src_uv);
    const int half = chroma.height / 2;
    Cores::AlignHigh(PlaneOf<const uint16_t>(src_y), PlaneOf<uint16_t>(dst_y));
    Cores::PairAndAlignHigh(chroma.rows(0, half), chroma.rows(half, 2 * half),
                            PlaneOf<uint16_t>(dst_uv));
    return ZOLVIC_OK;
  }
};

}  // namespace zolvic::cvt
