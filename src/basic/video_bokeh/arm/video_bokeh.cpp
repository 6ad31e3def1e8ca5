/*
 * Runs the per-pixel operators on U8 planes, sixteen pixels a step, with the scalar arithmetic of
 * pixels.h for the pixels left over in a row. Each entry checks its operands, builds the
 * reciprocal table if it divides, and hands the matrices to kOnMats with one of the plane
 * functions above it. A plane function pairs a vector step with a scalar step for the same
 * formula, so the place where a row changes from one to the other does not show in the output. As
 * an output may be an input, a step loads what it needs before it stores.
 */
#include "basic/video_bokeh/video_bokeh.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "basic/mat/core/kernel_table.h"
#include "basic/utils/neon.h"
#include "basic/video_bokeh/arm/blend.h"
#include "basic/video_bokeh/none/pixels.h"

namespace zolvic {
namespace {

using In = PlaneView<const uint8_t>;
using Out = PlaneView<uint8_t>;

// The byte lanes of one 128-bit register. Load reads this many pixels, so a vector step at x needs
// x + kStep <= width.
constexpr int kStep = 16;

// DividePixel of 8 pixels. The table is too large for the look-up instructions.
uint8x8_t DivideVector(const uint8_t* num, const uint8_t* den, const ReciprocalTable& reciprocals) {
  uint16_t looked_up[8];
  for (int i = 0; i < 8; ++i) looked_up[i] = reciprocals[den[i]];
  const uint16x8_t reciprocal = vld1q_u16(looked_up);
  // With the reciprocal split into bytes, both products fit 16 bits.
  const uint16x8_t wide = vmovl_u8(vld1_u8(num));
  // num * R is split into num * (R >> 8) and num * (R & 255). For num 100 and den 200, R is 326 =
  // 256 + 70: whole is 100, fraction is 128 + 7000 = 7128, and 100 + (7128 >> 8) = 127, as in
  // DividePixel.
  const uint16x8_t whole = vmulq_u16(wide, vshrq_n_u16(reciprocal, 8));
  const uint16x8_t fraction =
      vmlaq_u16(vdupq_n_u16(128), wide, vandq_u16(reciprocal, vdupq_n_u16(255)));
  // The narrowing clamps: 200 over 100 has R = 653, which makes 400 + 110 = 510, stored as 255.
  // For den 0 only the rounding 128 is left, and the shift drops it, so the result is 0.
  return vqmovn_u16(vsraq_n_u16(whole, fraction, 8));
}

// Calls vector(x, y) for each whole step of a row and scalar(x, y) for the pixels left over. Steps
// never overlap, as an output may be an input.
template <typename VectorStep, typename ScalarStep>
void ForEachPixel(ZolvicSize size, VectorStep vector, ScalarStep scalar) {
  for (int y = 0; y < size.h; ++y) {
    ForEachStep<kStep>(
        size.w, [=](int x) { vector(x, y); }, [=](int x) { scalar(x, y); });
  }
}

uint8x16_t Load(In plane, int x, int y) { return vld1q_u8(plane.row(y) + x); }

#if defined(__AVX2__)
// FuseWide of 32 pixels from x on, in 32-byte registers on x86: the same sums in 16-bit lanes.
void FuseWide32(In a, In b, In mask, Out dst, int x, int y) {
  const auto fused = [&](int from) {
    const auto wide = [&](In plane) {
      return _mm256_cvtepu8_epi16(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane.row(y) + from)));
    };
    const __m256i weight = wide(mask);
    const __m256i rest = _mm256_sub_epi16(_mm256_set1_epi16(255), weight);
    // The two weights add up to 255, so the sum is at most 65025 and the unsigned lanes do not
    // wrap, not even at 65025 + 254 + 128 below. With a 200, b 100 and weight 64 it is 12800 +
    // 19100 = 31900, and (31900 + 124 + 128) >> 8 = 125.
    const __m256i sum =
        _mm256_add_epi16(_mm256_mullo_epi16(wide(a), weight), _mm256_mullo_epi16(wide(b), rest));
    // NarrowBy255's high bytes.
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(sum, _mm256_srli_epi16(sum, 8)), _mm256_set1_epi16(128)),
        8);
  };
  // Both halves are read before the store, since dst may be one of the inputs.
  const __m256i low = fused(x), high = fused(x + 16);
  // The pack works within each 128-bit lane and leaves the quarters as low, high, low, high. 0xD8
  // takes quarters 0, 2, 1, 3, which restores the order of the row.
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst.row(y) + x),
                      _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8));
}
#endif

