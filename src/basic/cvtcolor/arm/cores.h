// Each core converts whole blocks of 16 columns, and leaves the columns after them to scalar code.
#pragma once

#include "basic/cvtcolor/arm/arithmetic.h"
#include "basic/cvtcolor/none/cores.h"

namespace zolvic::cvt {

// Converts between YUV 4:2:0, RGB, gray and 16-bit sample planes with NEON, in static functions
// that keep no state. A colour conversion loads a block through LoadChroma or LoadPixels, applies
// VectorToRgb or VectorToYuv, and stores through StorePixels or StoreChroma. The block loops yield
// the column they reached, and From cuts the views there so that the scalar code resumes exactly
// at that point. SpreadPairs and PickPairs instead finish a row with an overlapping block, and
// hand the whole job to PortableCores when a row is too narrow for one.
class NeonCores {
 public:
  static constexpr bool kIsNeon = true;

  // Walks chroma rows, since each serves two luma rows: with i = 3, luma rows 6 and 7 both use
  // chroma row 3.
  template <Chroma kChroma, Pixel kPixel, Range kRange>
  static void YuvToRgb(FrameIn src, Out dst) {
    using Form = VectorToRgb<kRange>;
    const int done = ForEachBlock(dst.width, dst.height / 2, [=](int x, int i) {
      // Computed once for both rows. The terms already hold each of the 8 chroma values twice, for
      // two neighbouring columns.
      const RgbTerms chroma = Form::ChromaTerms(LoadChroma<kChroma>(src, x, i));
      for (int y = 2 * i; y < 2 * i + 2; ++y) {
        const uint8x16_t luma = vld1q_u8(src.y.row(y) + x);
        StorePixels<kPixel>(Form::Color(luma, chroma), luma, dst.row(y) + Channels(kPixel) * x);
      }
    });
    // The leftover columns need weights of the same range as the blocks. In full range kBgrGray
    // has its own table; in video range every pixel format takes kVideoToRgb20.
    constexpr const ToRgbWeights& kFullWeights = kPixel == kBgrGray ? kFullToRgb11 : kFullToRgb20;
    constexpr const ToRgbWeights& kWeights = kRange == kFull ? kFullWeights : kVideoToRgb20;
    YuvToRgbScalar<ChromaStep(kChroma), kPixel, kWeights, GrayOfBytes>(From(done, src),
                                                                       From(done, dst));
  }

  // Chroma comes from the upper left pixel of each 2x2 square, with no averaging: only the upper
  // row is passed to Chroma, which reads its even pixels. The lower row contributes luma alone.
  template <Pixel kPixel, Chroma kChroma, Range kRange>
  static void RgbToYuv(In src, FrameOut dst) {
    using Form = VectorToYuv<kRange>;
    const int done = ForEachBlock(src.width, src.height / 2, [=](int x, int i) {
      const RgbVectors upper = LoadPixels<kPixel>(src.row(2 * i) + 3 * x);
      const RgbVectors lower = LoadPixels<kPixel>(src.row(2 * i + 1) + 3 * x);
      vst1q_u8(dst.y.row(2 * i) + x, Form::Luma(upper));
      vst1q_u8(dst.y.row(2 * i + 1) + x, Form::Luma(lower));
      StoreChroma<kChroma>(Form::Chroma(upper), dst, x, i);
    });
    RgbToYuvScalar<kPixel, ChromaStep(kChroma)>(From(done, src), From(done, dst), Form::kW);
  }

  // 32 pixels a step, then one step of 16 where that many are left, then pixel by pixel.
  static void BgrToGray(In src, Out dst) {
    const auto gray = [=](int x, int y) {
      vst1q_u8(dst.row(y) + x, VectorToYuv<kFull>::Luma(LoadPixels<kBgr>(src.row(y) + 3 * x)));
    };
    // At width 50, doubles is 32 and done is 48: one double step, one single step at column 32,
    // and columns 48 and 49 for LumaScalar.
    const int doubles = src.width / 32 * 32, done = src.width / 16 * 16;
    for (int y = 0; y < src.height; ++y) {
      for (int x = 0; x < doubles; x += 32) {
        gray(x, y);
        gray(x + 16, y);
      }
      if (doubles < done) gray(doubles, y);
    }
    LumaScalar<kBgr>(From(done, src), From(done, dst), kToYuv8[kFull]);
  }

