/*
 * Checks image colour conversions between YUV, RGB, BGR and gray, on the portable and the NEON
 * back ends, against three kinds of expectation: OpenCV's output, equations written out in the
 * test, and fixed tables of colours. The conversion tests build a random or uniform frame, pick a
 * back end through the entry points that take an implementation argument, and compare within a
 * stated tolerance. The refusal tests instead open a capture of reports or log text before the
 * call, then check the status, the message, the name it came under and that the destination was
 * left alone. Kernels are called directly where a missing matrix would otherwise be stopped one
 * level up.
 */
#include "conversions.h"

#include <functional>

#include "basic/cvtcolor/tables.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic {

// Portable kernels, which otherwise only their back end's tables name.
int CvtNv12ToBgrU8C(const ZolvicMat* src, ZolvicMat* dst);
int CvtGrayToBgrU8C(const ZolvicMat* src, ZolvicMat* dst);
int CvtI420ToBgrU8C(const ZolvicMat* src, ZolvicMat* dst);
int YUVSepCvtRgbToNv12U8C(const ZolvicMat* rgb, ZolvicMat* y, ZolvicMat* uv, int threads);
int YUVSepCvtI420ToP010U16None(const ZolvicMat* src_y, const ZolvicMat* src_uv, ZolvicMat* dst_y,
                               ZolvicMat* dst_uv, int threads);

// NEON kernels and band kernels, likewise.
int CvtNv12ToBgrU8Neon(const ZolvicMat* src, ZolvicMat* dst);
int CvtP010ToNv12U16Neon(const ZolvicMat* src, ZolvicMat* dst);
int CvtGrayToBgrU8Neon(const ZolvicMat* src, ZolvicMat* dst);
int CvtI420ToBgrU8Neon(const ZolvicMat* src, ZolvicMat* dst);
int CvtBgrToI420U8Neon(const ZolvicMat* src, ZolvicMat* dst);
int YUVSepCvt601Nv12ToRgbU8NeonFunc(const ZolvicMat* y, const ZolvicMat* uv, ZolvicMat* dst,
                                    int start, int end);
int YUVSepCvtRgbToNv12U8NeonFunc(const ZolvicMat* rgb, ZolvicMat* y, ZolvicMat* uv, int start,
                                 int end);
int YUVSepCvtI420ToP010U16Neon(const ZolvicMat* src_y, const ZolvicMat* src_uv, ZolvicMat* dst_y,
                               ZolvicMat* dst_uv, int bands);

