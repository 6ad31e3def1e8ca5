/*
 * Supplies the pixel loops of the colour conversions in portable C++, as static members of one
 * type that a kernel template takes as its argument. The members that weigh colours pick a weight
 * table and pass the work to a scalar loop; the others copy, spread or shift samples themselves.
 * No state is kept and no size is checked: the bounds come from one view, and the other views must
 * cover them.
 */
#pragma once

#include "basic/cvtcolor/none/arithmetic.h"

namespace zolvic::cvt {

// P010 keeps its 10 bits at the top of 16.
inline constexpr int kP010Shift = 6;

struct PortableCores {
  static constexpr bool kIsNeon = false;

  template <Chroma kChroma, Pixel kPixel, Range kRange>
  static void YuvToRgb(FrameIn src, Out dst) {
    // The grey weighs unrounded colours, for which 20 fractional bits leave no room.
    constexpr const ToRgbWeights& kWeights = kPixel == kBgrGray
                                                 ? (kRange == kFull ? kFullToRgb11 : kVideoToRgb11)
                                                 : (kRange == kFull ? kFullToRgb20 : kVideoToRgb20);
    YuvToRgbScalar<ChromaStep(kChroma), kPixel, kWeights, GrayOfFractions>(src, dst);
  }

  template <Pixel kPixel, Chroma kChroma, Range kRange>
  static void RgbToYuv(In src, FrameOut dst) {
    RgbToYuvScalar<kPixel, ChromaStep(kChroma)>(src, dst, kToYuv11[kRange]);
  }

  static void BgrToGray(In src, Out dst) { LumaScalar<kBgr>(src, dst, kToYuv11[kFull]); }

  static void GrayToBgr(In src, Out dst) {
    for (int y = 0; y < src.height; ++y) {
      for (int x = 0; x < src.width; ++x) {
        uint8_t* pixel = dst.row(y) + 3 * x;
        pixel[0] = pixel[1] = pixel[2] = src.row(y)[x];
      }
    }
  }

  // Each member of a pair fills its 2 x 2 block in a plane of its own.
  static void SpreadPairs(In pairs, Out first, Out second) {
    // The width must be even, since x + 1 is written too. Rows 2 and 3 both read row 1 of `pairs`.
    for (int y = 0; y < first.height; ++y) {
      for (int x = 0; x < first.width; x += 2) {
        first.row(y)[x] = first.row(y)[x + 1] = pairs.row(y / 2)[x];
        second.row(y)[x] = second.row(y)[x + 1] = pairs.row(y / 2)[x + 1];
      }
    }
  }

  // The reverse, from the bottom-right sample of each block.
  static void PickPairs(In first, In second, Out pairs) {
    for (int y = 0; y < pairs.height; ++y) {
      for (int x = 0; x < pairs.width; x += 2) {
        // For x = 2 and y = 1 this reads row 3, column 3, so both planes need 2 * pairs.height
        // rows.
        pairs.row(y)[x] = first.row(2 * y + 1)[x + 1];
        pairs.row(y)[x + 1] = second.row(2 * y + 1)[x + 1];
      }
    }
  }

  static void HighBytes(In16 src, Out dst) {
    for (int y = 0; y < dst.height; ++y) {
      // The low byte is dropped without rounding: 515 held as 515 << 6 = 32960 gives 128.
      for (int x = 0; x < dst.width; ++x) dst.row(y)[x] = src.row(y)[x] >> 8;
    }
  }

  static void AlignHigh(In16 src, Out16 dst) {
    for (int y = 0; y < dst.height; ++y) {
      // 1023 becomes 65472. A sample above 1023 would lose its top bits in the 16-bit store.
      for (int x = 0; x < dst.width; ++x) dst.row(y)[x] = src.row(y)[x] << kP010Shift;
    }
  }

  static void PairAndAlignHigh(In16 u, In16 v, Out16 pairs) {
    for (int y = 0; y < u.height; ++y) {
      for (int x = 0; x < u.width; ++x) {
        // U takes the even places and V the odd ones, so a row of `pairs` holds 2 * u.width
        // samples.
        pairs.row(y)[2 * x] = u.row(y)[x] << kP010Shift;
        pairs.row(y)[2 * x + 1] = v.row(y)[x] << kP010Shift;
      }
    }
  }
};

}  // namespace zolvic::cvt
