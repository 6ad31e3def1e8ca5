/*
 * Correlates a U8 source with the caller's float taps at size 3, 5 or 7. The row is found by the
 * source's type, layout and size alone; the destination's type is resolved later, inside the
 * kernel, where OnFilter2DResult hands Correlate a U8, S16 or F32 plane.
 */
#include "basic/filter/none/filter2d.h"

#include "basic/filter/back_ends.h"

namespace zolvic {
namespace {

template <int kSize, typename T>
void Correlate(PlaneView<const uint8_t> src, PlaneView<T> dst, const float* kernel) {
  // The bias of 0 makes U8 and S16 results round down: 1.5 is 6144 in fixed point and gives 1, and
  // -0.5 is -2048 and gives -1 in S16.
  ApplyStencil(src, dst, Correlation<T, kSize, kFilter2DFloor>(kernel));
}

template <int kSize>
int Filter2D(const ZolvicMat* src, ZolvicMat* dst, const float* kernel, CallSite site) {
  if (!kernel) return Fail(ZOLVIC_ERR_BAD_ARG, "nullptr", site);
  if (!src->data) return ZOLVIC_ERR_NULL_PTR;  // No source: no border type was given.
  // kFilter2DRules lets the two element types differ, so an unsupported destination type is
  // refused only here, after the source has been bordered.
  return OnFilter2DResult(
      *dst, [&](auto plane) { Correlate<kSize>(PlaneOf<const uint8_t>(*src), plane, kernel); },
      site);
}

int Filter2D3x3NoneU8C1(const ZolvicMat* src, ZolvicMat* dst, const float* kernel) {
  return Filter2D<3>(src, dst, kernel, {});
}

int Filter2D5x5NoneU8C1(const ZolvicMat* src, ZolvicMat* dst, const float* kernel) {
  return Filter2D<5>(src, dst, kernel, {});
}

int Filter2D7x7NoneU8C1(const ZolvicMat* src, ZolvicMat* dst, const float* kernel) {
  return Filter2D<7>(src, dst, kernel, {});
}

constexpr FilterPointerRow<const float*> kRows[] = {
    {FilterKeys<uint8_t>(3), Filter2D3x3NoneU8C1, "filter2d 3x3 none impl"},
    {FilterKeys<uint8_t>(5), Filter2D5x5NoneU8C1, "filter2d 5x5 none impl"},
    {FilterKeys<uint8_t>(7), Filter2D7x7NoneU8C1, "filter2d 7x7 none impl"},
};

}  // namespace

int Filter2DNone(const ZolvicMat* src, ZolvicMat* dst, int ksize, const float* kernel,
                 ZolvicBorderType border, float value[4]) {
  if (!src || !dst || !kernel) return FailNull();
  return RunFilter(
      {kFilter2DRules, *src, *dst, TableRadius(ksize, 3, 7), border, BorderValueOf(value)},
      FindRow(kRows, FilterKeys(*src, ksize)), kernel);
}

}  // namespace zolvic