  static void GrayToBgr(In src, Out dst) {
    const int done = ForEachBlock(src.width, src.height, [=](int x, int y) {
      const uint8x16_t gray = vld1q_u8(src.row(y) + x);
      // The second argument only fills the parameter; a three-channel store does not use it.
      StorePixels<kBgr>({gray, gray, gray}, gray, dst.row(y) + 3 * x);
    });
    PortableCores::GrayToBgr(From(done, src), From(done, dst));
  }

  // Undoes the interleaving and doubles each sample both ways: row y / 2 of the pairs feeds two
  // output rows, and the bytes 1 2 3 4 become 1 1 3 3 in `first` and 2 2 4 4 in `second`.
  static void SpreadPairs(In pairs, Out first, Out second) {
    const bool done = ForEachEndingBlock(first.width, first.height, [=](int x, int y) {
      const uint8x16_t both = vld1q_u8(pairs.row(y / 2) + x);
      vst1q_u8(first.row(y) + x, vtrn1q_u8(both, both));
      vst1q_u8(second.row(y) + x, vtrn2q_u8(both, both));
    });
    if (!done) PortableCores::SpreadPairs(pairs, first, second);
  }

  // Keeps the lower right sample of each 2x2 square: the odd rows are loaded, and vtrn2q takes
  // their odd bytes, alternating `first` and `second`.
  static void PickPairs(In first, In second, Out pairs) {
    const bool done = ForEachEndingBlock(pairs.width, pairs.height, [=](int x, int y) {
      vst1q_u8(pairs.row(y) + x,
               vtrn2q_u8(vld1q_u8(first.row(2 * y + 1) + x), vld1q_u8(second.row(2 * y + 1) + x)));
    });
    if (!done) PortableCores::PickPairs(first, second, pairs);
  }

  // Rows of at least 16 samples in blocks of 8 that end 8 columns before the width rounded down to
  // a multiple of 8, and the columns after them sample by sample.
  static void HighBytes(In16 src, Out dst) {
    // At width 30 this is 16, so the scalar code takes columns 16 to 29.
    const int done = dst.width < 16 ? 0 : dst.width / 8 * 8 - 8;
    for (int y = 0; y < dst.height; ++y) {
      for (int x = 0; x < done; x += 8) {
        vst1_u8(dst.row(y) + x, vshrn_n_u16(vld1q_u16(src.row(y) + x), 8));
      }
    }
    PortableCores::HighBytes(From(done, src), From(done, dst));
  }

  // Blocks of 8 samples, then sample by sample.
  static void AlignHigh(In16 src, Out16 dst) {
    const int done = dst.width / 8 * 8;
    for (int y = 0; y < dst.height; ++y) {
      for (int x = 0; x < done; x += 8) vst1q_u16(dst.row(y) + x, LoadAlignedHigh(src.row(y) + x));
    }
    PortableCores::AlignHigh(From(done, src), From(done, dst));
  }

  static void PairAndAlignHigh(In16 u, In16 v, Out16 pairs) {
    // Here x counts samples of the interleaved row, so each source plane is read at x / 2, 8
    // samples a block. At width 40 the blocks cover 32, and the planes resume at column 16.
    const int done = ForEachBlock(pairs.width, pairs.height, [=](int x, int y) {
      const uint16x8x2_t both = {
          {LoadAlignedHigh(u.row(y) + x / 2), LoadAlignedHigh(v.row(y) + x / 2)}};
      vst2q_u16(pairs.row(y) + x, both);
    });
    PortableCores::PairAndAlignHigh(From(done / 2, u), From(done / 2, v), From(done, pairs));
  }