namespace {

using CvtcolorTest = EngineTest;

// Restricts a comparison to NEON, for the tests whose integer formulas its results must match
// exactly.
const Impls kNeon = {ZOLVIC_IMPL_NEON};

// Wraps one conversion code as the callback that ExpectBackEnds runs for the given
// implementations. The tolerance is the largest difference allowed per byte, and 0 asks for
// equality.
void ExpectOnePlane(const Impls& impls, ZolvicCvtCode code, const cv::Mat& input,
                    const cv::Mat& expected, double tolerance) {
  // A failure inside the shared helper would not say which conversion was running, so the code is
  // added to its message.
  SCOPED_TRACE(code);
  const auto convert = [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
    return ZolvicCvtcolorImpl(src, dst, code, impl, nullptr);
  };
  ExpectBackEnds(impls, input, expected, convert, tolerance);
}

// Three planes, one under the other.
ZolvicMat AsPlanar(ZolvicMat mat) {
  // The argument is a copy, so changing its flag, shape and step leaves the caller's header as it
  // was while the data pointer still leads to the caller's pixels.
  mat.flag &= ~ZOLVIC_LAYOUT_CH_LAST;
  // The row count must divide by three. A one-channel matrix 16 wide and 12 high becomes three
  // planes of 16 by 4.
  mat.shape = {{3, mat.height() / 3, mat.width()}};
  // This has to follow the new shape, because height() must now mean the rows of one plane: with
  // 12 rows in all, the next plane begins 4 pitches further on, not 12.
  mat.c_step = mat.pitch * mat.height();
  return mat;
}

TEST_F(CvtcolorTest, VideoRangeToColorEqualsOpenCv) {
  for (const cv::Size size : kEvenSizes) {
    // The frame offers the same picture in both chroma orders, so one expected image serves the
    // NV12 and the NV21 codes alike.
    const Nv12 frame(size);
    const cv::Mat bgr = Converted(frame.nv12(), cv::COLOR_YUV2BGR_NV12), rgb = Swapped(bgr);
    for (const int impl : kCpuImpls) {
      // NEON converts blocks of 16 columns with its own fixed-point formula, which can differ from
      // OpenCV by one. Frames narrower than 16 never enter a block and must match exactly, as must
      // the portable kernels at any width.
      const int off = impl == ZOLVIC_IMPL_NEON && size.width >= 16 ? 1 : 0;
      ExpectOnePlane({impl}, ZOLVIC_CVT_NV122BGR, frame.nv12(), bgr, off);
      ExpectOnePlane({impl}, ZOLVIC_CVT_NV212BGR, frame.nv21(), bgr, off);
      ExpectOnePlane({impl}, ZOLVIC_CVT_NV122RGB, frame.nv12(), rgb, off);
      ExpectOnePlane({impl}, ZOLVIC_CVT_NV212RGB, frame.nv21(), rgb, off);
      // The fourth channel of this format is the frame's luma byte unchanged, not a gray value
      // computed from the converted colours.
      ExpectOnePlane({impl}, ZOLVIC_CVT_NV122BGRY, frame.nv12(), WithChannel(bgr, frame.y), off);
      ExpectOnePlane({impl}, ZOLVIC_CVT_NV212BGRY, frame.nv21(), WithChannel(bgr, frame.y), off);
      // The same picture is converted again from separate luma and chroma planes, which goes
      // through another entry point and must give the same colours.
      ExpectYuvToRgb({impl}, ZOLVIC_CVT_NV122RGB, frame.y, frame.uv, rgb, off);
      ExpectYuvToRgb({impl}, ZOLVIC_CVT_NV212RGB, frame.y, Swapped(frame.uv), rgb, off);
    }
    // Here the fourth channel is gray computed from the converted colours. It gets a tolerance of
    // 1 on both back ends: for white the portable one gives 254, as the table of uniform frames
    // states, where OpenCV gives 255.
    const cv::Mat with_gray = WithChannel(bgr, Converted(bgr, cv::COLOR_BGR2GRAY));
    ExpectOnePlane(kCpuImpls, ZOLVIC_CVT_NV122BGRGRAY, frame.nv12(), with_gray, 1);
    ExpectOnePlane(kCpuImpls, ZOLVIC_CVT_NV212BGRGRAY, frame.nv21(), with_gray, 1);
  }
}

TEST_F(CvtcolorTest, FullRangeToColorFollowsTheEquations) {
  int bands = 4;
  for (const cv::Size size : kEvenSizes) {
    const Nv12 f(size);
    // Swapping the two chroma channels once gives the NV21 plane for every code below, and
    // swapping red and blue gives the BGR expectation, so all six conversions rest on one
    // evaluation of the equations.
    const cv::Mat rgb = f.ToRgb(FullRangeRgb), bgr = Swapped(rgb), vu = Swapped(f.uv);
    const cv::Mat with_gray = WithChannel(bgr, Converted(bgr, cv::COLOR_BGR2GRAY));
    // The first and the last conversion of each size also pass a pointer to the value 4; those in
    // between leave that argument at its default. Both ways must yield the same picture.
    ExpectYuvToRgb(kCpuImpls, ZOLVIC_CVT_NV122RGB_601, f.y, f.uv, rgb, 1, &bands);
    ExpectYuvToRgb(kCpuImpls, ZOLVIC_CVT_NV212RGB_601, f.y, vu, rgb, 1);
    ExpectYuvToRgb(kCpuImpls, ZOLVIC_CVT_NV122BGR_601, f.y, f.uv, bgr, 1);
    ExpectYuvToRgb(kCpuImpls, ZOLVIC_CVT_NV212BGR_601, f.y, vu, bgr, 1);
    ExpectYuvToRgb(kCpuImpls, ZOLVIC_CVT_NV122BGRGRAY_601, f.y, f.uv, with_gray, 2);
    ExpectYuvToRgb(kCpuImpls, ZOLVIC_CVT_NV212BGRGRAY_601, f.y, vu, with_gray, 2, &bands);
  }
}

TEST_F(CvtcolorTest, ColorToYuvFollowsTheEquations) {
  // The fourth argument is the pixel's column. The portable equations ignore it, but the exact
  // NEON formulas further down depend on it.
  const auto video_range = [](int r, int g, int b, int) -> cv::Vec3d {
    return {0.257 * r + 0.504 * g + 0.098 * b + 16, -0.148 * r - 0.291 * g + 0.439 * b + 128,
            0.439 * r - 0.368 * g - 0.071 * b + 128};
  };
  int bands = 4;
  for (const cv::Size size : kEvenSizes) {
    // An own copy of random pixels is needed because two of them are overwritten next.
    cv::Mat3b rgb = RandomMat(size, CV_8UC3);
    // Pure red gives V = 128 + 0.5 * 255 = 255.5, which rounds past a byte, and pure blue does the
    // same to U. Both pixels sit on an even row and an even column, where a 2 by 2 chroma block
    // begins.
    rgb(0, 0) = {255, 0, 0};  // Full-range chroma saturates on these two.
    rgb(0, size.width - 2) = {0, 0, 255};
    // One image yields two expected frames: video range, where luma starts at 16, and full range,
    // where it starts at 0.
    const Nv12 video(rgb, video_range), full(rgb, FullRangeYuv);
    ExpectOnePlane(kCpuImpls, ZOLVIC_CVT_RGB2NV12, rgb, video.nv12(), 1);
    ExpectOnePlane(kCpuImpls, ZOLVIC_CVT_RGB2NV21, rgb, video.nv21(), 1);
    ExpectOnePlane(kCpuImpls, ZOLVIC_CVT_BGR2NV12, Swapped(rgb), video.nv12(), 1);
    ExpectOnePlane(kCpuImpls, ZOLVIC_CVT_BGR2NV21, Swapped(rgb), video.nv21(), 1);
    ExpectRgbToYuv(kCpuImpls, ZOLVIC_CVT_RGB2NV12, rgb, video.y, video.uv, 1, &bands);
    ExpectRgbToYuv(kCpuImpls, ZOLVIC_CVT_RGB2NV21, rgb, video.y, Swapped(video.uv), 1);
    ExpectRgbToYuv(kCpuImpls, ZOLVIC_CVT_RGB2NV12_601, rgb, full.y, full.uv, 1);
    ExpectRgbToYuv(kCpuImpls, ZOLVIC_CVT_RGB2NV21_601, rgb, full.y, Swapped(full.uv), 1, &bands);
  }
}

TEST_F(CvtcolorTest, NeonBlocksToColorEqualTheirOwnFormulas) {
  // Both sides are multiples of 16, so no column falls after the last block and the block formulas
  // can be demanded for every pixel.
  const Nv12 frame({256, 128});
  const cv::Mat video = frame.ToRgb([](int y, int u, int v) -> cv::Vec3i {
    // Luma below 16 is raised to 16 first, so it stays black. Colours carry 7 fractional bits: Y
    // 141 with neutral chroma gives (149 * 141 + 204 * 128 - 28433) >> 7 = 18688 >> 7 = 146, where
    // the columns after the blocks give 145.
    const int base = 149 * std::max(y, 16);
    return {(base + 204 * v - 28433) >> 7, (base - 50 * u - 104 * v + 17391) >> 7,
            (base + 258 * u - 35345) >> 7};
  });
  const cv::Mat full = frame.ToRgb([](int y, int u, int v) -> cv::Vec3i {
    // Full range has no luma floor, and the 64 is half of the 128 that the shift divides by. For Y
    // 128, U 255, V 128 green is (16448 - 11220 - 11648 + 17318) >> 7 = 85, while blue comes to
    // 354 and has to be clamped to 255.
    const int base = 128 * y + 64;
    return {(base + 180 * v - 22987) >> 7, (base - 44 * u - 91 * v + 17318) >> 7,
            (base + 227 * u - 29000) >> 7};
  });
  ExpectOnePlane(kNeon, ZOLVIC_CVT_NV122RGB, frame.nv12(), video, 0);
  ExpectYuvToRgb(kNeon, ZOLVIC_CVT_NV122RGB_601, frame.y, frame.uv, full, 0);
}

TEST_F(CvtcolorTest, NeonToYuvEqualsItsOwnFormulas) {
  // With 70 columns, 64 lie in blocks and 6 come after them, so both code paths are compared in
  // one image.
  cv::Mat3b rgb = RandomMat({70, 128}, CV_8UC3);
  // In column 0 the sum 128 * 255 + 32896 = 65536 is held at 65535, and (65535 - 86 - 170) >> 8 =
  // 254. In column 68 it is not held, and (65536 - 256) >> 8 = 255. A kernel that treated both
  // alike would fail here.
  rgb(0, 0) = rgb(0, 68) = {2, 2, 255};  // Its U differs between a block and the columns after it.
  const Nv12 video(rgb, [](int r, int g, int b, int) -> cv::Vec3i {
    // The constants join offset and rounding: 4224 is 16 * 256 + 128 and 32896 is 128 * 256 + 128.
    // Pure red gives (66 * 255 + 4224) >> 8 = 82, one more than the portable kernel's 81.
    return {(66 * r + 129 * g + 25 * b + 4224) >> 8, (112 * b - 38 * r - 74 * g + 32896) >> 8,
            (112 * r - 94 * g - 18 * b + 32896) >> 8};
  });
  const Nv12 full(rgb, [](int r, int g, int b, int x) -> cv::Vec3i {
    // Inside the blocks the running sum saturates at 16 bits before the other two products are
    // subtracted; from column 64 on it is a plain int. The limit must therefore be applied to the
    // first sum, not to the final result.
    const int limit = x < 64 ? 65535 : INT_MAX;
    return {(77 * r + 150 * g + 29 * b + 128) >> 8,
            (std::min(limit, 128 * b + 32896) - 43 * r - 85 * g) >> 8,
            (std::min(limit, 128 * r + 32896) - 107 * g - 21 * b) >> 8};
  });
  ExpectRgbToYuv(kNeon, ZOLVIC_CVT_RGB2NV12, rgb, video.y, video.uv, 0);
  ExpectRgbToYuv(kNeon, ZOLVIC_CVT_RGB2NV12_601, rgb, full.y, full.uv, 0);
  // NEON's gray uses the same weights and rounding as its full-range luma, so the Y plane computed
  // above serves as the expected gray image, again without tolerance.
  ExpectOnePlane(kNeon, ZOLVIC_CVT_BGR2GRAY, Swapped(rgb), full.y, 0);
}

// Uniform frames of 18 columns: the first column lies in NEON's blocks of 16, the last after them.
TEST_F(CvtcolorTest, UniformFramesGiveTheirStatedColours) {
  // A width of 18 leaves columns 16 and 17 after the single block, so one frame shows both paths.
  constexpr int kNone = ZOLVIC_IMPL_NONE, kNeonImpl = ZOLVIC_IMPL_NEON, kWidth = 18;
  constexpr ZolvicCvtCode kBgr = ZOLVIC_CVT_NV122BGR, kBgrGray = ZOLVIC_CVT_NV122BGRGRAY,
                          kBgrY = ZOLVIC_CVT_NV122BGRY, kRgb601 = ZOLVIC_CVT_NV122RGB_601,
                          kBgrGray601 = ZOLVIC_CVT_NV122BGRGRAY_601;
  // Each row names a back end, a code, whether the planes are passed separately, the YUV colour,
  // and the bytes expected at the first and the last column. The two differ where a NEON block
  // rounds differently: neutral Y 141 gives 146 in the block and 145 after it.
  const struct {
    int impl;
    ZolvicCvtCode code;
    bool separate;
    int y, u, v;
    cv::Vec4i first, last;  // In the destination's byte order; -1 where there is no fourth byte.
  } to_colour[] = {
      {kNone, kBgr, false, 16, 128, 128, {0, 0, 0, -1}, {0, 0, 0, -1}},
      {kNone, kBgr, false, 235, 128, 128, {255, 255, 255, -1}, {255, 255, 255, -1}},
      {kNone, kBgr, false, 128, 255, 128, {255, 81, 130, -1}, {255, 81, 130, -1}},
      {kNone, kBgr, false, 128, 128, 255, {130, 27, 255, -1}, {130, 27, 255, -1}},
      {kNone, kBgrGray, false, 235, 128, 128, {255, 255, 255, 254}, {255, 255, 255, 254}},
      {kNone, kBgrGray, false, 128, 255, 128, {255, 81, 130, 115}, {255, 81, 130, 115}},
      {kNone, kRgb601, true, 128, 255, 128, {128, 84, 255, -1}, {128, 84, 255, -1}},
      {kNeonImpl, kBgr, false, 141, 128, 128, {146, 146, 146, -1}, {145, 145, 145, -1}},
      {kNeonImpl, kBgrY, false, 5, 128, 128, {0, 0, 0, 5}, {0, 0, 0, 5}},
      {kNeonImpl, kBgrGray, false, 235, 128, 128, {255, 255, 255, 255}, {255, 255, 255, 255}},
      {kNeonImpl, kRgb601, true, 128, 255, 128, {128, 85, 255, -1}, {128, 84, 255, -1}},
      {kNeonImpl, kRgb601, true, 128, 128, 255, {255, 38, 128, -1}, {255, 37, 128, -1}},
      {kNeonImpl, kBgrGray601, true, 255, 128, 128, {255, 255, 255, 255}, {255, 255, 255, 255}},
      {kNeonImpl, kBgrGray601, true, 128, 255, 128, {255, 85, 128, 117}, {255, 84, 128, 117}},
  };
  for (const auto& c : to_colour) {
    SCOPED_TRACE(testing::Message() << "impl " << c.impl << ", code " << c.code << ", YUV " << c.y
                                    << " " << c.u << " " << c.v);
    // A negative fourth byte in the table marks a three-byte format, so the same loop can serve
    // both pixel sizes.
    const int channels = c.first[3] < 0 ? 3 : 4;
    // Two luma rows and one chroma row are the smallest 4:2:0 frame: 18 by 3 bytes for an 18 by 2
    // picture.
    cv::Mat1b luma(2, kWidth, static_cast<uint8_t>(c.y)), pairs(1, kWidth);
    // Chroma is interleaved, U on the even byte and V on the odd one, so one row of 18 bytes holds
    // 9 pairs.
    for (int x = 0; x < kWidth; x += 2) pairs(0, x) = c.u, pairs(0, x + 1) = c.v;
    TestMat frame(Stacked(luma, pairs)), out({kWidth, 2}, CV_8UC(channels));
    Planes planes(*frame.get());
    // A failed conversion leaves nothing worth comparing, so a nonzero status ends the test here
    // instead of adding byte mismatches.
    ASSERT_EQ(c.separate ? ZolvicCvtcolorYUVToRGBImpl(&planes.y, &planes.uv, out.get(), c.code,
                                                      c.impl, nullptr)
                         : ZolvicCvtcolorImpl(frame.get(), out.get(), c.code, c.impl, nullptr),
              0);
    // Column 0 is the first of the block and column 17 the last one after it.
    for (const auto& [x, expected] : {std::pair{0, c.first}, {kWidth - 1, c.last}}) {
      for (int k = 0; k < channels; ++k) {
        // The second row is read, so a kernel that converts just the first row of each pair is
        // caught. For column 17 with three channels the bytes start at 3 * 17 = 51.
        EXPECT_EQ(out.cv().ptr<uint8_t>(1)[channels * x + k], expected[k])
            << "column " << x << ", byte " << k;
      }
    }
  }

  // The reverse direction has one expected triple per row, because these colours come out the same
  // in a block and after it. Full-range blue shows why: its U is held at 65535 >> 8 = 255 in the
  // block, and after it 65536 >> 8 = 256 is clamped to 255.
  const struct {
    int impl;
    ZolvicCvtCode code;
    bool separate;
    cv::Vec3b rgb;
    cv::Vec3i yuv;
  } to_yuv[] = {
      {kNone, ZOLVIC_CVT_RGB2NV12, false, {255, 0, 0}, {81, 90, 240}},
      {kNone, ZOLVIC_CVT_RGB2NV12, false, {0, 255, 0}, {144, 54, 34}},
      {kNone, ZOLVIC_CVT_RGB2NV12, false, {0, 0, 255}, {41, 240, 110}},
      {kNone, ZOLVIC_CVT_RGB2NV12_601, true, {0, 0, 255}, {29, 255, 107}},
      {kNone, ZOLVIC_CVT_RGB2NV12_601, true, {255, 0, 0}, {76, 85, 255}},
      {kNeonImpl, ZOLVIC_CVT_RGB2NV12, false, {255, 0, 0}, {82, 90, 240}},
      {kNeonImpl, ZOLVIC_CVT_RGB2NV12_601, true, {0, 0, 255}, {29, 255, 107}},
      {kNeonImpl, ZOLVIC_CVT_RGB2NV12_601, true, {255, 0, 0}, {77, 85, 255}},
  };
  for (const auto& c : to_yuv) {
    SCOPED_TRACE(testing::Message()
                 << "impl " << c.impl << ", code " << c.code << ", RGB " << cv::Vec3i(c.rgb));
    TestMat rgb(cv::Mat3b(2, kWidth, c.rgb)), frame({kWidth, 3}, CV_8U);
    Planes planes(*frame.get());
    ASSERT_EQ(c.separate ? ZolvicCvtcolorRGBToYUVImpl(rgb.get(), &planes.y, &planes.uv, c.code,
                                                      c.impl, nullptr)
                         : ZolvicCvtcolorImpl(rgb.get(), frame.get(), c.code, c.impl, nullptr),
              0);
    const cv::Mat1b yuv = frame.cv();
    // Columns 0 and 16 are even, so each starts a chroma pair; the first lies in the block and the
    // second after it.
    for (const int x : {0, kWidth - 2}) {
      // Luma comes from the second row and the odd column, the chroma pair from row 2, just below
      // the two luma rows. Together they cover the far corner of a 2 by 2 block and its U, V
      // order.
      EXPECT_EQ(cv::Vec3i(yuv(1, x + 1), yuv(2, x), yuv(2, x + 1)), c.yuv) << "column " << x;
    }
  }
}

TEST_F(CvtcolorTest, GrayEqualsOpenCv) {
  for (const cv::Size size : kEvenSizes) {
    const cv::Mat bgr = RandomMat(size, CV_8UC3), gray = Converted(bgr, cv::COLOR_BGR2GRAY);
    ExpectOnePlane(kCpuImpls, ZOLVIC_CVT_BGR2GRAY, bgr, gray, 1);
    // Gray to BGR repeats one byte three times with no arithmetic, so no difference is allowed,
    // while weighting three colours may round one apart.
    ExpectOnePlane(kCpuImpls, ZOLVIC_CVT_GRAY2BGR, gray, Converted(gray, cv::COLOR_GRAY2BGR), 0);
  }
}

// I420 frames and the colour images beside them are tight whatever their pitches; BGR to I420
// says so when they are not, and goes on.
TEST_F(CvtcolorTest, I420IsReadAndWrittenTight) {
  // At 54 by 10 each I420 chroma plane takes 27 * 5 = 135 bytes, two and a half rows of 54, so V
  // begins in the middle of a row.
  const cv::Mat input = RandomMat({54, 10}, CV_8UC3);
  for (const int impl : kCpuImpls) {
    const bool neon = impl == ZOLVIC_IMPL_NEON;
    const char* const kernel = neon ? "CvtBgrToI420U8Neon" : "CvtBgrToI420U8C";
    // Destinations with 4 bytes of padding a row, which the tight frames write into.
    cv::Mat1b i420_rows(15, 58, uint8_t{0}), back_rows(10, 3 * 54 + 4, uint8_t{0});
    // Each source row is followed by 4 bytes of padding, a pitch of 166 instead of 162, which
    // brings about the first of the two messages expected below.
    TestMat bgr(input, 4);
    ZolvicMat i420 = MatOver(PlaneView<uint8_t>{i420_rows.data, 54, 15, 1, 58});
    ZolvicMat back = MatOver(PlaneView<uint8_t>{back_rows.data, 54, 10, 3, 3 * 54 + 4});
    {
      // The inner scope ends this capture before the next one is opened, so the messages of the
      // two conversions are checked apart.
      Reports reports;
      // The status is 0 although two messages with -1 are reported: padding is mentioned but does
      // not stop the conversion.
      ASSERT_EQ(ZolvicCvtcolorImpl(bgr.get(), &i420, ZOLVIC_CVT_BGR2I420, impl, nullptr), 0);
      ExpectReported(reports, {{-1, kernel, "src mat no alignment allow for now\n"},
                               {-1, kernel, "dst mat no alignment allow for now\n"}});
    }
    // Both views start at the same data but use no padding, as the kernel does. The second source
    // row is taken from byte 162, not 166, so the expected image is made from these shifted rows
    // and not from the original input.
    const cv::Mat read(10, 54, CV_8UC3, bgr->data), written(15, 54, CV_8U, i420_rows.data);
    EXPECT_TRUE(MatsNear(written, Converted(read, cv::COLOR_BGR2YUV_I420), 1));
    Reports reports;
    ASSERT_EQ(ZolvicCvtcolorImpl(&i420, &back, ZOLVIC_CVT_I4202BGR, impl, nullptr), 0);
    // The way back accepts the same padded matrices without any message.
    ExpectReported(reports, {});
    // The flag doubles as the tolerance: NEON may differ by 1, and the portable kernel must equal
    // OpenCV.
    EXPECT_TRUE(MatsNear(cv::Mat(10, 54, CV_8UC3, back_rows.data),
                         Converted(written, cv::COLOR_YUV2BGR_I420), neon));
  }
}

// The chroma rows of separate planes are a luma pitch apart, whatever the chroma's own pitch.
TEST_F(CvtcolorTest, SeparateChromaRowsAreALumaPitchApart) {
  const cv::Mat y = RandomMat({16, 4}, CV_8U), wide = RandomMat({32, 2}, CV_8U);
  for (const int impl : kCpuImpls) {
    for (const ZolvicCvtCode code : {ZOLVIC_CVT_NV122RGB, ZOLVIC_CVT_NV122RGB_601}) {
      // The chroma memory has rows of 32 bytes. Reshaped to rows of 16, its first two rows are the
      // first 32 bytes, which is what a kernel sees when it steps by the luma pitch of 16.
      TestMat luma(y, 0), chroma(wide, 0), as_read(wide.reshape(1, 4).rowRange(0, 2), 0);
      TestMat rgb({16, 4}, CV_8UC3), expected({16, 4}, CV_8UC3);
      // This window is 16 bytes wide over rows 32 bytes apart. Its second row would start at byte
      // 32 by its own pitch, but the kernel takes it from byte 16, so the result must equal the
      // one from the tight copy.
      ZolvicMat uv = MatWindow(*chroma.get(), {0, 0}, {16, 2});
      ASSERT_EQ(ZolvicCvtcolorYUVToRGBImpl(luma.get(), &uv, rgb.get(), code, impl, nullptr), 0);
      ASSERT_EQ(ZolvicCvtcolorYUVToRGBImpl(luma.get(), as_read.get(), expected.get(), code, impl,
                                           nullptr),
                0);
      EXPECT_TRUE(MatsNear(rgb.cv(), expected.cv())) << impl << " " << code;
    }
  }
}

TEST_F(CvtcolorTest, Yuv444RepeatsChromaAndPicksTheBottomRight) {
  for (const cv::Size size : kEvenSizes) {
    const Nv12 frame(size);
    cv::Mat planes[3];
    // Returning Y, U and V unchanged in place of colours makes the helper spread each chroma pair
    // over its 2 by 2 block, which is the 4:4:4 picture wanted here.
    cv::split(frame.ToRgb([](int y, int u, int v) { return cv::Vec3i(y, u, v); }), planes);
    const cv::Mat repeated = Stacked(planes[0], Stacked(planes[1], planes[2]));
    cv::Mat1b bottom_right = repeated.clone();
    // The walk starts below the luma, which stays whole. The height is even, so a row of the
    // stacked image has the same parity as in its own plane.
    for (int y = size.height; y < repeated.rows; ++y) {
      // The factor is 1 where column and row are both odd and 0 elsewhere. Only the bottom-right
      // sample of each block survives, so a kernel that averaged the block or took another corner
      // would not return the original chroma.
      for (int x = 0; x < size.width; ++x) bottom_right(y, x) *= x & y & 1;
    }
    for (const bool nv21 : {false, true}) {
      const cv::Mat yuv420 = nv21 ? frame.nv21() : frame.nv12();
      ExpectBackEnds(kCpuImpls, yuv420, repeated, [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
        // The comparison helper hands over one tall matrix; the planar header lays three planes
        // over that same memory, so what the kernel writes is found there afterwards.
        ZolvicMat planar = AsPlanar(*dst);
        return ZolvicCvtcolorImpl(
            src, &planar, nv21 ? ZOLVIC_CVT_NV212YUV444 : ZOLVIC_CVT_NV122YUV444, impl, nullptr);
      });
      ExpectBackEnds(
          kCpuImpls, bottom_right, yuv420, [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
            ZolvicMat planar = AsPlanar(*src);
            return ZolvicCvtcolorImpl(&planar, dst,
                                      nv21 ? ZOLVIC_CVT_YUV4442NV21 : ZOLVIC_CVT_YUV4442NV12, impl,
                                      nullptr);
          });
    }
  }
}

TEST_F(CvtcolorTest, TenBitSamplesMoveToTheTopAndLoseTheirLowBits) {
  for (const cv::Size size : kEvenSizes) {
    // The upper bound is exclusive, so samples run from 0 to 1023, the range of 10 bits.
    const cv::Mat y = RandomMat(size, CV_16U, 0, 1024, 1);
    // Deriving V from U keeps it within 10 bits and makes the planes differ everywhere, as U + V
    // is odd, so mixed-up planes show.
    const cv::Mat u = RandomMat(size / 2, CV_16U, 0, 1024, 2), v = 1023 - u;
    // Multiplying by 64 moves a sample up by 6 bits, and the largest, 1023 * 64 = 65472, still
    // fits 16 bits. Interleaving U and V and dropping to one channel gives rows as wide as the
    // luma.
    const cv::Mat top_y = y * 64, top_uv = WithChannel(u, v).reshape(1) * 64;
    ExpectBackEnds(kCpuImpls, {y, Stacked(u, v)}, {top_y, top_uv},
                   [](ZolvicMat* const* in, ZolvicMat* const* out, int impl) {
                     return ZolvicCvtcolorYUVToYUVImpl(in[0], in[1], out[0], out[1],
                                                       ZOLVIC_CVT_I4202P010, impl, nullptr);
                   });
    const cv::Mat p010 = Stacked(top_y, top_uv);
    cv::Mat nv12;
    // The low byte is cleared before dividing because the conversion rounds. Sample 511 is stored
    // as 32704, and 32704 / 256 = 127.75 would become 128, whereas the masked value gives 127, the
    // plain top byte.
    cv::Mat(p010 & 0xff00).convertTo(nv12, CV_8U, 1.0 / 256);
    ExpectOnePlane(kCpuImpls, ZOLVIC_CVT_P0102NV12, p010, nv12, 0);
  }
}

// Only the sizes of the 16-bit planes count: a luma of two channels is converted sample by sample.
TEST_F(CvtcolorTest, TenBitPlanesAreCheckedByTheirSizesAlone) {
  for (const int impl : kCpuImpls) {
    SCOPED_TRACE(impl);
    const cv::Mat luma = RandomMat({16, 4}, CV_16U, 0, 1024, 3);
    const cv::Mat u = RandomMat({8, 2}, CV_16U, 0, 1024, 4), v = 1023 - u;
    // The luma destination has two channels of 16 bits, so a row holds 32 samples where the source
    // row has 16. The sizes still agree at 16 by 4, and the call must succeed.
    TestMat src_y(luma), src_uv(Stacked(u, v)), dst_y({16, 4}, CV_16UC2), dst_uv({16, 2}, CV_16U);
    ASSERT_EQ(ZolvicCvtcolorYUVToYUVImpl(src_y.get(), src_uv.get(), dst_y.get(), dst_uv.get(),
                                         ZOLVIC_CVT_I4202P010, impl, nullptr),
              0);
    // Seen as one channel, the first 16 samples of each row hold the converted luma; the other
    // half of the row is not compared.
    const cv::Mat samples = dst_y.cv().reshape(1).colRange(0, 16);
    EXPECT_EQ(cv::norm(samples, cv::Mat(luma * 64), cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(dst_uv.cv(), cv::Mat(WithChannel(u, v).reshape(1) * 64), cv::NORM_INF), 0);
  }
}

// Only the sizes of a 4:2:0 frame count against planar 4:4:4: one of two channels is read and
// written byte by byte over its width.
TEST_F(CvtcolorTest, Yuv444FramesAreCheckedByTheirSizesAlone) {
  for (const int impl : kCpuImpls) {
    SCOPED_TRACE(impl);
    const cv::Mat wide = RandomMat({16, 6}, CV_8UC2);
    // A row of this two-channel frame has 32 bytes, of which the conversion uses the first 16, as
    // many as the frame is wide.
    const cv::Mat bytes = wide.reshape(1).colRange(0, 16);
    TestMat frame(wide), planes({16, 12}, CV_8U), back({16, 6}, CV_8UC2);
    ZolvicMat yuv444 = AsPlanar(*planes.get());
    ASSERT_EQ(ZolvicCvtcolorImpl(frame.get(), &yuv444, ZOLVIC_CVT_NV122YUV444, impl, nullptr), 0);
    EXPECT_EQ(cv::norm(planes.cv().rowRange(0, 4), bytes.rowRange(0, 4), cv::NORM_INF), 0);
    // The U plane starts at row 4, so row 5, column 1 is the bottom-right sample of its first
    // block. It must repeat the first chroma byte, found at row 4 of the frame.
    EXPECT_EQ(planes.cv().at<uint8_t>(5, 1), bytes.at<uint8_t>(4, 0));  // U of the first block.
    ASSERT_EQ(ZolvicCvtcolorImpl(&yuv444, back.get(), ZOLVIC_CVT_YUV4442NV12, impl, nullptr), 0);
    EXPECT_EQ(cv::norm(back.cv().reshape(1).colRange(0, 16), bytes, cv::NORM_INF), 0);
  }
}

TEST_F(CvtcolorTest, RefusesBadFramesBeforeWriting) {
  // Each case breaks a rule: a height that is no multiple of three, a height that does not fit the
  // picture, a wrong element type or channel count, an odd width, or unequal sizes. The case with
  // a 601 code has matching sizes, so there it is the code that the one-plane entry refuses.
  const struct {
    ZolvicCvtCode code;
    cv::Size src_size, dst_size;
    int src_type, dst_type;
  } cases[] = {
      {ZOLVIC_CVT_NV122BGR, {16, 7}, {16, 4}, CV_8U, CV_8UC3},
      {ZOLVIC_CVT_NV122BGR, {16, 9}, {16, 4}, CV_8U, CV_8UC3},
      {ZOLVIC_CVT_NV122BGR, {16, 6}, {16, 4}, CV_8U, CV_16UC3},
      {ZOLVIC_CVT_NV122BGRY, {16, 6}, {16, 4}, CV_8U, CV_8UC3},
      {ZOLVIC_CVT_RGB2NV12, {15, 4}, {15, 6}, CV_8UC3, CV_8U},
      {ZOLVIC_CVT_RGB2NV12, {16, 4}, {14, 6}, CV_8UC3, CV_8U},
      {ZOLVIC_CVT_BGR2GRAY, {16, 4}, {16, 2}, CV_8UC3, CV_8U},
      {ZOLVIC_CVT_YUV4442NV12, {16, 4}, {16, 6}, CV_8UC3, CV_8U},
      {ZOLVIC_CVT_P0102NV12, {16, 6}, {16, 3}, CV_16U, CV_8U},
      {ZOLVIC_CVT_NV122RGB_601, {16, 6}, {16, 4}, CV_8U, CV_8UC3},
      {ZOLVIC_CVT_TP102P010, {16, 6}, {16, 6}, CV_16U, CV_16U},
  };
  for (const auto& c : cases) {
    TestMat src(RandomMat(c.src_size, c.src_type)), dst(c.dst_size, c.dst_type);
    EXPECT_EQ(ZolvicCvtcolor(src.get(), dst.get(), c.code), -1) << "case " << &c - cases;
    // An implementation that these conversions do not offer gives -5 for the same matrices, so
    // that answer does not depend on what is wrong with the frame.
    EXPECT_EQ(ZolvicCvtcolorImpl(src.get(), dst.get(), c.code, ZOLVIC_IMPL_CDSP, nullptr), -5);
    EXPECT_TRUE(dst.untouched());
  }

  // All other sizes fit: 6 rows of 4:2:0 and 12 rows of three planes both mean 4 picture rows. The
  // odd width alone has to cause the refusal.
  TestMat odd_420({15, 6}, CV_8U), odd_planes({15, 12}, CV_8U);
  ZolvicMat odd_444 = AsPlanar(*odd_planes.get());
  EXPECT_EQ(ZolvicCvtcolor(odd_420.get(), &odd_444, ZOLVIC_CVT_NV122YUV444), -1);
}

TEST_F(CvtcolorTest, ChecksEachSeparatePlane) {
  TestMat rgb({16, 4}, CV_8UC3);
  // In the first two shapes the rows add up to 6, as in a correct frame for 4 picture rows, so
  // checking the sum would not be enough. In the third the chroma has half the needed width.
  const cv::Size shapes[][2] = {{{16, 5}, {16, 1}}, {{16, 2}, {16, 4}}, {{16, 4}, {8, 2}}};
  for (const auto& shape : shapes) {
    TestMat y(shape[0], CV_8U), uv(shape[1], CV_8U);
    EXPECT_EQ(ZolvicCvtcolorYUVToRGB(y.get(), uv.get(), rgb.get(), ZOLVIC_CVT_NV122RGB_601), -1);
    EXPECT_EQ(ZolvicCvtcolorRGBToYUV(rgb.get(), y.get(), uv.get(), ZOLVIC_CVT_RGB2NV12_601), -1);
    // The matrices serve as source in one call and destination in the other, so all three have to
    // be unchanged.
    EXPECT_TRUE(rgb.untouched() && y.untouched() && uv.untouched());
  }
  {
    // Chroma rows are read a luma pitch apart: a tighter chroma would be read past its end.
    TestMat y({16, 4}, CV_8U, 16), uv({16, 2}, CV_8U, 0);
    Reports reports;
    EXPECT_EQ(ZolvicCvtcolorYUVToRGB(y.get(), uv.get(), rgb.get(), ZOLVIC_CVT_NV122RGB_601), -1);
    // The luma pitch is 32 and the chroma holds 2 * 16 = 32 bytes, so a second row at byte 32
    // would lie wholly past them. The messages arrive from the inside out: the band kernel, the
    // step that runs the bands, then the back end.
    ExpectReported(reports, {{-1, "YUVSepCvt601Nv12ToRgbU8NeonFunc", "y || uv mat param error."},
                             {-4, "YUVSepCvt601Nv12ToRgbU8Neon", "task: error\n"},
                             {-1, "ZolvicCvtcolorYUVToRGBNeon",
                              "Convert 601 NV12(YUV sep) to RGB neon impl"}});
    EXPECT_TRUE(rgb.untouched());
  }
  // Chroma of bytes would be read and written as 16-bit samples past the end of its rows.
  TestMat y({16, 4}, CV_16U), u_over_v({8, 4}, CV_8U), uv({16, 2}, CV_8U);
  // The capture has to exist before the call whose messages it collects.
  Reports reports;
  EXPECT_EQ(
      ZolvicCvtcolorYUVToYUV(y.get(), u_over_v.get(), y.get(), uv.get(), ZOLVIC_CVT_I4202P010), -1);
  // The kernel names the bad format first, and the back end then adds the message of the table row
  // that it was running.
  ExpectReported(reports,
                 {{-1, "YUVSepCvtI420ToP010U16Neon", "bad mat format\n"},
                  {-1, "ZolvicCvtcolorYUVToYUVNeon", "Convert I420 to P010(YUV sep) Neon impl"}});
  EXPECT_TRUE(uv.untouched());
}

TEST_F(CvtcolorTest, RefusesWithTheTextsOfItsTable) {
  TestMat bgr({8, 4}, CV_8UC3), gray({8, 4}, CV_8U), numeric({8, 4}, CV_8UC3);
  // The pixels and sizes stay valid; this flag alone makes the back end refuse the matrix as not
  // being an image.
  numeric->flag |= ZOLVIC_MAT_KIND_NUMERIC;
  // The code is taken as an int and cast, and the destination is always the same gray matrix, so a
  // single check at the end covers these calls.
  const auto cvt = [&](ZolvicMat* src, int code, int impl) {
    return ZolvicCvtcolorImpl(src, gray.get(), static_cast<ZolvicCvtCode>(code), impl, nullptr);
  };
  // Each case holds a label, the call, the status it must return, the name that reports and the
  // text reported.
  const ReportCase cases[] = {
      {"the DSP", [&] { return cvt(bgr.get(), ZOLVIC_CVT_BGR2GRAY, ZOLVIC_IMPL_CDSP); }, -5,
       "ZolvicCvtcolorImpl", "impl type error"},
      {"null", [&] { return cvt(nullptr, ZOLVIC_CVT_BGR2GRAY, ZOLVIC_IMPL_NONE); }, -4,
       "ZolvicCvtcolorImpl", "null ptr"},
      {"TP10 on NEON", [&] { return cvt(bgr.get(), ZOLVIC_CVT_TP102P010, ZOLVIC_IMPL_NEON); }, -1,
       "ZolvicCvtcolorNeon", "get func fail"},
      {"separate-plane code", [&] { return cvt(bgr.get(), ZOLVIC_CVT_NV122RGB_601, 1); }, -1,
       "ZolvicCvtcolorNone", "get func fail"},
      {"numeric", [&] { return cvt(numeric.get(), ZOLVIC_CVT_BGR2GRAY, ZOLVIC_IMPL_NONE); }, -5,
       "ZolvicCvtcolorNone", "not img mat"},
      {"a row without a kernel",
       [&] {
         // A table made for this test can hold a row that matches the code but has no kernel. The
         // lookup succeeds, and the missing function must be reported as -4 under the name passed
         // in, not called.
         static constexpr cvt::Row<> kRows[] = {
             {cvt::KeysOf(ZOLVIC_CVT_BGR2GRAY), nullptr, "Convert BRG to Gray"}};
         return cvt::ConvertOnePlane(kRows, *bgr.get(), *gray.get(), ZOLVIC_CVT_BGR2GRAY,
                                     {__LINE__, "BgrToGrayDispatcher"});
       },
       -4, "BgrToGrayDispatcher", "null ptr"},
      {"four planes on the GPU",
       [&] {
         return ZolvicCvtcolorYUVToYUVImpl(gray.get(), gray.get(), gray.get(), gray.get(),
                                           ZOLVIC_CVT_I4202P010, ZOLVIC_IMPL_OPENCL, nullptr);
       },
       -5, "ZolvicCvtcolorYUVToYUVImpl", "impl type error"},
  };
  ExpectReports(cases);
  EXPECT_TRUE(gray.untouched());

  // A kernel reports under its own name, its back end under the row's.
  TestMat odd({7, 4}, CV_8UC3), odd_gray({7, 4}, CV_8U);
  // A width of 7 gets past the back end's own checks and is refused in the kernel, so two messages
  // are expected, the kernel's before the row's.
  for (const auto& [impl, kernel, row] :
       {std::tuple{ZOLVIC_IMPL_NONE, "CvtBgrToGrayU8C", "Convert BRG to Gray none impl"},
        {ZOLVIC_IMPL_NEON, "CvtBgrToGrayU8Neon", "Convert BRG to Gray neon impl"}}) {
    Reports reports;
    EXPECT_EQ(ZolvicCvtcolorImpl(odd.get(), odd_gray.get(), ZOLVIC_CVT_BGR2GRAY, impl, nullptr),
              -1);
    ExpectReported(
        reports,
        {{-1, kernel, "width and height need to align to 2\n"},
         {-1, impl == ZOLVIC_IMPL_NONE ? "ZolvicCvtcolorNone" : "ZolvicCvtcolorNeon", row}});
  }
  EXPECT_TRUE(odd_gray.untouched());
}

// The portable NV21 kernels to BGR and RGB log a refusal of dimensions under their own names; the
// others report it. Their back end reports the row either way.
TEST_F(CvtcolorTest, PortableNv21KernelsLogARefusalOfDimensions) {
  constexpr char kText[] = "dim of src and dst should be 3\n";
  TestMat frame({16, 6}, CV_8U), rgb({16, 4}, CV_8UC3);
  // Working on a copy of the header lets the dimension count be wrong while the frame it came from
  // stays valid. The separate planes are derived after the change, so that they carry it too.
  ZolvicMat flat = *frame.get();
  flat.dims = 2;
  Planes planes(flat);
  const struct {
    ZolvicCvtCode code;
    bool separate;
    const char* kernel;
    const char* row;
    bool logs;
  } cases[] = {
      {ZOLVIC_CVT_NV212BGR, false, "CvtNv21ToBgrU8C", "Convert NV21 to BGR none impl", true},
      {ZOLVIC_CVT_NV212RGB, false, "CvtNv21ToRgbU8C", "Convert NV21 to RGB none impl", true},
      {ZOLVIC_CVT_NV212RGB, true, "YUVSepCvtNv21ToRgbU8C", "Convert NV21(YUV sep) to RGB none impl",
       true},
      {ZOLVIC_CVT_NV122BGR, false, "CvtNv12ToBgrU8C", "Convert NV12 to BGR none impl", false},
      {ZOLVIC_CVT_NV212RGB_601, true, "YUVSepCvt601Nv21ToRgbU8C",
       "Convert 601 NV21(YUV sep) to RGB none impl", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kernel);
    // A fresh capture for each case keeps one kernel's log text from satisfying the check of the
    // next.
    const stand_in::LogCapture log;
    Reports reports;
    const int status =
        c.separate ? ZolvicCvtcolorYUVToRGBImpl(&planes.y, &planes.uv, rgb.get(), c.code,
                                                ZOLVIC_IMPL_NONE, nullptr)
                   : ZolvicCvtcolorImpl(&flat, rgb.get(), c.code, ZOLVIC_IMPL_NONE, nullptr);
    EXPECT_EQ(status, -1);
    const char* back_end = c.separate ? "ZolvicCvtcolorYUVToRGBNone" : "ZolvicCvtcolorNone";
    // A kernel that logs leaves one report, its back end's; the others leave two, with the same
    // text moved from the log into the first report.
    if (c.logs) {
      // The opening bracket and the trailing space pin down the whole name. Without the bracket,
      // CvtNv21ToRgbU8C would also be found inside YUVSepCvtNv21ToRgbU8C.
      EXPECT_THAT(log.Text(), testing::HasSubstr(std::string("[") + c.kernel + " "));
      EXPECT_THAT(log.Text(), testing::HasSubstr(kText));
      ExpectReported(reports, {{-1, back_end, c.row}});
    } else {
      ExpectReported(reports, {{-1, c.kernel, kText}, {-1, back_end, c.row}});
    }
  }
  EXPECT_TRUE(rgb.untouched());
}

// The matrices of the back ends' refusals of a missing one, and the four dispatchers' cases.
struct NullCaseMats {
  // The sizes form one valid set: a 16 by 4 picture as a whole frame, as separate planes, as BGR,
  // and as 16-bit planes with U over V on the source side. A refusal can then come only from the
  // matrix that is left out.
  TestMat frame{{16, 6}, CV_8U}, y{{16, 4}, CV_8U}, uv{{16, 2}, CV_8U}, bgr{{16, 4}, CV_8UC3};
  TestMat y16{{16, 4}, CV_16U}, u_over_v{{8, 4}, CV_16U}, uv16{{16, 2}, CV_16U};

  bool Untouched() const {
    return frame.untouched() && bgr.untouched() && y.untouched() && uv.untouched() &&
           y16.untouched() && uv16.untouched();
  }
};

// Builds one case for each dispatcher, leaving out a different argument each time: the
// destination, the chroma source, the colour source and the chroma destination. The names follow
// the same order. The returned calls hold a reference to the matrices, so these must outlive the
// vector.
template <typename OnePlane, typename ToRgb, typename ToYuv, typename ToP010>
std::vector<ReportCase> DispatcherNullCases(NullCaseMats& m, std::array<const char*, 4> names,
                                            OnePlane one_plane, ToRgb to_rgb, ToYuv to_yuv,
                                            ToP010 to_p010, int bands) {
  return {
      {"one plane",
       [&m, one_plane] { return one_plane(m.frame.get(), nullptr, ZOLVIC_CVT_NV122BGR); }, -4,
       names[0], "null ptr"},
      {"to RGB",
       [&m, to_rgb, bands] {
         return to_rgb(m.y.get(), nullptr, m.bgr.get(), ZOLVIC_CVT_NV122RGB, bands);
       },
       -4, names[1], "null ptr"},
      {"to YUV",
       [&m, to_yuv, bands] {
         return to_yuv(nullptr, m.y.get(), m.uv.get(), ZOLVIC_CVT_RGB2NV12, bands);
       },
       -4, names[2], "null ptr"},
      {"to P010",
       [&m, to_p010, bands] {
         return to_p010(m.y16.get(), m.u_over_v.get(), m.y16.get(), nullptr, ZOLVIC_CVT_I4202P010,
                        bands);
       },
       -4, names[3], "null ptr"},
  };
}

// Each of `calls` returns -4 and logs "[name line] NULL POINTER ERROR!\n" with no report.
void ExpectLoggedNulls(std::initializer_list<std::pair<const char*, std::function<int()>>> calls) {
  // One capture spans all the calls, so the text accumulates. The kernel's name is looked for
  // right after its own call, the common message once at the end.
  const stand_in::LogCapture log;
  Reports reports;
  for (const auto& [kernel, call] : calls) {
    EXPECT_EQ(call(), -4) << kernel;
    EXPECT_THAT(log.Text(), testing::HasSubstr(std::string("[") + kernel + " "));
  }
  // An empty list demands that nothing was reported: these kernels tell of the refusal through the
  // log alone.
  ExpectReported(reports, {});
  EXPECT_THAT(log.Text(), testing::HasSubstr("NULL POINTER ERROR!\n"));
}

// The portable back end and its kernels refuse a missing matrix before they read any; the I420 and
// grey kernels to BGR log the refusal with their name and line instead of reporting it.
TEST_F(CvtcolorTest, PortableBackEndRefusesMissingMatrices) {
  constexpr char kNull[] = "NULL POINTER ERROR!\n";
  NullCaseMats m;
  std::vector<ReportCase> cases =
      DispatcherNullCases(m,
                          {"ZolvicCvtcolorNone", "ZolvicCvtcolorYUVToRGBNone",
                           "ZolvicCvtcolorRGBToYUVNone", "ZolvicCvtcolorYUVToYUVNone"},
                          ZolvicCvtcolorNone, ZolvicCvtcolorYUVToRGBNone,
                          ZolvicCvtcolorRGBToYUVNone, ZolvicCvtcolorYUVToYUVNone, 0);
  // These kernels are called directly because a back end stops a missing matrix itself, with the
  // text "null ptr", before it reaches a kernel. The kernels' own check has a different message.
  cases.insert(cases.end(),
               {{"one-plane kernel", [&] { return CvtNv12ToBgrU8C(nullptr, m.bgr.get()); }, -4,
                 "CvtNv12ToBgrU8C", kNull},
                {"separate-plane kernel",
                 [&] { return YUVSepCvtRgbToNv12U8C(m.bgr.get(), m.y.get(), nullptr, 0); }, -4,
                 "YUVSepCvtRgbToNv12U8C", kNull},
                {"P010 kernel",
                 [&] {
                   return YUVSepCvtI420ToP010U16None(m.y16.get(), nullptr, m.y16.get(),
                                                     m.uv16.get(), 0);
                 },
                 -4, "YUVSepCvtI420ToP010U16None", kNull}});
  ExpectReports(cases);
  // These two are kept out of the list above because they make no report for it to match.
  ExpectLoggedNulls({{"CvtGrayToBgrU8C", [&] { return CvtGrayToBgrU8C(m.y.get(), nullptr); }},
                     {"CvtI420ToBgrU8C", [&] { return CvtI420ToBgrU8C(nullptr, m.bgr.get()); }}});
  EXPECT_TRUE(m.Untouched());
}

// The NEON back end and its kernels refuse a missing matrix before they read any; the I420 kernels
// and the grey one to BGR log the refusal with their name and line instead of reporting it.
TEST_F(CvtcolorTest, NeonBackEndRefusesMissingMatrices) {
  constexpr char kNull[] = "NULL POINTER ERROR!\n";
  NullCaseMats m;
  std::vector<ReportCase> cases =
      DispatcherNullCases(m,
                          {"ZolvicCvtcolorNeon", "ZolvicCvtcolorYUVToRGBNeon",
                           "ZolvicCvtcolorRGBToYUVNeon", "ZolvicCvtcolorYUVToYUVNeon"},
                          ZolvicCvtcolorNeon, ZolvicCvtcolorYUVToRGBNeon,
                          ZolvicCvtcolorRGBToYUVNeon, ZolvicCvtcolorYUVToYUVNeon, 1);
  // The layout kernel gets an 8-bit frame where 16-bit samples belong, yet must answer -4 for the
  // missing destination, so the null check has to come before any check of format. The band
  // kernels are called directly with a start and an end, as a band would be.
  cases.insert(
      cases.end(),
      {{"one-plane kernel", [&] { return CvtNv12ToBgrU8Neon(nullptr, m.bgr.get()); }, -4,
        "CvtNv12ToBgrU8Neon", kNull},
       {"layout kernel", [&] { return CvtP010ToNv12U16Neon(m.frame.get(), nullptr); }, -4,
        "CvtP010ToNv12U16Neon", kNull},
       {"band kernel to RGB",
        [&] { return YUVSepCvt601Nv12ToRgbU8NeonFunc(m.y.get(), m.uv.get(), nullptr, 0, 4); }, -4,
        "YUVSepCvt601Nv12ToRgbU8NeonFunc", kNull},
       {"band kernel to YUV",
        [&] { return YUVSepCvtRgbToNv12U8NeonFunc(m.bgr.get(), nullptr, m.uv.get(), 0, 4); }, -4,
        "YUVSepCvtRgbToNv12U8NeonFunc", kNull},
       {"P010 kernel",
        [&] {
          return YUVSepCvtI420ToP010U16Neon(m.y16.get(), nullptr, m.y16.get(), m.uv16.get(), 1);
        },
        -4, "YUVSepCvtI420ToP010U16Neon", kNull}});
  ExpectReports(cases);
  ExpectLoggedNulls(
      {{"CvtGrayToBgrU8Neon", [&] { return CvtGrayToBgrU8Neon(m.y.get(), nullptr); }},
       {"CvtI420ToBgrU8Neon", [&] { return CvtI420ToBgrU8Neon(nullptr, m.bgr.get()); }},
       {"CvtBgrToI420U8Neon", [&] { return CvtBgrToI420U8Neon(m.bgr.get(), nullptr); }}});
  // No kernel may have written to the matrices it did receive before noticing the one that was
  // missing.
  EXPECT_TRUE(m.Untouched());
}

}  // namespace
}  // namespace zolvic
