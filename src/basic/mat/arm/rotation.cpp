#include "basic/mat/none/rotation.h"

#include "basic/mat/arm/transpose.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/mat/rotation.h"

namespace zolvic {
namespace {

using Source = PlaneView<const uint8_t>;
using Destination = PlaneView<uint8_t>;

void TransposeRgb(Source src, Destination dst) {
  TransposeByBlocks<16>(src, dst, [=](int x, int y) {
    uint8x16_t planes[3][16];
    for (int i = 0; i < 16; ++i) {
      const uint8x16x3_t row = vld3q_u8(src.pixel(x, y + i));
      for (int c = 0; c < 3; ++c) planes[c][i] = row.val[c];
    }
    for (auto& plane : planes) TransposeRegisters<uint8_t>(plane);
    for (int i = 0; i < 16; ++i) {
      const uint8x16x3_t row = {{planes[0][i], planes[1][i], planes[2][i]}};
      vst3q_u8(dst.pixel(y, x + i), row);
    }
  });
}

void TransposeRgba(Source src, Destination dst) {
  TransposeByBlocks<4>(src, dst, [=](int x, int y) {
    uint32x4_t rows[4];
    for (int i = 0; i < 4; ++i) rows[i] = vreinterpretq_u32_u8(vld1q_u8(src.pixel(x, y + i)));
    TransposeRegisters<uint32_t>(rows);
    for (int i = 0; i < 4; ++i) vst1q_u8(dst.pixel(y, x + i), vreinterpretq_u8_u32(rows[i]));
  });
}

void Transpose(Source src, Destination dst) {
  if (src.channels == 1) return TransposePlaneNeon(src, dst);
  if (src.channels == 3) return TransposeRgb(src, dst);
  if (src.channels == 4) return TransposeRgba(src, dst);
  TransposePlane(src, dst);
}

uint8x16_t SwapHalves(uint8x16_t v) { return vextq_u8(v, v, 8); }

// Reverses kPixels pixels at a time, the last step of a row overlapping the one before it.
template <int kPixels, typename Reverse>
void MirrorBySteps(Source src, Destination dst, Reverse reverse) {
  if (src.width < kPixels) return MirrorPlane(src, dst);
  const int last = src.width - kPixels;
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < last; x += kPixels) reverse(src.pixel(x, y), dst.pixel(last - x, y));
    reverse(src.pixel(last, y), dst.row(y));
  }
}

void Mirror(Source src, Destination dst) {
  if (src.channels == 1) {
    MirrorBySteps<16>(src, dst, [](const uint8_t* from, uint8_t* to) {
      vst1q_u8(to, SwapHalves(vrev64q_u8(vld1q_u8(from))));
    });
  } else if (src.channels == 3) {
    MirrorBySteps<16>(src, dst, [](const uint8_t* from, uint8_t* to) {
      uint8x16x3_t pixels = vld3q_u8(from);
      for (auto& plane : pixels.val) plane = SwapHalves(vrev64q_u8(plane));
      vst3q_u8(to, pixels);
    });
  } else if (src.channels == 4) {
    MirrorBySteps<4>(src, dst, [](const uint8_t* from, uint8_t* to) {
      const uint32x4_t pairs = vrev64q_u32(vreinterpretq_u32_u8(vld1q_u8(from)));
      vst1q_u8(to, SwapHalves(vreinterpretq_u8_u32(pairs)));
    });
  } else {
    MirrorPlane(src, dst);
  }
}

constexpr ZolvicKernelRow<3, int(const ZolvicMat&, const ZolvicMat&)> kRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 90},
     kOnMats<RotatePlane<90, Transpose, Mirror>>,
     "RotationClock90U8Neon"},
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 180},
     kOnMats<RotatePlane<180, Transpose, Mirror>>,
     "RotationClock180U8Neon"},
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 270},
     kOnMats<RotatePlane<270, Transpose, Mirror>>,
     "RotationClock270U8Neon"},
};

}  // namespace

int RotationNeon(const ZolvicMat& src, const ZolvicMat& dst, int angle) {
  return RunKernel(FindRow(kRows, {src.type(), src.layout(), angle}), "failed to get func", src,
                   dst);
}

}  // namespace zolvic
