/*
 * Turns 8-bit interleaved matrices by 90, 180 or 270 degrees in NEON registers. RotationNeon finds
 * a kernel by type, layout and angle; the three kernels share one template, which checks the
 * shapes and hands Transpose and Mirror to RotatePlane as its building steps. Those two pick a
 * register routine by channel count, run it over whole blocks or steps and finish the edges pixel
 * by pixel. A 180-degree turn between matrices without row padding skips RotatePlane and reverses
 * all pixels as one long row.
 */
#include "basic/mat/arm/rotation.h"

#include "basic/mat/arm/transpose.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
#include "basic/mat/none/rotation.h"
#include "basic/mat/rotation.h"

namespace zolvic {
namespace {

using Source = PlaneView<const uint8_t>;
using Destination = PlaneView<uint8_t>;

// Eight rows of eight bytes, two to a register: afterwards register m holds columns 2m and 2m + 1.
void TransposeBytes8x8(uint8x8_t (&rows)[8]) {
  uint8x16_t pairs[4];
  for (int i = 0; i < 4; ++i) pairs[i] = vcombine_u8(rows[2 * i], rows[2 * i + 1]);
  // The 64 bytes have six address bits, three for the row and three for the column, so three
  // rotations swap the two. Row 1, column 2 is address 10 (001010) and ends at 17 (010001), which
  // is row 2, column 1.
  transpose_detail::ZipRounds<uint8_t, 4, 3>(pairs);
  for (int m = 0; m < 4; ++m) {
    rows[2 * m] = vget_low_u8(pairs[m]);
    rows[2 * m + 1] = vget_high_u8(pairs[m]);
  }
}

// The block of source rows y.. and pixels x.. to destination rows x.. at pixel y. Either view may
// run upside down.
void Block8x8C1(Source src, Destination dst, int x, int y) {
  uint8x8_t rows[8];
  for (int i = 0; i < 8; ++i) rows[i] = vld1_u8(src.pixel(x, y + i));
  TransposeBytes8x8(rows);
  for (int k = 0; k < 8; ++k) vst1_u8(dst.pixel(y, x + k), rows[k]);
}

// The load splits eight pixels into one register per channel, so each channel is transposed like a
// one-channel block; the store interleaves them again.
void Block8x8C3(Source src, Destination dst, int x, int y) {
  uint8x8_t planes[3][8];
  for (int i = 0; i < 8; ++i) {
    const uint8x8x3_t row = vld3_u8(src.pixel(x, y + i));
    for (int c = 0; c < 3; ++c) planes[c][i] = row.val[c];
  }
  for (auto& plane : planes) TransposeBytes8x8(plane);
  for (int k = 0; k < 8; ++k) {
    const uint8x8x3_t row = {{planes[0][k], planes[1][k], planes[2][k]}};
    vst3_u8(dst.pixel(y, x + k), row);
  }
}

// Four 32-bit pixels a row.
void Block4x4C4(Source src, Destination dst, int x, int y) {
  uint32x4_t r[4];
  for (int i = 0; i < 4; ++i) r[i] = vreinterpretq_u32_u8(vld1q_u8(src.pixel(x, y + i)));
  // A pixel counts as one 32-bit element, which keeps its four bytes together. Sixteen pixels have
  // two row bits in their address, hence two rounds.
  transpose_detail::ZipRounds<uint32_t, 4, 2>(r);
  for (int k = 0; k < 4; ++k) vst1q_u8(dst.pixel(y, x + k), vreinterpretq_u8_u32(r[k]));
}

void CopyPixel(const uint8_t* from, uint8_t* to, int channels) {
  for (int c = 0; c < channels; ++c) to[c] = from[c];
}

// Whole blocks in strips of kSide rows; pixel by pixel only the columns right of the last block
// and the rows below the last strip.
template <int kSide, typename Block>
void TransposeInBlocks(Source src, Destination dst, Block block) {
  // The division rounds down, so no block reads past the row: a width of 21 with kSide 8 gives 16
  // and leaves columns 16 to 20 to CopyPixel.
  const int blocked = src.width / kSide * kSide;
  int y = 0;
  for (; y + kSide <= src.height; y += kSide) {
    for (int x = 0; x < blocked; x += kSide) block(src, dst, x, y);
    for (int i = y; i < y + kSide; ++i) {
      for (int x = blocked; x < src.width; ++x) {
        CopyPixel(src.pixel(x, i), dst.pixel(i, x), src.channels);
      }
    }
  }
  for (; y < src.height; ++y) {
    for (int x = 0; x < src.width; ++x) CopyPixel(src.pixel(x, y), dst.pixel(y, x), src.channels);
  }
}

// The side is 8 pixels for one and three channels but 4 for four, since four such pixels already
// fill a 16-byte register. Other counts take the portable TransposePlane.
void Transpose(Source src, Destination dst) {
  if (src.channels == 1) return TransposeInBlocks<8>(src, dst, Block8x8C1);
  if (src.channels == 3) return TransposeInBlocks<8>(src, dst, Block8x8C3);
  if (src.channels == 4) return TransposeInBlocks<4>(src, dst, Block4x4C4);
  TransposePlane(src, dst);
}

uint8x16_t SwapHalves(uint8x16_t v) { return vextq_u8(v, v, 8); }

// Eight pixels reversed, read at `from` and written at `to`.
void Reverse8C1(const uint8_t* from, uint8_t* to) { vst1_u8(to, vrev64_u8(vld1_u8(from))); }

// Reversing happens per channel plane, so the pixels change order while the channels inside each
// pixel keep theirs.
void Reverse8C3(const uint8_t* from, uint8_t* to) {
  uint8x8x3_t pixels = vld3_u8(from);
  for (auto& plane : pixels.val) plane = vrev64_u8(plane);
  vst3_u8(to, pixels);
}

// Pixels 0 1 2 3 become 1 0 3 2 by the swap within each half, then 3 2 1 0 by the swap of the
// halves.
uint8x16_t Reverse4C4(uint8x16_t pixels) {
  return SwapHalves(vreinterpretq_u8_u32(vrev64q_u32(vreinterpretq_u32_u8(pixels))));
}

void Reverse8C4(const uint8_t* from, uint8_t* to) {
  const uint8x16_t first = vld1q_u8(from), second = vld1q_u8(from + 16);
  // The two registers also trade places: the reversed second half is written first.
  vst1q_u8(to, Reverse4C4(second));
  vst1q_u8(to + 16, Reverse4C4(first));
}

void Reverse4C4At(const uint8_t* from, uint8_t* to) { vst1q_u8(to, Reverse4C4(vld1q_u8(from))); }

// Each row reversed kPixels at a time, then pixel by pixel over the last columns.
template <int kPixels, typename Reverse>
void MirrorInSteps(Source src, Destination dst, Reverse reverse) {
  const int c = src.channels;
  for (int y = 0; y < src.height; ++y) {
    int x = 0;
    for (; x + kPixels <= src.width; x += kPixels) {
      // With a width of 20 and steps of 8, pixels 0 to 7 go to 12 to 19 and pixels 8 to 15 to 4 to
      // 11; the loop below then sends 16 to 19 to 3 down to 0.
      reverse(src.pixel(x, y), dst.pixel(src.width - kPixels - x, y));
    }
    for (; x < src.width; ++x) CopyPixel(src.pixel(x, y), dst.pixel(src.width - 1 - x, y), c);
  }
}

void Mirror(Source src, Destination dst) {
  if (src.channels == 1) return MirrorInSteps<8>(src, dst, Reverse8C1);
  if (src.channels == 3) return MirrorInSteps<8>(src, dst, Reverse8C3);
  if (src.channels == 4) return MirrorInSteps<4>(src, dst, Reverse4C4At);
  MirrorPlane(src, dst);
}

template <int kAngle>
int RotationNeonKernel(const ZolvicMat* src, ZolvicMat* dst, const char* name) {
  if (!src || !dst) return FailNull({__LINE__, name});
  ZOLVIC_TRY(CheckRotationShapes(*src, *dst, kAngle, {__LINE__, name}));
  if constexpr (kAngle == 180) {
    // Other channel counts go pixel by pixel, as on the portable back end.
    const int c = src->channels(), row_bytes = c * src->width();
    // When the row bytes equal both pitches, pixel k lies k * c bytes from the start in both
    // matrices, across row ends too. The turn is then a plain reversal: in 2 rows of 3, pixel 0
    // goes to 5, the last column of the last row.
    if ((c == 1 || c == 3 || c == 4) && row_bytes == src->pitch && row_bytes == dst->pitch) {
      RotationReverseU8Neon(src, dst);
      return ZOLVIC_OK;
    }
  }
  RotatePlane<kAngle, Transpose, Mirror>(PlaneOf<const uint8_t>(*src), PlaneOf<uint8_t>(*dst));
  return ZOLVIC_OK;
}

// The template argument already fixes the angle; the parameter is there to match the signature in
// kRows.
int RotationClock90U8Neon(const ZolvicMat* src, ZolvicMat* dst, int /*angle*/) {
  return RotationNeonKernel<90>(src, dst, "RotationClock90U8Neon");
}
int RotationClock180U8Neon(const ZolvicMat* src, ZolvicMat* dst, int /*angle*/) {
  return RotationNeonKernel<180>(src, dst, "RotationClock180U8Neon");
}
int RotationClock270U8Neon(const ZolvicMat* src, ZolvicMat* dst, int /*angle*/) {
  return RotationNeonKernel<270>(src, dst, "RotationClock270U8Neon");
}

// The fourth key of each row is not compared.
constexpr ZolvicKernelRow4<int(const ZolvicMat* src, ZolvicMat* dst, int angle)> kRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 90, 0}, RotationClock90U8Neon, "RotationClock90U8Neon"},
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 180, 0},
     RotationClock180U8Neon,
     "RotationClock180U8Neon"},
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 270, 0},
     RotationClock270U8Neon,
     "RotationClock270U8Neon"},
};

}  // namespace

