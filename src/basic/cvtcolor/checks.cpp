/*
 * Tests whether the matrices given to a conversion have the sizes, channels and layout it needs,
 * before any pixel is touched. The public checks run their conditions in a fixed order and stop at
 * the first that fails, so the order decides which message the caller sees. CheckChannels and
 * CheckChroma hold the rules that several families share. The matrices arrive as references, so
 * null pointers must be refused beforehand.
 */
#include "basic/cvtcolor/checks.h"

#include "basic/mat/core/operands.h"
#include "basic/utils/log.h"

namespace zolvic::cvt {
namespace {

constexpr char kOddSize[] = "width and height need to align to 2\n";
constexpr char kOtherWidth[] = "dst mat should have same width with src!\n";
constexpr char kBadFormat[] = "bad mat format\n";

// Turns a condition into a status, so that checks can be chained with ZOLVIC_TRY or returned
// directly.
int Expect(bool condition, const char* info, CallSite site = {}) {
  return condition ? ZOLVIC_OK : Fail(ZOLVIC_ERR_UNKNOWN, info, site);
}

bool HasEvenSize(const ZolvicMat& mat) { return mat.width() % 2 == 0 && mat.height() % 2 == 0; }

// A single plane means that the channels of a pixel lie side by side.
bool IsInterleavedU8(const ZolvicMat& mat) {
  return mat.type() == ZOLVIC_MAT_U8 && PlaneCount(mat) == 1;
}

// From three channels to one, or from one to three or four.
int CheckChannels(const ZolvicMat& src, const ZolvicMat& dst, int dst_channels, CallSite site,
                  DimsRefusal dims_refusal = DimsRefusal::kReport) {
  // One message covers both channel tests, so it is picked from the destination's count before
  // either runs.
  const char* info = "dst mat channel should be 1 and src mat channel should be 3\n";
  if (dst_channels == 3) info = "dst mat channel should be 3 and src mat channel should be 1\n";
  if (dst_channels == 4) info = "dst mat channel should be 4 and src mat channel should be 1\n";
  // Only a one-channel destination takes a three-channel source; for three or four channels the
  // source must have one.
  ZOLVIC_TRY(Expect(src.channels() == (dst_channels == 1 ? 3 : 1), info, site));
  ZOLVIC_TRY(Expect(dst.channels() == dst_channels, info, site));
  constexpr char kOtherDims[] = "dim of src and dst should be 3\n";
  // Same condition and same returned code as the test below, but written to the log instead of
  // reported.
  if ((src.dims != 3 || dst.dims != 3) && dims_refusal == DimsRefusal::kLog) {
    LOG_ERROR(kBasicTag, "[%s %d] %s", site.func, site.line, kOtherDims);
    return ZOLVIC_ERR_UNKNOWN;
  }
  ZOLVIC_TRY(Expect(src.dims == 3 && dst.dims == 3, kOtherDims, site));
  return Expect(IsInterleavedU8(src) && IsInterleavedU8(dst), kBadFormat, site);
}

// The pairs may be described as one channel or as two. Their rows are read a luma pitch apart,
// which must stay inside the chroma matrix.
int CheckChroma(const ZolvicMat& y, const ZolvicMat& uv, CallSite site) {
  // For a 640x480 luma plane, both 640x240 with one channel and 320x240 with two channels pass.
  // The pitch matters only from the second row on, so a single row of chroma is exempt.
  return Expect(IsInterleavedU8(uv) && uv.width() * uv.channels() == y.width() &&
                    2 * uv.height() == y.height() && (uv.pitch >= y.pitch || uv.height() < 2),
                "y || uv mat param error.", site);
}

}  // namespace

int CheckYuvToRgb(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb, int channels,
                  CallSite site, DimsRefusal dims_refusal) {
  // The heights are tested as one stacked 4:2:0 image: 480 luma rows and 240 chroma rows make 720,
  // and 720 / 3 * 2 gives the 480 rows that rgb must have.
  const int rows = y.height() + uv.height();
  ZOLVIC_TRY(Expect(
      rows % 3 == 0 && y.width() % 2 == 0,
      "height of src should be aligned to 3 and width of src should be aligned to 2\n", site));
  ZOLVIC_TRY(Expect(rgb.height() == rows / 3 * 2,
                    "src mat height should be 2/3 of dst mat height!\n", site));
  ZOLVIC_TRY(Expect(rgb.width() == y.width(), kOtherWidth, site));
  ZOLVIC_TRY(CheckChannels(y, rgb, channels, site, dims_refusal));
  // Settles how the rows are split, which the sum cannot: 500 and 220 also make 720, but 2 * 220
  // is not 500.
  return CheckChroma(y, uv, site);
}

int CheckRgbToYuv(const ZolvicMat& rgb, const ZolvicMat& y, const ZolvicMat& uv, CallSite site) {
  ZOLVIC_TRY(Expect(HasEvenSize(rgb), kOddSize, site));
  // Halving first is exact because the height is known to be even: 480 rows need 720 in y and uv
  // together.
  ZOLVIC_TRY(Expect(y.height() + uv.height() == rgb.height() / 2 * 3,
                    "dst mat height should be 1.5 times src mat height!\n", site));
  ZOLVIC_TRY(Expect(y.width() == rgb.width(), kOtherWidth, site));
  ZOLVIC_TRY(CheckChannels(rgb, y, 1, site));
  return CheckChroma(y, uv, site);
}

int CheckGray(const ZolvicMat& src, const ZolvicMat& dst, int dst_channels, CallSite site) {
  // Only the source is tested for even sides; the equalities that follow carry the rule over to
  // the destination.
  ZOLVIC_TRY(Expect(HasEvenSize(src), kOddSize, site));
  ZOLVIC_TRY(
      Expect(dst.height() == src.height(), "dst mat should have same height with src!\n", site));
  ZOLVIC_TRY(Expect(dst.width() == src.width(), kOtherWidth, site));
  return CheckChannels(src, dst, dst_channels, site);
}

int CheckP010ToNv12(const ZolvicMat& src, const ZolvicMat& dst, CallSite site) {
  // Unlike the gray check, this asks for an even width alone.
  ZOLVIC_TRY(Expect(src.width() % 2 == 0, "width of src should be even.\n", site));
  ZOLVIC_TRY(Expect(dst.size() == src.size(), "dst should have same size with src.\n", site));
  ZOLVIC_TRY(Expect(src.channels() == 1 && dst.channels() == 1,
                    "channel of src and dst should be 1.\n", site));
  return Expect(src.dims == 3 && dst.dims == 3, "dim of src and dst should be 3.\n", site);
}

int CheckI420ToP010(const ZolvicMat& src_y, const ZolvicMat& src_uv, const ZolvicMat& dst_y,
                    const ZolvicMat& dst_uv, CallSite site) {
  const auto [w, h] = src_y.size();
  // Must come before the chroma tests, whose w / 2 and h / 2 are exact only for even sides.
  ZOLVIC_TRY(Expect(HasEvenSize(src_y), "The width and height of srcY must be aligned 2\n", site));
  // The planes are walked sample by sample over their widths, whatever their channels.
  ZOLVIC_TRY(Expect(dst_y.size() == src_y.size(),
                    "The width and height of dstY and srcY must be equal\n", site));
  // The source chroma is two quarter-size planes in one matrix, the destination's is interleaved:
  // for 640x480 luma, 320x480 goes in and 640x240 comes out.
  ZOLVIC_TRY(
      Expect(src_uv.size() == ZolvicSize{w / 2, h}, "srcUV width and height error!\n", site));
  ZOLVIC_TRY(
      Expect(dst_uv.size() == ZolvicSize{w, h / 2}, "srcUV width and height error!\n", site));
  // Chroma of bytes would be read and written as 16-bit samples past the end of its rows.
  return Expect(src_uv.type() == ZOLVIC_MAT_U16, kBadFormat, site);
}

// The conditions are the same in both directions; `to_444` only decides which matrix the message
// calls the source.
int CheckYuv444(const ZolvicMat& yuv444, const ZolvicMat& yuv420, bool to_444, CallSite site) {
  constexpr char kBadSrc[] = "bad src mat format\n", kBadDst[] = "bad dst mat format\n";
  // Goes first because the 4:2:0 size is derived from this one: 640x480 in three planes needs a
  // 640x720 frame.
  ZOLVIC_TRY(
      Require(PlaneCount(yuv444) == 3 && HasEvenSize(yuv444), to_444 ? kBadDst : kBadSrc, site));
  // The 4:2:0 frame is walked byte by byte over its width, whatever its channels.
  ZOLVIC_TRY(Require(yuv420.size() == ZolvicSize{yuv444.width(), yuv444.height() / 2 * 3},
                     to_444 ? kBadSrc : kBadDst, site));
  return Require(yuv444.type() == ZOLVIC_MAT_U8 && yuv420.type() == ZOLVIC_MAT_U8, kBadFormat,
                 site);
}

}  // namespace zolvic::cvt
