// Each output row is a vertical pass into a row of wider sums, then a horizontal pass over it.
#include "basic/pyramids/step_back_ends.h"
#include "basic/utils/memory.h"
#include "basic/utils/neon.h"

namespace zolvic {
namespace {

// The taps sum to 16, so the two passes together scale by 256, which the shift by 8 takes back.
// The largest sum, 255 * 256 = 65280, still fits the 16-bit Sum.
struct Binomial5U8 {
  using Pixel = uint8_t;
  using Sum = uint16_t;
  static constexpr int kTaps[] = {1, 4, 6, 4, 1};
  static constexpr int kShift = 8;

  static uint16x8_t Widen(const uint8_t* from) { return vmovl_u8(vld1_u8(from)); }
  static void Narrow(uint8_t* to, uint16x8_t sums) { vst1_u8(to, vqrshrn_n_u16(sums, kShift)); }
  template <typename Tap>
  static uint16x8_t Weigh(Tap tap) {
    const uint16x8_t outer = vaddq_u16(tap(0), tap(4));
    return vmlaq_n_u16(vmlaq_n_u16(outer, vaddq_u16(tap(1), tap(3)), 4), tap(2), 6);
  }
};

// Taps of sum 4 scale by 16 over the two passes, hence the shift by 4. The largest sum, 65535 * 16
// = 1048560, needs the 32-bit Sum.
struct Binomial3U16 {
  using Pixel = uint16_t;
  using Sum = uint32_t;
  static constexpr int kTaps[] = {1, 2, 1};
  static constexpr int kShift = 4;

  static uint32x4_t Widen(const uint16_t* from) { return vmovl_u16(vld1_u16(from)); }
  static void Narrow(uint16_t* to, uint32x4_t sums) { vst1_u16(to, vqrshrn_n_u32(sums, kShift)); }
  template <typename Tap>
  static uint32x4_t Weigh(Tap tap) {
    return vaddq_u32(vaddq_u32(tap(0), tap(2)), vshlq_n_u32(tap(1), 1));
  }
};

// The one-value counterpart of Weigh. Both have to apply the same taps, or results would differ
// between vector steps and single columns.
template <typename Kernel, typename Tap>
int WeighOne(Tap tap) {
  int sum = 0;
  for (int k = 0; k < static_cast<int>(std::size(Kernel::kTaps)); ++k) {
    sum += Kernel::kTaps[k] * static_cast<int>(tap(k));
  }
  return sum;
}

// Reports under the kernel's name, which `site` gives.
template <typename Kernel, typename Pixel = typename Kernel::Pixel>
int Down(PlaneView<const Pixel> bordered, PlaneView<Pixel> dst, CallSite site) {
  using Sum = typename Kernel::Sum;
  using N = Neon<Sum>;
  constexpr int kSize = static_cast<int>(std::size(Kernel::kTaps));
  // As wide as the bordered copy, of the memory manager's default kind.
  const Block<Sum[]> buffer(
      static_cast<Sum*>(ZolvicAllocate(sizeof(Sum) * static_cast<size_t>(bordered.width))));
  if (!buffer) return Fail(ZOLVIC_ERR_NO_MEM, "ZolvicAllocate fail...\n", site);
  Sum* const sums = buffer.get();

  for (int y = 0; y < dst.height; ++y) {
    // Tap k of output row y reads bordered row 2y + k, so the copy needs at least 2 * dst.height +
    // kSize - 2 rows.
    const auto in = [&](int k) { return bordered.row(2 * y + k); };
    ForEachStep<N::kLanes>(
        bordered.width,
        [&](int x) {
          N::Store(sums + x, Kernel::Weigh([&](int k) { return Kernel::Widen(in(k) + x); }));
        },
        [&](int x) { sums[x] = WeighOne<Kernel>([&](int k) { return in(k)[x]; }); });

    // The last tap's second load ends one past the columns it uses, so a step runs only where
    // that load stays in the buffer; the outputs after the last such step are made one by one.
    Pixel* const out = dst.row(y);
    // With five taps and a bordered width of 20 the second term is 8: the step at x = 0 loads sums
    // 4 to 19 for its last tap, just inside the buffer. At width 19 it is 7, and no step of eight
    // runs.
    const int stepped = std::min(dst.width, (bordered.width - kSize + 1) / 2);
    int x = 0;
    for (; x + N::kLanes <= stepped; x += N::kLanes) {
      const auto tap = [&](int k) {
        // Taps 0 and 1 load the same stretch, as do 2 and 3, and take its even or odd lanes: at x
        // = 0, tap 3 loads from sum 2 and keeps sums 3, 5, 7 and so on.
        const Sum* pairs = sums + 2 * x + (k & ~1);
        const auto low = N::Load(pairs), high = N::Load(pairs + N::kLanes);
        return k % 2 == 0 ? N::Even(low, high) : N::Odd(low, high);
      };
      Kernel::Narrow(out + x, Kernel::Weigh(tap));
    }
    for (; x < dst.width; ++x) {
      const int sum = WeighOne<Kernel>([&](int k) { return sums[2 * x + k]; });
      // Adding half the divisor rounds as the vector narrowing does. With five taps the largest
      // sum gives (65280 + 128) >> 8 = 255, so no clamp is needed.
      out[x] = (sum + (1 << (Kernel::kShift - 1))) >> Kernel::kShift;
    }
  }
  return ZOLVIC_OK;
}

int PyramidDownKernal5NeonU8C1(const ZolvicMat* input, ZolvicMat* dst) {
  return Down<Binomial5U8>(PlaneOf<const uint8_t>(*input), PlaneOf<uint8_t>(*dst),
                           {__LINE__, "PyramidDownKernal5NeonU8C1"});
}

int PyramidDownKernal3NeonU16C1(const ZolvicMat* input, ZolvicMat* dst) {
  return Down<Binomial3U16>(PlaneOf<const uint16_t>(*input), PlaneOf<uint16_t>(*dst),
                            {__LINE__, "PyramidDownKernal3NeonU16C1"});
}

constexpr PyramidRow kRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 5, 0}, PyramidDownKernal5NeonU8C1, kPyramidDownName},
    {{ZOLVIC_MAT_U16, ZOLVIC_LAYOUT_CH_LAST, 3, 0}, PyramidDownKernal3NeonU16C1, kPyramidDownName},
};

}  // namespace

int ZolvicPyramidDownNeon(const ZolvicMat* src, ZolvicMat* dst, ZolvicBorderType border, int ksize,
                          ZolvicBorderValue value) {
  // The null check comes first because the table key reads the source's type and layout.
  if (!src || !dst) return FailNull();
  return RunPyramidDown(FindRow(kRows, {src->type(), src->layout(), ksize, 0}), *src, *dst, border,
                        ksize, value);
}

}  // namespace zolvic
