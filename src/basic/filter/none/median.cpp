#include "basic/filter/none/median.h"

#include "basic/filter/back_ends.h"

namespace zolvic {
namespace {

template <typename T, int kSize, T (*kMedian)(T*) = WindowMedian<T, kSize>>
void MedianPlane(PlaneView<const T> src, PlaneView<T> dst) {
  MedianColumns<T, kSize, kMedian>(src, dst, 0, dst.width);
}

uint8_t MedianBySorting(uint8_t* window) {
  Sort49U8(window);
  return window[24];
}

int MedianFilter3x3NoneU8(const ZolvicMat& src, const ZolvicMat& dst) {
  return OneChannelMedian<MedianPlane<uint8_t, 3>, uint8_t>(src, dst, {});
}

int MedianFilter5x5NoneU8(const ZolvicMat& src, const ZolvicMat& dst) {
  return OneChannelMedian<MedianPlane<uint8_t, 5>, uint8_t>(src, dst, {});
}

int MedianFilter7x7NoneU8(const ZolvicMat& src, const ZolvicMat& dst) {
  return OneChannelMedian<MedianPlane<uint8_t, 7>, uint8_t>(src, dst, {});
}

int MedianFilter3x3NoneF32(const ZolvicMat& src, const ZolvicMat& dst) {
  return OneChannelMedian<MedianPlane<float, 3>, float>(src, dst, {});
}

int MedianFilterYUV3x3NoneU8(const ZolvicMat& src, const ZolvicMat& dst) {
  // The one size that also insists on an even luma height.
  ZOLVIC_TRY(CheckEven(LumaOfFrame(PlaneOf<const uint8_t>(src)).height));
  return MedianOfFrame<MedianPlane<uint8_t, 3>>(src, dst, {});
}

int MedianFilterYUV5x5NoneU8(const ZolvicMat& src, const ZolvicMat& dst) {
  return MedianOfFrame<MedianPlane<uint8_t, 5>>(src, dst, {});
}

int MedianFilterYUV7x7NoneU8(const ZolvicMat& src, const ZolvicMat& dst) {
  return MedianOfFrame<MedianPlane<uint8_t, 7, MedianBySorting>>(src, dst, {});
}

constexpr FilterRow<> kRows[] = {
    {FilterKeys<uint8_t>(3), MedianFilter3x3NoneU8, "Medianfilter 3x3 impl"},
    {FilterKeys<uint8_t>(5), MedianFilter5x5NoneU8, "Medianfilter 5x5 impl"},
    {FilterKeys<uint8_t>(7), MedianFilter7x7NoneU8, "Medianfilter 7x7 impl"},
    {FilterKeys<float>(3), MedianFilter3x3NoneF32, "Medianfilter 3x3 impl"},
};

constexpr FilterRow<> kYuvRows[] = {
    {FilterKeys<uint8_t>(3), MedianFilterYUV3x3NoneU8, "Medianfilter YUV 3x3 impl"},
    {FilterKeys<uint8_t>(5), MedianFilterYUV5x5NoneU8, "Medianfilter YUV 5x5 impl"},
    {FilterKeys<uint8_t>(7), MedianFilterYUV7x7NoneU8, "Medianfilter YUV 7x7 impl"},
};

}  // namespace

int ZolvicMedianFilterNone(const ZolvicMat& src, const ZolvicMat& dst, int ksize) {
  return RunFilter({kMedianRules, src, dst}, FindRow(kRows, FilterKeys(src, ksize)));
}

int ZolvicMedianFilterYUVNone(const ZolvicMat& src, const ZolvicMat& dst, int ksize,
                              uint32_t format) {
  return RunYuvMedian(kYuvRows, src, dst, ksize, format);
}

}  // namespace zolvic
