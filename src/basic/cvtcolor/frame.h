// The layouts that the conversions are templates over.
#pragma once

#include "basic/mat/core/mat.h"

namespace zolvic::cvt {

enum Chroma { kNv12, kNv21, kI420 };
enum Pixel { kRgb, kBgr, kBgrLuma, kBgrGray };
enum Range { kVideo, kFull };

constexpr int ChromaStep(Chroma chroma) { return chroma == kI420 ? 1 : 2; }
constexpr int Channels(Pixel pixel) { return pixel == kRgb || pixel == kBgr ? 3 : 4; }
constexpr int RedIndex(Pixel pixel) { return pixel == kRgb ? 0 : 2; }
constexpr int BlueIndex(Pixel pixel) { return 2 - RedIndex(pixel); }

using In = PlaneView<const uint8_t>;
using Out = PlaneView<uint8_t>;
using In16 = PlaneView<const uint16_t>;
using Out16 = PlaneView<uint16_t>;

// A 4:2:0 frame. Where the chroma is in pairs, `u` and `v` have two channels of which the first is
// their own.
template <typename T>
struct Frame420 {
  // All four numbers are even.
  Frame420 window(int left, int top, int w, int h) const {
    return {y.window(left, top, w, h), u.window(left / 2, top / 2, w / 2, h / 2),
            v.window(left / 2, top / 2, w / 2, h / 2)};
  }
  Frame420 rows(int begin, int end) const { return window(0, begin, y.width, end - begin); }

  PlaneView<T> y, u, v;
};

using FrameIn = Frame420<const uint8_t>;
using FrameOut = Frame420<uint8_t>;

// For I420 the chroma matrix is tight and holds the U plane, then the V plane.
template <Chroma kChroma, typename T>
Frame420<T> FrameOf(const ZolvicMat& y, const ZolvicMat& uv) {
  const int w = y.width() / 2, h = y.height() / 2;
  if constexpr (kChroma == kI420) {
    const PlaneView<T> both = TightPlane<T>(uv.data, w, 2 * h);
    return {PlaneOf<T>(y), both.rows(0, h), both.rows(h, 2 * h)};
  } else {
    // The chroma rows are a luma pitch apart: the two planes of a frame share one pitch.
    const auto at = [&](int offset) { return PlaneView<T>{uv.data + offset, w, h, 2, y.pitch}; };
    return {PlaneOf<T>(y), at(kChroma == kNv21), at(kChroma == kNv12)};
  }
}

// The same matrix with rows that follow each other without padding.
inline ZolvicMat Tight(const ZolvicMat& mat) {
  ZolvicMat tight = mat;
  tight.pitch = mat.width() * mat.channels() * static_cast<int>(ElemBytes(mat.elem_type));
  return tight;
}

// Plane k of a planar image, k heights of rows after its data.
template <typename T>
PlaneView<T> PlanarPlane(const ZolvicMat& mat, int plane) {
  const ptrdiff_t offset = static_cast<ptrdiff_t>(plane) * mat.height() * mat.pitch;
  return {reinterpret_cast<T*>(mat.data + offset), mat.width(), mat.height(), 1, mat.pitch};
}

// The upper two thirds of a one-plane frame, and the rest.
inline ZolvicMat LumaOf(const ZolvicMat& frame) {
  return MatWindow(frame, {0, 0}, {frame.width(), frame.height() / 3 * 2});
}
inline ZolvicMat ChromaOf(const ZolvicMat& frame) {
  const int top = frame.height() / 3 * 2;
  return MatWindow(frame, {0, top}, {frame.width(), frame.height() - top});
}

}  // namespace zolvic::cvt