 private:
  // Returns the number of columns that the blocks cover.
  template <typename Block>
  [[gnu::flatten]] static int ForEachBlock(int width, int rows, Block block) {
    // Rounds down, so a width below 16 gives 0 and the scalar code gets the whole row.
    const int covered = width / 16 * 16;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < covered; x += 16) block(x, y);
    }
    return covered;
  }

  // The same over an even width of at least 16, whose last block, where the others leave columns,
  // ends at the last column and does again some that they did. Returns false for narrower rows,
  // which it leaves alone.
  template <typename Block>
  static bool ForEachEndingBlock(int width, int rows, Block block) {
    if (width < 16) return false;
    if (ForEachBlock(width, rows, block) == width) return true;
    // At width 40 the blocks cover 0 to 31 and this one covers 24 to 39. An even width keeps its
    // start even, so it never splits a pair. Columns written twice must get the same values, so
    // `block` may depend only on its inputs.
    for (int y = 0; y < rows; ++y) block(width - 16, y);
    return true;
  }

  // The view from `column` to the right edge, over all rows. A fully covered width leaves a view
  // of no columns.
  template <typename T>
  static PlaneView<T> From(int column, PlaneView<T> plane) {
    return plane.window(column, 0, plane.width - column, plane.height);
  }
  template <typename T>
  static Frame420<T> From(int column, Frame420<T> frame) {
    return frame.window(column, 0, frame.y.width - column, frame.y.height);
  }

  // Shifts 8 samples towards the high end of their lanes and fills with zeros; bits pushed past
  // bit 15 are lost.
  static uint16x8_t LoadAlignedHigh(const uint16_t* from) {
    return vshlq_n_u16(vld1q_u16(from), kP010Shift);
  }

  // Of chroma row i, for the pixels from column x.
  template <Chroma kChroma>
  static ChromaVectors LoadChroma(FrameIn src, int x, int i) {
    // Planar chroma is 8 bytes from each plane at x / 2. Interleaved chroma is 16 bytes at x
    // itself, as 8 pairs take as many bytes as 16 luma samples.
    if constexpr (kChroma == kI420) {
      return {vmovl_u8(vld1_u8(src.u.row(i) + x / 2)), vmovl_u8(vld1_u8(src.v.row(i) + x / 2))};
    } else if constexpr (kChroma == kNv12) {
      const uint8x16_t pairs = vld1q_u8(src.u.row(i) + x);
      return {EvenBytes(pairs), OddBytes(pairs)};
    } else {
      // The pairs start with v here, so the row is addressed through the v plane and the even
      // bytes are v.
      const uint8x16_t pairs = vld1q_u8(src.v.row(i) + x);
      return {OddBytes(pairs), EvenBytes(pairs)};
    }
  }

  // From the lanes' high bytes.
  template <Chroma kChroma>
  static void StoreChroma(ChromaVectors chroma, FrameOut dst, int x, int i) {
    if constexpr (kChroma == kI420) {
      vst1_u8(dst.u.row(i) + x / 2, vshrn_n_u16(chroma.u, 8));
      vst1_u8(dst.v.row(i) + x / 2, vshrn_n_u16(chroma.v, 8));
    } else {
      const uint8x16_t u = vreinterpretq_u8_u16(chroma.u), v = vreinterpretq_u8_u16(chroma.v);
      // vtrn2q takes the odd bytes, which are the lanes' high ones, so it narrows and interleaves
      // in one step: lanes u = 0x80FF and v = 0x7F10 store the bytes 80 7F.
      if (kChroma == kNv12) vst1q_u8(dst.u.row(i) + x, vtrn2q_u8(u, v));
      if (kChroma == kNv21) vst1q_u8(dst.v.row(i) + x, vtrn2q_u8(v, u));
    }
  }

  template <Pixel kPixel>
  static RgbVectors LoadPixels(const uint8_t* from) {
    const uint8x16x3_t pixels = vld3q_u8(from);
    return {pixels.val[RedIndex(kPixel)], pixels.val[1], pixels.val[BlueIndex(kPixel)]};
  }

  // `luma` matters only for kBgrLuma, and the four-channel layouts are always written in blue,
  // green, red order.
  template <Pixel kPixel>
  static void StorePixels(RgbVectors color, uint8x16_t luma, uint8_t* to) {
    if constexpr (Channels(kPixel) == 3) {
      const uint8x16x3_t rgb = {{color.r, color.g, color.b}}, bgr = {{color.b, color.g, color.r}};
      vst3q_u8(to, kPixel == kRgb ? rgb : bgr);
    } else {
      // Outside kBgrLuma the fourth byte is gray worked out again from the finished colour, with
      // full-range weights even when the source was video range.
      const uint8x16_t fourth = kPixel == kBgrLuma ? luma : VectorToYuv<kFull>::Luma(color);
      const uint8x16x4_t pixels = {{color.b, color.g, color.r, fourth}};
      vst4q_u8(to, pixels);
    }
  }
};

}  // namespace zolvic::cvt