void RotationReverseU8Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const int c = src->channels();
  void (*reverse)(const uint8_t*, uint8_t*) = nullptr;
  if (c == 1) reverse = Reverse8C1;
  if (c == 3) reverse = Reverse8C3;
  if (c == 4) reverse = Reverse8C4;
  if (!reverse) return;
  // The product is taken in 64 bits so that a large pixel count does not overflow int.
  const int64_t n = static_cast<int64_t>(src->height()) * src->width();
  const uint8_t* in = src->data;
  uint8_t* out = dst->data;
  // Moves source pixels k to k + 7 to destination pixels n - 8 - k to n - 1 - k, so k may be at
  // most n - 8. With n = 45, k = 0 writes 37 to 44 and k = 32 writes 5 to 12; the last loop puts
  // pixels 40 to 44 at 4 down to 0.
  const auto unit = [&](int64_t k) { reverse(in + k * c, out + (n - 8 - k) * c); };
  int64_t k = 0;
  for (; k + 64 <= n; k += 64) {
    for (int i = 0; i < 64; i += 8) unit(k + i);
  }
  for (; k + 32 <= n; k += 32) {
    for (int i = 0; i < 32; i += 8) unit(k + i);
  }
  for (; k + 8 <= n; k += 8) unit(k);
  for (; k < n; ++k) CopyPixel(in + k * c, out + (n - 1 - k) * c, c);
}

// The flipped view counts rows from the bottom, which turns the transpose into the 270-degree
// turn. Block8x8C1 takes the column first, so the two arguments change places.
void RotationClock270Block8x8NeonU8C1(Source src, Destination dst, int row, int column) {
  Block8x8C1(src, dst.flipped(), column, row);
}

void RotationClock270Block8x8NeonU8C3(Source src, Destination dst, int row, int column) {
  Block8x8C3(src, dst.flipped(), column, row);
}

int RotationNeon(const ZolvicMat* src, ZolvicMat* dst, int angle) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckImageKind({src, dst}));
  const auto* row = FindRotationRow(kRows, *src, *dst, angle);
  // A row without a kernel gets its own message; a missing row goes to RunKernel as null, with the
  // message for that case.
  if (row && !row->kernel) return Fail(ZOLVIC_ERR_UNKNOWN, "the null func got");
  return RunKernel(row, "failed to get func", src, dst, angle);
}

}  // namespace zolvic
