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
  static constexpr int kRows = 4;

  // This back end's ninth has four digits.
  BoxF32Neon() : BoxF32<kSize>{kSize == 3 ? 0.1111F : 0.04F} {}

  static float32x4x3_t Load(const float* from) { return vld3q_f32(from); }

  static float32x4x3_t Down(const float32x4x3_t* rows) {
    float32x4x3_t sums = rows[0];
    for (int j = 1; j < kSize; ++j) {
      for (int c = 0; c < kChannels; ++c) sums.val[c] = vaddq_f32(sums.val[c], rows[j].val[c]);
    }
    return sums;
  }

  void Across(float32x4x3_t left, float32x4x3_t right, float* out) const {
    float32x4x3_t means;
    for (int c = 0; c < kChannels; ++c) {
      float32x4_t sum = left.val[c];
      Unrolled<kSize - 1>([&](auto i) {
        sum = vaddq_f32(sum, Neon<float>::Extract<i + 1>(left.val[c], right.val[c]));
      });
      means.val[c] = vmulq_n_f32(sum, this->weight);
    }
    vst3q_f32(out, means);
  }
};

template <typename Kernel>
void Mean(SrcPlane<Kernel> src, DstPlane<Kernel> dst) {
  Slide(src, dst, Kernel());
}

#define BOX_NEON(name, Kernel)                           \
  int name(const ZolvicMat& src, const ZolvicMat& dst) { \
    if (!src.data) return ZOLVIC_ERR_NULL_PTR;           \
    return kOnMats<Mean<Kernel>>(src, dst);              \
  }
BOX_NEON(BoxFilter3x3NeonU8C1, BoxNeon<3>)
BOX_NEON(BoxFilter5x5NeonU8C1, BoxNeon<5>)
BOX_NEON(BoxFilter7x7NeonU8C1, BoxNeon<7>)
BOX_NEON(BoxFilter3x3NeonF32C3, BoxF32Neon<3>)
BOX_NEON(BoxFilter5x5NeonF32C3, BoxF32Neon<5>)
#undef BOX_NEON

constexpr FilterRow<> kRows[] = {
    {FilterKeys<uint8_t>(3), BoxFilter3x3NeonU8C1, "BoxFilter3x3 neon impl"},
    {FilterKeys<uint8_t>(5), BoxFilter5x5NeonU8C1, "BoxFilter5x5 neon impl"},
    {FilterKeys<uint8_t>(7), BoxFilter7x7NeonU8C1, "BoxFilter7x7 neon impl"},
    {FilterKeys<float>(3), BoxFilter3x3NeonF32C3, "BoxFilter3x3 neon impl"},
    {FilterKeys<float>(5), BoxFilter5x5NeonF32C3, "BoxFilter5x5 neon impl"},
};

}  // namespace

int ZolvicBoxFilterNeon(const ZolvicMat& src, const ZolvicMat& dst, int ksize,
                        ZolvicBorderType border, ZolvicBorderValue value) {
  FilterCall call{kBoxRules, src, dst, TableRadius(ksize, 3, 7), border, value};
  call.texts.border_fail_code = ZOLVIC_ERR_NO_MEM;
  return RunFilter(call, FindRow(kRows, FilterKeys(src, ksize)));
}

}  // namespace zolvic
