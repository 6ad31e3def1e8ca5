#include "basic/filter/none/sobel.h"

#include "basic/filter/arm/slide.h"
#include "basic/filter/back_ends.h"

namespace zolvic {
namespace {

// Where the vector steps of `lanes` outputs end. The plain first differences of the y axis take
// the whole steps of the row, from F32 three groups of four at a time; the others the outputs
// below the last multiple of a step that is smaller than the width, leaving 1 to `lanes`.
template <int kAperture, SobelAxis kAxis>
constexpr int SobelBodyEnd(int width, int lanes) {
  if (kAperture == 1 && kAxis == kAxisY) {
    const int group = lanes == 4 ? 12 : lanes;
    return width / group * group;
  }
  return width > lanes ? (width - 1) / lanes * lanes : 0;
}

template <typename Src, typename Dst, int kAperture, SobelAxis kAxis>
struct SobelNeon : Sobel<Src, Dst, kAperture, kAxis>, WidenedBytes {
  using Stencil = Sobel<Src, Dst, kAperture, kAxis>;
  static constexpr int kRows = kAperture == 3 ? 4 : 1;

  explicit SobelNeon(float factor) : Stencil{factor} {}

  static int BodyEnd(int width) { return SobelBodyEnd<kAperture, kAxis>(width, kLanes); }

  static uint16x8_t Down(const uint16x8_t* rows) { return SumDown<Stencil::kDown>(rows); }

  void Across(uint16x8_t left, uint16x8_t right, Dst* out) const {
    const int16x8_t sums = vreinterpretq_s16_u16(SumAcross<Stencil::kAcross>(left, right));
    Store(out, vget_low_s16(sums));
    Store(out + 4, vget_high_s16(sums));
  }

  float32x4_t Scaled(int16x4_t sums) const {
    return vmulq_n_f32(vcvtq_f32_s32(vmovl_s16(sums)), this->scale);
  }
  void Store(float* out, int16x4_t sums) const { vst1q_f32(out, Scaled(sums)); }
  void Store(int16_t* out, int16x4_t sums) const {
    vst1_s16(out, vmovn_s32(vcvtnq_s32_f32(Scaled(sums))));
  }
};

// Single precision throughout, down the columns first; the tail sums in the same order.
template <int kAperture, SobelAxis kAxis>
struct SobelNeon<float, float, kAperture, kAxis> {
  using Src = float;
  using Dst = float;
  static constexpr int kSize = 3;
  static constexpr int kLanes = 4;
  static constexpr int kChannels = 1;
  static constexpr int kRows = kAperture == 3 ? 4 : 1;

  explicit SobelNeon(float factor) : scale(factor) {}

  static int BodyEnd(int width) { return SobelBodyEnd<kAperture, kAxis>(width, kLanes); }

  // Three neighbours along `kAlong`, as floats or as vectors of them.
  template <SobelAxis kAlong, typename Value>
  static Value Combine(Value before, Value centre, Value after) {
    if (kAlong == kAxis) return after - before;
    return kAperture == 1 ? centre : (before + after) + (centre + centre);
  }

  float At(PlaneView<const float> src, int x, int y) const {
    const auto column = [&](int i) {
      return Combine<kAxisY>(src.row(y)[i], src.row(y + 1)[i], src.row(y + 2)[i]);
    };
    return Combine<kAxisX>(column(x), column(x + 1), column(x + 2)) * scale;
  }

  static float32x4_t Load(const float* from) { return vld1q_f32(from); }
  static float32x4_t Down(const float32x4_t* rows) {
    return Combine<kAxisY>(rows[0], rows[1], rows[2]);
  }
  void Across(float32x4_t left, float32x4_t right, float* out) const {
    const float32x4_t sums =
        Combine<kAxisX>(left, vextq_f32(left, right, 1), vextq_f32(left, right, 2));
    vst1q_f32(out, vmulq_n_f32(sums, scale));
  }