void Fuse(In a, In b, In mask, Out dst) {
  const auto vector = [=](int x, int y) {
#if defined(__aarch64__)
    // On arm64 the bytes are multiplied into words as they are.
    vst1q_u8(dst.row(y) + x, FuseVector(Load(a, x, y), Load(b, x, y), Load(mask, x, y)));
#else
    const auto wide = [=](In plane) { return LoadWide(plane.row(y) + x); };
    vst1q_u8(dst.row(y) + x, FuseWide(wide(a), wide(b), wide(mask)));
#endif
  };
  const auto scalar = [=](int x, int y) {
    dst.row(y)[x] = FusePixel(a.row(y)[x], b.row(y)[x], mask.row(y)[x]);
  };
#if defined(__AVX2__)
  // On x86, 32 pixels a step where the translated NEON takes 16, then its steps and the scalar
  // pixels for the rest of the row.
  for (int y = 0; y < dst.height; ++y) {
    // A width of 55 goes as 32 + 16 + 7: a wide step at 0, a step of sixteen at 32, then pixels 48
    // to 54 one by one. A step runs only where it fits whole, so no access passes the row's width.
    int x = 0;
    for (; x + 2 * kStep <= dst.width; x += 2 * kStep) FuseWide32(a, b, mask, dst, x, y);
    for (; x + kStep <= dst.width; x += kStep) vector(x, y);
    for (; x < dst.width; ++x) scalar(x, y);
  }
#else
  ForEachPixel(dst.size(), vector, scalar);
#endif
}

void InvertMask(In mask, In src, Out inv, Out out) {
  ForEachPixel(
      out.size(),
      [=](int x, int y) {
        // Mask and source are both in registers before the first store, because inv may be the
        // plane that src is read from.
        const uint8x16_t inverse = vmvnq_u8(Load(mask, x, y));
        const uint8x16_t pixels = Load(src, x, y);
        vst1q_u8(inv.row(y) + x, inverse);
        vst1q_u8(out.row(y) + x, NarrowBy255(vmull_u8(vget_low_u8(inverse), vget_low_u8(pixels)),
                                             vmull_high_u8(inverse, pixels)));
      },
      [=](int x, int y) {
        const uint8_t inverse = 255 - mask.row(y)[x];
        // Read before inv is written, for the same reason as in the vector step.
        const uint8_t pixel = src.row(y)[x];
        inv.row(y)[x] = inverse;
        out.row(y)[x] = DivideBy255(inverse * pixel);
      });
}

void DivideAndFuse(In num, In den, In img, In mask, Out dst, const ReciprocalTable* table) {
  const ReciprocalTable& reciprocals = *table;
  ForEachPixel(
      dst.size(),
      [=](int x, int y) {
        // DivideVector takes eight pixels, so two calls fill one register. The quotient is the
        // second input of the blend and shows where the mask is low.
        const uint8x16_t quotient =
            vcombine_u8(DivideVector(num.row(y) + x, den.row(y) + x, reciprocals),
                        DivideVector(num.row(y) + x + 8, den.row(y) + x + 8, reciprocals));
        vst1q_u8(dst.row(y) + x, FuseVector(Load(img, x, y), quotient, Load(mask, x, y)));
      },
      [=](int x, int y) {
        const uint8_t quotient = DividePixel(num.row(y)[x], den.row(y)[x], reciprocals);
        dst.row(y)[x] = FusePixel(img.row(y)[x], quotient, mask.row(y)[x]);
      });
}

void Gamma(In src, Out dst, float gamma) {
  // The power is taken once for each of the 256 byte values, and a pixel costs only a look-up. The
  // steps capture by reference, so the copies that ForEachPixel makes of them for each row do not
  // copy the table.
  const auto table = GammaTable(gamma);
  const ByteLookUp look_up(table.data());
  ForEachPixel(
      dst.size(), [&](int x, int y) { vst1q_u8(dst.row(y) + x, look_up(Load(src, x, y))); },
      [&](int x, int y) { dst.row(y)[x] = table[src.row(y)[x]]; });
}

}  // namespace

int BokehImgFusionNeon(const ZolvicMat* a, const ZolvicMat* b, const ZolvicMat* mask,
                       ZolvicMat* dst) {
  // One channel is required because the vector steps pair byte x of the images with byte x of the
  // mask.
  ZOLVIC_TRY(CheckBokehImgFusion(a, b, mask, dst, /*neon=*/true));
  return kOnMats<Fuse>(*a, *b, *mask, *dst);
}

int BokehMaskBinarNeon(const ZolvicMat* mask, const ZolvicMat* src, ZolvicMat* inv,
                       ZolvicMat* out) {
  ZOLVIC_TRY(CheckBokehMaskBinar(mask, src, inv, out));
  return kOnMats<InvertMask>(*mask, *src, *inv, *out);
}

int BokehDivideAndImgFusionNeon(const ZolvicMat* num, const ZolvicMat* den, const ZolvicMat* img,
                                const ZolvicMat* mask, ZolvicMat* dst) {
  ZOLVIC_TRY(CheckBokehDivideAndImgFusion(num, den, img, mask, dst));
  // Built after the check, so that refused operands do not pay for it. It has to stay alive until
  // kOnMats returns, as DivideAndFuse gets only a pointer to it.
  const ReciprocalTable reciprocals = Reciprocals();
  return kOnMats<DivideAndFuse>(*num, *den, *img, *mask, *dst, &reciprocals);
}

int GammaTransformU8ToU8Neon(const ZolvicMat* src, ZolvicMat* dst, float gamma) {
  ZOLVIC_TRY(CheckGammaTransform(src, dst));
  return kOnMats<Gamma>(*src, *dst, gamma);
}

}  // namespace zolvic
