/*
 * Computes Laplacians of one-channel 8-bit images with NEON for apertures 1, 3, 5 and 7, as signed
 * values or as absolute values clamped to a byte. The entry point picks a table row by source,
 * size and output mode. That row's function runs the kernel through Slide, which reduces source
 * rows with Down and joins neighbouring columns with Across.
 */
#include "basic/filter/none/laplacian.h"

#include "basic/filter/arm/slide.h"
#include "basic/filter/back_ends.h"

namespace zolvic {
namespace {

template <int kAperture, bool kScaleAbs>
struct LaplacianNeon : Laplacian<kAperture, kScaleAbs>, WidenedBytes {
  using Dst = typename Laplacian<kAperture, kScaleAbs>::Dst;
  static constexpr int kRows = kAperture == 7 ? 1 : 4;
  static constexpr auto kSmooth = kSmoothing<kAperture>;
  static constexpr auto kCurve = kSecondDifference<kAperture>;

  // Negative second differences are held modulo 2^16, so -4 is kept as 65532.
  struct Columns {
    uint16x8_t smoothed;
    uint16x8_t curved;
  };

  static Columns Down(const uint16x8_t* rows) {
    return {SumDown<kSmooth>(rows), SumDown<kCurve>(rows)};
  }

  // Adds the horizontal second difference of the smoothed columns to the horizontal smoothing of
  // the curved ones. Extract<i> shifts the window: for i = 2 it takes lanes 2 to 7 of left, then 0
  // and 1 of right.
  static void Across(Columns left, Columns right, Dst* out) {
    if constexpr (kAperture == 7) {
      // Add reads the lanes as signed, so each vertical sum must fit int16_t; only the totals have
      // 32 bits.
      WideSums sums;
      Unrolled<kAperture>([&](auto i) {
        sums.Add(Neon<uint16_t>::Extract<i>(left.smoothed, right.smoothed), kCurve[i]);
        sums.Add(Neon<uint16_t>::Extract<i>(left.curved, right.curved), kSmooth[i]);
      });
      Store(out, sums);
    } else {
      Store(out, vreinterpretq_s16_u16(vaddq_u16(SumAcross<kCurve>(left.smoothed, right.smoothed),
                                                 SumAcross<kSmooth>(left.curved, right.curved))));
    }
  }

  static void Store(int16_t* out, int16x8_t sums) { vst1q_s16(out, sums); }
  // The absolute value comes first, since the unsigned narrowing turns negatives into 0: -300
  // becomes 300, then 255.
  static void Store(uint8_t* out, int16x8_t sums) { vst1_u8(out, vqmovun_s16(vqabsq_s16(sums))); }
  static void Store(int32_t* out, WideSums sums) { sums.Store(out); }
  static void Store(uint8_t* out, WideSums sums) {
    // Saturation keeps large sums from wrapping: -70000 becomes -32768, then 32767, then 255.
    Store(out, vcombine_s16(vqmovn_s32(sums.low), vqmovn_s32(sums.high)));
  }
};

template <int kAperture, bool kScaleAbs, typename Kernel = LaplacianNeon<kAperture, kScaleAbs>>
int Derive(const ZolvicMat& src, const ZolvicMat& dst, CallSite site) {
  return LaplacianKernel<Kernel, Slide<Kernel>>(src, dst, site);
}

#define LAPLACIAN(name, aperture, scale_abs)            \
  int name(const ZolvicMat* src, ZolvicMat* dst) {      \
    return Derive<aperture, scale_abs>(*src, *dst, {}); \
  }
LAPLACIAN(Laplacian1x1NeonU8C1ScaleAbs, 1, ScaleAbs)
LAPLACIAN(Laplacian3x3NeonU8C1ScaleAbs, 3, ScaleAbs)
LAPLACIAN(Laplacian5x5NeonU8C1ScaleAbs, 5, ScaleAbs)
LAPLACIAN(Laplacian7x7NeonU8C1ScaleAbs, 7, ScaleAbs)
LAPLACIAN(Laplacian1x1NeonU8C1, 1, Plain)
LAPLACIAN(Laplacian3x3NeonU8C1, 3, Plain)
LAPLACIAN(Laplacian5x5NeonU8C1, 5, Plain)
LAPLACIAN(Laplacian7x7NeonU8C1, 7, Plain)
#undef LAPLACIAN

constexpr FilterPointerRow<> kScaleAbsRows[] = {
    {FilterKeys<uint8_t>(1), Laplacian1x1NeonU8C1ScaleAbs, "Laplacian1x1 scale&abs neon impl"},
    {FilterKeys<uint8_t>(3), Laplacian3x3NeonU8C1ScaleAbs, "Laplacian3x3 scale&abs neon impl"},
    {FilterKeys<uint8_t>(5), Laplacian5x5NeonU8C1ScaleAbs, "Laplacian5x5 scale&abs neon impl"},
    {FilterKeys<uint8_t>(7), Laplacian7x7NeonU8C1ScaleAbs, "Laplacian7x7 scale&abs neon impl"},
};

// Needs as many rows as kScaleAbsRows: with unequal lengths the conditional that picks a table
// would yield a bare pointer.
constexpr FilterPointerRow<> kSignedRows[] = {
    {FilterKeys<uint8_t>(1), Laplacian1x1NeonU8C1, "Laplacian1x1 neon impl"},
    {FilterKeys<uint8_t>(3), Laplacian3x3NeonU8C1, "Laplacian3x3 neon impl"},
    {FilterKeys<uint8_t>(5), Laplacian5x5NeonU8C1, "Laplacian5x5 neon impl"},
    {FilterKeys<uint8_t>(7), Laplacian7x7NeonU8C1, "Laplacian7x7 neon impl"},
};

}  // namespace

int ZolvicLaplacianNeon(const ZolvicMat* src, ZolvicMat* dst, int ksize, uint8_t scale_abs,
                        ZolvicBorderType border, ZolvicBorderValue value) {
  if (!src || !dst) return FailNull();
  FilterCall call{kDerivativeRules, *src, *dst, TableRadius(ksize, 1, 7), border, value};
  call.texts = kPlainCopyTexts;
  return RunFilter(call, FindRow(scale_abs ? kScaleAbsRows : kSignedRows, FilterKeys(*src, ksize)));
}

}  // namespace zolvic
