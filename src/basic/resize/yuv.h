// Resizing YUV frames, each held as one channel with its planes under one another.
#pragma once

#include "basic/resize/bilinear.h"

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

// -5 unless all are even and positive.
int CheckLumaSizes(std::initializer_list<ZolvicSize> sizes);

using Yuv420Scaler = int(Yuv420Planes<const uint8_t> src, Yuv420Planes<uint8_t> dst);

// Check the geometry, then run `scale`.
int ScaleYuv420Frame(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst, Yuv420Scaler* scale);
int ScaleYuv420Region(const ZolvicMat& src, ZolvicPoint origin, ZolvicSize size,
                      const ZolvicMat& dst, Yuv420Scaler* scale);

template <Yuv420Scaler* kScale>
int Yuv420Scale(const ZolvicMat& src, const ZolvicMat& dst) {
  return ScaleYuv420Frame(PlaneOf<const uint8_t>(src), PlaneOf<uint8_t>(dst), kScale);
}

template <Yuv420Scaler* kScale>
int Yuv420ScaleRoi(const ZolvicMat& src, ZolvicPoint origin, ZolvicSize size,
                   const ZolvicMat& dst) {
  return ScaleYuv420Region(src, origin, size, dst, kScale);
}

template <int kImpl>
int Yuv420Bilinear(Yuv420Planes<const uint8_t> src, Yuv420Planes<uint8_t> dst) {
  ZOLVIC_TRY(ResizeBilinear<kImpl>(src.luma, dst.luma));
  return ResizeBilinearByTaps<kImpl, uint8_t, 2>(src.chroma, dst.chroma);
}

template <int kImpl>
int Yuv444Bilinear(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst) {
  const int from = src.height / 3, to = dst.height / 3;
  ZOLVIC_TRY(Require(from > 0 && to > 0));
  for (int plane = 0; plane < 3; ++plane) {
    ZOLVIC_TRY(ResizeBilinear<kImpl>(src.rows(plane * from, (plane + 1) * from),
                                     dst.rows(plane * to, (plane + 1) * to)));
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
