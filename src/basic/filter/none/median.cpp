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

// The one size that also insists on an even luma height.
int Median3x3OfFrame(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst) {
  ZOLVIC_TRY(CheckEven(LumaOfFrame(src).height));
  return MedianOfFrame<MedianPlane<uint8_t, 3>>(src, dst);
}

constexpr FilterRow<> kRows[] = {
    {FilterKeys<uint8_t>(3), kOnMats<MedianPlane<uint8_t, 3>>, "Medianfilter 3x3 impl"},
    {FilterKeys<uint8_t>(5), kOnMats<MedianPlane<uint8_t, 5>>, "Medianfilter 5x5 impl"},
    {FilterKeys<uint8_t>(7), kOnMats<MedianPlane<uint8_t, 7>>, "Medianfilter 7x7 impl"},
    {FilterKeys<float>(3), kOnMats<MedianPlane<float, 3>>, "Medianfilter 3x3 impl"},
};

constexpr FilterRow<> kYuvRows[] = {
    {FilterKeys<uint8_t>(3), kOnMats<Median3x3OfFrame>, "Medianfilter YUV 3x3 impl"},
    {FilterKeys<uint8_t>(5), kOnMats<MedianOfFrame<MedianPlane<uint8_t, 5>>>,
     "Medianfilter YUV 5x5 impl"},
    {FilterKeys<uint8_t>(7), kOnMats<MedianOfFrame<MedianPlane<uint8_t, 7, MedianBySorting>>>,
     "Medianfilter YUV 7x7 impl"},
};

}  // namespace

int ZolvicMedianFilterNone(const ZolvicMat& src, const ZolvicMat& dst, int ksize) {
  return RunFilter({kSmoothingRules, src, dst}, FindRow(kRows, FilterKeys(src, ksize)));
}

int ZolvicMedianFilterYUVNone(const ZolvicMat& src, const ZolvicMat& dst, int ksize,
                              uint32_t format) {
  return RunYuvMedian(kYuvRows, src, dst, ksize, format);
}

}  // namespace zolvic
