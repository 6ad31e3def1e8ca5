#include "basic/filter/none/box.h"

#include "basic/filter/arm/slide.h"
#include "basic/filter/back_ends.h"
#include "basic/filter/front.h"

namespace zolvic {
namespace {

template <int kSize>
struct BoxNeon : Box<uint8_t, kSize>, WidenedBytes {
  static constexpr int kRows = 4;
  static constexpr BoxScale kScale = BoxScaleOf(kSize);

  static uint16x8_t Down(const uint16x8_t* rows) { return SumDown<kOnes<kSize>>(rows); }

  // The high half of a doubled product, which truncates as the scalar shift does.
  static void Across(uint16x8_t left, uint16x8_t right, uint8_t* out) {
    const int16x8_t sum = vreinterpretq_s16_u16(SumAcross<kOnes<kSize>>(left, right));
    const int16x8_t factor = vdupq_n_s16(kScale.multiplier << (15 - kScale.shift));
    vst1_u8(out, vqmovun_s16(vqdmulhq_s16(sum, factor)));
  }
};

template <int kSize>
struct BoxF32Neon : BoxF32<kSize> {
  static constexpr int kLanes = 4;
  static constexpr int kChannels = 3;

  // This back end's ninth has four digits.
  BoxF32Neon() : BoxF32<kSize>{kSize == 3 ? 0.1111F : 0.04F} {}

  // Four pixels of kRows output rows from x on, rows first and then columns, as At sums them.
  // Each column's pixels are loaded where they begin, so no load passes the end of a row.
  template <int kRows>
  void Step(PlaneView<const float> src, PlaneView<float> dst, int x) const {
    constexpr int kLoads = kRows + kSize - 1;
    float32x4x3_t down[kRows][kSize];
    for (int i = 0; i < kSize; ++i) {
      float32x4x3_t samples[kLoads];
      for (int j = 0; j < kLoads; ++j) samples[j] = vld3q_f32(src.row(j) + (x + i) * kChannels);
      for (int j = 0; j < kRows; ++j) {
        down[j][i] = samples[j];
        for (int dy = 1; dy < kSize; ++dy) {
          for (int c = 0; c < kChannels; ++c) {
            down[j][i].val[c] = vaddq_f32(down[j][i].val[c], samples[j + dy].val[c]);
          }
        }
      }
    }
    for (int j = 0; j < kRows; ++j) {
      float32x4x3_t means;
      for (int c = 0; c < kChannels; ++c) {
        float32x4_t sum = down[j][0].val[c];
        for (int i = 1; i < kSize; ++i) sum = vaddq_f32(sum, down[j][i].val[c]);
        means.val[c] = vmulq_n_f32(sum, this->weight);
      }
      vst3q_f32(dst.row(j) + x * kChannels, means);
    }
  }

  // Whole steps over the first 4 * floor((w - 1) / 4) pixels of a row wider than 4, the rest
  // one pixel at a time.
  template <int kRows>
  void Rows(PlaneView<const float> src, PlaneView<float> dst) const {
    const int body = dst.width > kLanes ? (dst.width - 1) / kLanes * kLanes : 0;
    for (int x = 0; x < body; x += kLanes) Step<kRows>(src, dst, x);
    ApplyStencil(src.window(body, 0, src.width - body, kRows + kSize - 1),
                 dst.window(body, 0, dst.width - body, kRows), BoxF32<kSize>{this->weight});
  }
};

// Blocks of four rows, then one at a time.
template <int kSize>
void MeanF32(PlaneView<const float> src, PlaneView<float> dst) {
  const BoxF32Neon<kSize> kernel;
  int y = 0;
  for (; y + 4 <= dst.height; y += 4) {
    kernel.template Rows<4>(src.rows(y, src.height), dst.rows(y, y + 4));
  }
  for (; y < dst.height; ++y) kernel.template Rows<1>(src.rows(y, src.height), dst.rows(y, y + 1));
}

template <typename Kernel>
void Mean(SrcPlane<Kernel> src, DstPlane<Kernel> dst) {
  Slide(src, dst, Kernel());
}

// Without a border type the back end hands over a source without pixels, which is not read.
#define BOX_NEON(name, mean)                       \
  int name(const ZolvicMat* src, ZolvicMat* dst) { \
    if (!src->data) return ZOLVIC_ERR_NULL_PTR;    \
    return kOnMats<mean>(*src, *dst);              \
  }
BOX_NEON(BoxFilter3x3NeonU8C1, Mean<BoxNeon<3>>)
BOX_NEON(BoxFilter5x5NeonU8C1, Mean<BoxNeon<5>>)
BOX_NEON(BoxFilter7x7NeonU8C1, Mean<BoxNeon<7>>)
BOX_NEON(BoxFilter3x3NeonF32C3, MeanF32<3>)
BOX_NEON(BoxFilter5x5NeonF32C3, MeanF32<5>)
#undef BOX_NEON

constexpr FilterPointerRow<> kRows[] = {
    {FilterKeys<uint8_t>(3), BoxFilter3x3NeonU8C1, "BoxFilter3x3 neon impl"},
    {FilterKeys<uint8_t>(5), BoxFilter5x5NeonU8C1, "BoxFilter5x5 neon impl"},
    {FilterKeys<uint8_t>(7), BoxFilter7x7NeonU8C1, "BoxFilter7x7 neon impl"},
    {FilterKeys<float>(3), BoxFilter3x3NeonF32C3, "BoxFilter3x3 neon impl"},
    {FilterKeys<float>(5), BoxFilter5x5NeonF32C3, "BoxFilter5x5 neon impl"},
};

}  // namespace

int ZolvicBoxFilterNeon(const ZolvicMat* src, ZolvicMat* dst, int ksize, ZolvicBorderType border,
                        ZolvicBorderValue value) {
  if (!src || !dst) return FailNull();
  FilterCall call{kBoxRules, *src, *dst, TableRadius(ksize, 3, 7), border, value};
  call.texts.border_fail_code = ZOLVIC_ERR_NO_MEM;
  return RunFilter(call, FindRow(kRows, FilterKeys(*src, ksize)));
}

}  // namespace zolvic
