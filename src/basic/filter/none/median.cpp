/*
 * Median filters on the CPU for one-channel U8 and F32 images and for U8 NV12 and NV21 frames.
 * Each entry looks up a row by the source's keys and the size, plus the format for a frame, and
 * passes it to RunFilter. An image kernel filters one plane; a frame kernel filters the luma and
 * then the interleaved chroma with the same plane function. Windows are clamped to the plane, so
 * the entries take no border type.
 */
#include "basic/filter/none/median.h"

#include "basic/filter/back_ends.h"

namespace zolvic {
namespace {

// Fixes the column range to the full width, which leaves the two-plane signature that
// OneChannelMedian and MedianOfFrame call.
template <typename T, int kSize, T (*kMedian)(T*) = WindowMedian<T, kSize>>
void MedianPlane(PlaneView<const T> src, PlaneView<T> dst) {
  MedianColumns<T, kSize, kMedian>(src, dst, 0, dst.width);
}

// Index 24 is the middle of 49 sorted values, with 24 on either side. The sort may destroy the
// window's order because MedianColumns fills a new window for each channel of each pixel.
uint8_t MedianBySorting(uint8_t* window) {
  Sort49U8(window);
  return window[24];
}

// The kernels take the window's side and the frame's format as their rows give them, and need
// neither.
int MedianFilter3x3NoneU8(const ZolvicMat* src, ZolvicMat* dst, int /*ksize*/) {
  return OneChannelMedian<MedianPlane<uint8_t, 3>, uint8_t>(*src, *dst, {});
}

int MedianFilter5x5NoneU8(const ZolvicMat* src, ZolvicMat* dst, int /*ksize*/) {
  return OneChannelMedian<MedianPlane<uint8_t, 5>, uint8_t>(*src, *dst, {});
}

int MedianFilter7x7NoneU8(const ZolvicMat* src, ZolvicMat* dst, int /*ksize*/) {
  return OneChannelMedian<MedianPlane<uint8_t, 7>, uint8_t>(*src, *dst, {});
}

int MedianFilter3x3NoneF32(const ZolvicMat* src, ZolvicMat* dst, int /*ksize*/) {
  return OneChannelMedian<MedianPlane<float, 3>, float>(*src, *dst, {});
}

// The one size that insists on an even width and luma height of both frames.
int MedianFilterYUV3x3NoneU8(const ZolvicMat* src, ZolvicMat* dst, int /*ksize*/,
                             uint32_t /*format*/) {
  if (!src || !dst) return FailNull();
  // Both frames are checked before a pixel is written. The cast gives the two list elements one
  // type, without which the list's type could not be deduced.
  for (const ZolvicMat* frame : {src, static_cast<const ZolvicMat*>(dst)}) {
    const auto plane = PlaneOf<const uint8_t>(*frame);
    // The viewed height counts luma and chroma rows together. A height of 12 gives 8 luma rows and
    // passes; 8 gives 16 / 3 = 5 and is refused.
    ZOLVIC_TRY(CheckEven(LumaOfFrame(plane).height));
    ZOLVIC_TRY(CheckEven(plane.width));
  }
  return MedianOfFrame<MedianPlane<uint8_t, 3>>(*src, *dst, {});
}

int MedianFilterYUV5x5NoneU8(const ZolvicMat* src, ZolvicMat* dst, int /*ksize*/,
                             uint32_t /*format*/) {
  if (!src || !dst) return FailNull();
  return MedianOfFrame<MedianPlane<uint8_t, 5>>(*src, *dst, {});
}

int MedianFilterYUV7x7NoneU8(const ZolvicMat* src, ZolvicMat* dst, int /*ksize*/,
                             uint32_t /*format*/) {
  if (!src || !dst) return FailNull();
  // Takes the median by a full sort, where the one-channel 7x7 kernel goes through MedianSelectU8.
  return MedianOfFrame<MedianPlane<uint8_t, 7, MedianBySorting>>(*src, *dst, {});
}

// F32 has a row for size 3 alone, as WindowMedian uses U8 routines for the larger windows.
constexpr FilterPointerRow<int> kRows[] = {
    {FilterKeys<uint8_t>(3), MedianFilter3x3NoneU8, "Medianfilter 3x3 impl"},
    {FilterKeys<uint8_t>(5), MedianFilter5x5NoneU8, "Medianfilter 5x5 impl"},
    {FilterKeys<uint8_t>(7), MedianFilter7x7NoneU8, "Medianfilter 7x7 impl"},
    {FilterKeys<float>(3), MedianFilter3x3NoneF32, "Medianfilter 3x3 impl"},
};

// By element type, layout, format and size.
using YuvMedianRow = FilterPointerRow<int, uint32_t>;
constexpr YuvMedianRow kYuvRows[] = {
    {YuvMedianKeys(ZOLVIC_IMG_NV12, 3), MedianFilterYUV3x3NoneU8, "Medianfilter YUV 3x3 impl"},
    {YuvMedianKeys(ZOLVIC_IMG_NV12, 5), MedianFilterYUV5x5NoneU8, "Medianfilter YUV 5x5 impl"},
    {YuvMedianKeys(ZOLVIC_IMG_NV12, 7), MedianFilterYUV7x7NoneU8, "Medianfilter YUV 7x7 impl"},
    {YuvMedianKeys(ZOLVIC_IMG_NV21, 3), MedianFilterYUV3x3NoneU8, "Medianfilter YUV 3x3 impl"},
    {YuvMedianKeys(ZOLVIC_IMG_NV21, 5), MedianFilterYUV5x5NoneU8, "Medianfilter YUV 5x5 impl"},
    {YuvMedianKeys(ZOLVIC_IMG_NV21, 7), MedianFilterYUV7x7NoneU8, "Medianfilter YUV 7x7 impl"},
};

}  // namespace

int ZolvicMedianFilterNone(const ZolvicMat* src, ZolvicMat* dst, int ksize) {
  if (!src || !dst) return FailNull();
  return RunFilter({kMedianRules, *src, *dst}, FindRow(kRows, FilterKeys(*src, ksize)), ksize);
}

int ZolvicMedianFilterYUVNone(const ZolvicMat* src, ZolvicMat* dst, int ksize, uint32_t format) {
  if (!src || !dst) return FailNull();
  // The size and format serve twice: in the lookup key, and as the trailing arguments that the
  // row's kernel type requires.
  return RunFilter({kSmoothingRules, *src, *dst},
                   FindRow(kYuvRows, YuvMedianKeys(*src, format, ksize)), ksize, format);
}

}  // namespace zolvic
