// The medians read the source itself and clamp their windows to it. Each channel is on its own.
#pragma once

#include "basic/filter/front.h"
#include "basic/filter/median_select.h"

namespace zolvic {

// Of a window given row by row, which it may reorder.
template <typename T, int kSize>
T WindowMedian(T* w) {
  if constexpr (kSize == 3) {
    return Median9<ScalarOrder<T>>({w[0], w[1], w[2]}, {w[3], w[4], w[5]}, {w[6], w[7], w[8]});
  } else if constexpr (kSize == 5) {
    return Median25U8(w);
  } else {
    return MedianSelectU8(w, kSize * kSize);
  }
}

// The kCount rows from `first`, which may lie outside the plane.
template <int kCount, typename T>
std::array<const T*, kCount> ClampedRows(PlaneView<const T> src, int first) {
  std::array<const T*, kCount> rows;
  for (int j = 0; j < kCount; ++j) rows[j] = src.row(std::clamp(first + j, 0, src.height - 1));
  return rows;
}

// Writes the columns `begin` to `end`.
template <typename T, int kSize, T (*kMedian)(T*) = WindowMedian<T, kSize>>
void MedianColumns(PlaneView<const T> src, PlaneView<T> dst, int begin, int end) {
  for (int y = 0; y < dst.height; ++y) {
    const auto rows = ClampedRows<kSize>(src, y - kSize / 2);
    for (int x = begin; x < end; ++x) {
      for (int c = 0; c < src.channels; ++c) {
        T window[kSize * kSize];
        for (int i = 0; i < kSize; ++i) {
          const int at = std::clamp(x + i - kSize / 2, 0, src.width - 1) * src.channels + c;
          for (int j = 0; j < kSize; ++j) window[j * kSize + i] = rows[j][at];
        }
        dst.pixel(x, y)[c] = kMedian(window);
      }
    }
  }
}

// The two planes of a 4:2:0 frame that is viewed as one channel.
template <typename T>
PlaneView<T> LumaOfFrame(PlaneView<T> frame) {
  return frame.rows(0, 2 * frame.height / 3);
}
template <typename T>
PlaneView<T> ChromaOfFrame(PlaneView<T> frame) {
  return {frame.row(LumaOfFrame(frame).height), frame.width / 2, frame.height / 3, 2, frame.pitch};
}

// A median kernel: -5 for a source of more than one channel, which it leaves alone.
template <auto kMedianPlane, typename T>
int OneChannelMedian(const ZolvicMat& src, const ZolvicMat& dst, CallSite site) {
  if (src.channels() != 1) return Fail(ZOLVIC_ERR_BAD_ARG, "not support channel", site);
  kMedianPlane(PlaneOf<const T>(src), PlaneOf<T>(dst));
  return ZOLVIC_OK;
}

inline int CheckEven(int length, CallSite site = {}) {
  return Require(length % 2 == 0, "width & height must align to 2", site);
}

template <auto kMedianPlane>
int MedianOfFrame(const ZolvicMat& src_mat, const ZolvicMat& dst_mat, CallSite site) {
  const auto src = PlaneOf<const uint8_t>(src_mat);
  const auto dst = PlaneOf<uint8_t>(dst_mat);
  ZOLVIC_TRY(CheckEven(src.width, site));
  kMedianPlane(LumaOfFrame(src), LumaOfFrame(dst));
  kMedianPlane(ChromaOfFrame(src), ChromaOfFrame(dst));
  return ZOLVIC_OK;
}

// The keys of a 4:2:0 median row: element type, layout, the frame's format and the size. NV12
// and NV21 have rows of their own, which share their kernels, since the order of the chroma
// components does not matter.
constexpr std::array<int, 4> YuvMedianKeys(uint32_t format, int ksize) {
  return {ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, static_cast<int>(format), ksize};
}
inline std::array<int, 4> YuvMedianKeys(const ZolvicMat& src, uint32_t format, int ksize) {
  return {src.type(), src.layout(), static_cast<int>(format), ksize};
}

}  // namespace zolvic