  float scale;
};

template <typename Kernel>
void Derive(SrcPlane<Kernel> src, DstPlane<Kernel> dst, float scale) {
  Slide(src, dst, Kernel(scale));
}

// Without a source (no border type was given) the size-1 kernels report, the others do not.
template <int kAperture>
int CheckOperands(const ZolvicMat* src, const ZolvicMat* dst, CallSite site = {}) {
  if (src && dst) return ZOLVIC_OK;
  return kAperture == 1 ? Fail(ZOLVIC_ERR_NULL_PTR, "nullptr", site) : ZOLVIC_ERR_NULL_PTR;
}

#define SOBEL(name, Src, Dst, aperture, axis)                                       \
  int name(const ZolvicMat* src, ZolvicMat* dst, float scale) {                     \
    ZOLVIC_TRY(CheckOperands<aperture>(src, dst));                                  \
    return kOnMats<Derive<SobelNeon<Src, Dst, aperture, axis>>>(*src, *dst, scale); \
  }
SOBEL(SobelFilter3X3NeonU8C1S16Gx, uint8_t, int16_t, 3, kAxisX)
SOBEL(SobelFilter1X1NeonU8C1S16Gx, uint8_t, int16_t, 1, kAxisX)
SOBEL(SobelFilter3X3NeonU8C1F32Gx, uint8_t, float, 3, kAxisX)
SOBEL(SobelFilter1X1NeonU8C1F32Gx, uint8_t, float, 1, kAxisX)
SOBEL(SobelFilter3X3NeonF32C1F32Gx, float, float, 3, kAxisX)
SOBEL(SobelFilter1X1NeonF32C1F32Gx, float, float, 1, kAxisX)
SOBEL(SobelFilter3X3NeonU8C1S16Gy, uint8_t, int16_t, 3, kAxisY)
SOBEL(SobelFilter1X1NeonU8C1S16Gy, uint8_t, int16_t, 1, kAxisY)
SOBEL(SobelFilter3X3NeonU8C1F32Gy, uint8_t, float, 3, kAxisY)
SOBEL(SobelFilter1X1NeonU8C1F32Gy, uint8_t, float, 1, kAxisY)
SOBEL(SobelFilter3X3NeonF32C1F32Gy, float, float, 3, kAxisY)
SOBEL(SobelFilter1X1NeonF32C1F32Gy, float, float, 1, kAxisY)
#undef SOBEL

// Four keys: source and destination element type, layout and aperture; the first six rows take
// the x derivative, the last six the y derivative.
using SobelNeonRow = FilterPointerRow<float>;
template <typename Src, typename Dst>
constexpr std::array<int, 4> RowKeys(int ksize) {
  return {kElemTypeOf<Src>, kElemTypeOf<Dst>, ZOLVIC_LAYOUT_CH_LAST, ksize};
}

constexpr SobelNeonRow kRows[] = {
    {RowKeys<uint8_t, int16_t>(3), SobelFilter3X3NeonU8C1S16Gx, "SobelFilter3x3_u8s16GX neon impl"},
    {RowKeys<uint8_t, int16_t>(1), SobelFilter1X1NeonU8C1S16Gx, "SobelFilter1x1_u8s16GX neon impl"},
    {RowKeys<uint8_t, float>(3), SobelFilter3X3NeonU8C1F32Gx, "SobelFilter3x3_u8f32GX neon impl"},
    {RowKeys<uint8_t, float>(1), SobelFilter1X1NeonU8C1F32Gx, "SobelFilter1x1_u8f32GX neon impl"},
    {RowKeys<float, float>(3), SobelFilter3X3NeonF32C1F32Gx, "SobelFilter3x3_f32f32GX neon impl"},
    {RowKeys<float, float>(1), SobelFilter1X1NeonF32C1F32Gx, "SobelFilter1x1_f32f32GX neon impl"},
    {RowKeys<uint8_t, int16_t>(3), SobelFilter3X3NeonU8C1S16Gy, "SobelFilter3x3_u8s16GY neon impl"},
    {RowKeys<uint8_t, int16_t>(1), SobelFilter1X1NeonU8C1S16Gy, "SobelFilter1x1_u8s16GY neon impl"},
    {RowKeys<uint8_t, float>(3), SobelFilter3X3NeonU8C1F32Gy, "SobelFilter3x3_u8f32GY neon impl"},
    {RowKeys<uint8_t, float>(1), SobelFilter1X1NeonU8C1F32Gy, "SobelFilter1x1_u8f32GY neon impl"},
    {RowKeys<float, float>(3), SobelFilter3X3NeonF32C1F32Gy, "SobelFilter3x3_f32f32GY neon impl"},
    {RowKeys<float, float>(1), SobelFilter1X1NeonF32C1F32Gy, "SobelFilter1x1_f32f32GY neon impl"},
};

// Rows 1 to 6 when dx is 1, else rows 7 to 12 when dy is 1, else none.
const SobelNeonRow* FindSobelRow(const ZolvicMat& src, const ZolvicMat& dst, int ksize, int dx,
                                 int dy) {
  return FindSobelRowOfAxis(kRows, src, dst, ksize, dx, dy);
}

}  // namespace

int ZolvicSobelFilterNeon(const ZolvicMat* src, ZolvicMat* dst, int dx, int dy, int ksize,
                          ZolvicBorderType border, float scale, ZolvicBorderValue value) {
  if (!src || !dst) return FailNull();
  FilterCall call{kNeonDerivativeRules, *src, *dst, TableRadius(ksize, 1, 7), border, value};
  call.texts = kPlainCopyTexts;
  return RunFilterOn(call, FindSobelRow(*src, *dst, ksize, dx, dy), dst, scale);
}

}  // namespace zolvic
