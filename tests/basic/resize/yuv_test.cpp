/*
 * Resizes whole 4:2:0 frames, regions of them and stacked planes, and normalises images to float,
 * on both CPU back ends. The accuracy tests wrap a call in a lambda that takes the views and a
 * back end, and ExpectBackEnds holds its output against an oracle's. The refusal tests instead
 * list calls with the code each returns and the chain of reports it leaves, innermost first. Those
 * calls share their views, so a case that alters a shape relies on the callback that restores it
 * before the next. A 4:2:0 frame is a single-channel view with its luma rows first and half as
 * many chroma rows below, so a 16 by 8 frame is 16 wide and 12 high.
 */
#include "basic/resize/oracle.h"
#include "basic/resize/reference.h"
#include "support/allocation_seam.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using ResizeYuvTest = EngineTest;

// Both CPU back ends give these to the byte.
constexpr FrameMethod kExactFrameMethods[] = {
    {ZOLVIC_RESIZE_NEAREST, Nearest, 0}, {ZOLVIC_RESIZE_BILINEAR, reference::BilinearBytes, 0}};

// Every width and height here is even, since the 4:2:0 kernels refuse odd ones. The pairs cover an
// exact halving, a fourfold enlargement, equal sizes, a height shrunk by 7 (14 to 2) and ratios
// that are not whole, such as 360 to 64, which is 5.625.
const Scaling kFrameScalings[] = {{{2, 2}, {18, 6}},    {{68, 20}, {34, 10}}, {{16, 8}, {64, 32}},
                                  {{70, 22}, {26, 30}}, {{20, 12}, {20, 12}}, {{8, 14}, {6, 2}},
                                  {{360, 12}, {64, 8}}, {{200, 10}, {98, 6}}};

// NV12 and NV21 differ only in the order of the two chroma bytes, and a resize keeps that order,
// so one oracle serves both formats.
TEST_F(ResizeYuvTest, ResizesEachPlaneOfAFrame) {
  for (const auto& m : kExactFrameMethods) {
    for (const uint32_t format : {ZOLVIC_IMG_NV12, ZOLVIC_IMG_NV21}) {
      const auto resize = [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
        return ZolvicResizeYUVImpl(src, dst, m.method, format, impl, nullptr);
      };
      for (const auto [from, to] : kFrameScalings) {
        const cv::Mat frame = RandomFrame(from);
        // The braces build a region at the origin with the size of the frame, so the oracle for
        // regions also serves whole frames.
        const cv::Mat expected = ResizedFrame(frame, {{}, from}, to, m.oracle);
        ExpectBackEnds(kCpuImpls, frame, expected, resize, m.tolerance);

        // The portable result becomes the expectation for NEON, so the two back ends are also held
        // against each other, without the oracle and its tolerance.
        TestMat src(frame), portable(expected.size(), CV_8U);
        ASSERT_EQ(resize(src.get(), portable.get(), ZOLVIC_IMPL_NONE), ZOLVIC_OK);
        ExpectBackEnds({ZOLVIC_IMPL_NEON}, frame, portable.cv(), resize);
      }
    }
  }
}

// The first region starts at the odd point (3, 5): only a region's size has to be even, not its
// origin. The second ends exactly on the frame's edges, as 18 + 22 = 40 and 10 + 14 = 24, and the
// third is the smallest that holds a whole chroma pair.
TEST_F(ResizeYuvTest, ResizesARegionAndReadsOnlyInsideIt) {
  const cv::Mat frame = RandomFrame({40, 24});
  for (const auto& m : kExactFrameMethods) {
    for (const cv::Rect region : {cv::Rect(3, 5, 12, 8), {18, 10, 22, 14}, {0, 0, 2, 2}}) {
      const auto resize = [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
        return ZolvicResizeYUVRoiImpl(src, dst, m.method, ZOLVIC_IMG_NV21, {region.x, region.y},
                                      {region.width, region.height}, impl, nullptr);
      };
      ExpectBackEnds(kCpuImpls, frame, ResizedFrame(frame, region, {34, 10}, m.oracle), resize,
                     m.tolerance);
    }
  }
}

// The three planes lie one below the other in a single-channel view, so a source of height h has 3
// * h rows. Each plane is resized on its own at full resolution, which is why odd sizes are
// allowed here and not for 4:2:0.
TEST_F(ResizeYuvTest, ResizesStackedPlanesOfAnySize) {
  const auto resize = [](ZolvicMat* src, ZolvicMat* dst, int impl) {
    return ZolvicResizeYUVImpl(src, dst, ZOLVIC_RESIZE_BILINEAR, ZOLVIC_IMG_PRGB, impl, nullptr);
  };
  for (const auto [from, to] : kOddScalings) {
    cv::Mat input, expected;
    for (int plane = 0; plane < 3; ++plane) {
      // The plane number goes into both draws, so that the expected plane is computed from the
      // same pixels as the input; the two calls must stay alike.
      input.push_back(RandomMat(from, CV_8U, plane));
      expected.push_back(reference::BilinearU8(RandomMat(from, CV_8U, plane), to));
    }
    ExpectBackEnds(kCpuImpls, input, expected, resize);
  }
}

// A frame's views are rows of their width in bytes: neither their channels nor their layouts are
// looked at.
TEST_F(ResizeYuvTest, TakesEachViewAsRowsOfItsWidthInBytes) {
  const cv::Mat frame = RandomFrame({16, 8});
  for (const auto& m : kExactFrameMethods) {
    const cv::Mat expected = ResizedFrame(frame, cv::Rect(0, 0, 16, 8), {8, 4}, m.oracle);
    for (const int impl : kCpuImpls) {
      for (const bool whole : {true, false}) {
        SCOPED_TRACE(testing::Message() << m.method << " " << impl << " " << whole);
        // The destination needs 8 bytes in each of 6 rows (4 of luma, 2 of chroma) but gets rows
        // of 8 * 3 = 24 bytes. The false channel count on the source and the changed layout flag
        // on the destination must make no difference.
        TestMat src(frame), dst({8, 6}, CV_8UC3);
        src->shape.img.c = 2;
        dst->flag &= ~3U;  // Channels first.
        ASSERT_EQ(whole ? ZolvicResizeYUVImpl(src.get(), dst.get(), m.method, ZOLVIC_IMG_NV12, impl,
                                              nullptr)
                        : ZolvicResizeYUVRoiImpl(src.get(), dst.get(), m.method, ZOLVIC_IMG_NV12,
                                                 {0, 0}, {16, 8}, impl, nullptr),
                  ZOLVIC_OK);
        // Seen as one channel, the destination has 24 columns, of which the first 8 hold the
        // frame.
        EXPECT_TRUE(MatsNear(dst.cv().reshape(1).colRange(0, 8), expected));
      }
    }
  }
}

// The 2 passed as method is the bilinear one. The source without luma has a single row, too few
// for even one luma row with its chroma.
TEST_F(ResizeYuvTest, RefusesBadFramesAndRegions) {
  TestMat src(RandomFrame({16, 8})), odd(RandomFrame({15, 8})), dst({8, 6}, CV_8U);
  TestMat no_luma(RandomMat({16, 1}, CV_8U));
  for (TestMat* bad : {&odd, &no_luma}) {
    EXPECT_EQ(ZolvicResizeYUV(bad->get(), dst.get(), 2, ZOLVIC_IMG_NV12), ZOLVIC_ERR_UNKNOWN);
  }
  EXPECT_EQ(ZolvicResizeYUV(src.get(), dst.get(), 2, ZOLVIC_IMG_I420), ZOLVIC_ERR_UNKNOWN);
  // In a 16 by 8 frame, 13 + 4 = 17 and 5 + 4 = 9 lie just past the edges. INT32_MAX - 1 + 4 does
  // not fit in 32 bits, so a bounds check must not rely on a wrapped sum. The size of -2 has an
  // end, 4 - 2 = 2, that lies inside the frame, so it has to be refused for its sign. The last two
  // are an empty width and an odd one.
  for (const cv::Rect r : {cv::Rect(-2, 0, 4, 4),
                           {0, -1, 4, 4},
                           {13, 0, 4, 4},
                           {0, 5, 4, 4},
                           {INT32_MAX - 1, 0, 4, 4},
                           {4, 4, -2, -2},
                           {0, 0, 0, 4},
                           {0, 0, 3, 4}}) {
    EXPECT_EQ(ZolvicResizeYUVRoi(src.get(), dst.get(), 2, ZOLVIC_IMG_NV12, {r.x, r.y},
                                 {r.width, r.height}),
              ZOLVIC_ERR_UNKNOWN)
        << r;
  }
  // One look at the end is enough, because every call above was given this same destination and
  // none may write to it.
  EXPECT_TRUE(dst.untouched());
}

// The 255 is a divisor: a byte of 51 becomes 0.2. The tolerance leaves room for rounding, as 1 /
// 255 has no exact binary value.
TEST_F(ResizeYuvTest, NormalisesTheNearestPixel) {
  const auto resize = [](ZolvicMat* src, ZolvicMat* dst, int impl) {
    return ZolvicResizeNormImpl(src, dst, ZOLVIC_RESIZE_NEAREST, 255, impl, nullptr);
  };
  for (const auto [from, to] : kOddScalings) {
    const cv::Mat input = RandomMat(from, CV_8UC3);
    ExpectBackEnds(kCpuImpls, input, Converted(Nearest(input, to), CV_32F, 1 / 255.0), resize,
                   1e-6);
  }
}

// This kernel samples by pixel centres, unlike the corner-aligned Nearest used for the other
// resizes. From 9 chroma columns to 6, destination column 1 has its centre at 1.5 * 1.5 = 2.25 and
// takes column 2, where corner alignment would give 1 * 1.5 = 1.5 and column 1.
TEST_F(ResizeYuvTest, NormalisesAFrameToYuv444ByPixelCentres) {
  const cv::Mat y = RandomMat({18, 12}, CV_8U), uv = RandomMat({9, 6}, CV_8UC2);
  // At these sizes no centre lies midway between two pixels.
  for (const cv::Size to : {cv::Size(18, 12), {6, 4}, {54, 60}}) {
    cv::Mat luma, chroma;
    cv::resize(y, luma, to, 0, 0, cv::INTER_NEAREST_EXACT);
    cv::resize(uv, chroma, to, 0, 0, cv::INTER_NEAREST_EXACT);
    for (const int order : {ZOLVIC_CHROMA_NV12, ZOLVIC_CHROMA_NV21}) {
      cv::Mat yuv(to, CV_8UC3);
      // Of the merged channels, 0 is luma and 1 and 2 are the chroma bytes as stored. With order 0
      // (NV12) they go straight across; with order 1 (NV21) the pairs become 2 to 1 and 1 to 2, so
      // the expected output is in Y, U, V order for both.
      cv::mixChannels(std::vector{luma, chroma}, yuv, {0, 0, 1 + order, 1, 2 - order, 2});
      // Dividing a byte by 4 is exact in float, so this comparison passes no tolerance.
      ExpectBackEnds(kCpuImpls, {y, uv}, {Converted(yuv, CV_32F, 0.25)},
                     [=](ZolvicMat* const* in, ZolvicMat* const* out, int impl) {
                       return ZolvicResizeYuvNormImpl(in[0], in[1], out[0], order, 4, impl,
                                                      nullptr);
                     });
    }
  }
}

// An empty destination goes to the kernel like any other. The kernel's own checks come first, and
// then it refuses the empty sizes, on which it cannot sample.
TEST_F(ResizeYuvTest, KernelsTakeAnEmptyDestination) {
  TestMat src(RandomFrame({16, 8})), odd(RandomFrame({15, 8}));
  TestMat dst({8, 6}, CV_8U);
  // The size is cleared when the returned closure runs, not when the table of cases is built, so
  // the cases do not disturb one another.
  const auto frame = [&](TestMat& from, uint32_t format, int method, int impl, bool no_width) {
    return [&from, &dst, format, method, impl, no_width] {
      (no_width ? dst->shape.img.w : dst->shape.img.h) = 0;
      return ZolvicResizeYUVImpl(from.get(), dst.get(), method, format, impl, nullptr);
    };
  };
  const auto region = [&](ZolvicPoint origin, int impl) {
    return [&src, &dst, origin, impl] {
      dst->shape.img.w = 0;  // Its data bytes still fill its rows.
      return ZolvicResizeYUVRoiImpl(src.get(), dst.get(), ZOLVIC_RESIZE_BILINEAR, ZOLVIC_IMG_NV12,
                                    origin, {8, 4}, impl, nullptr);
    };
  };
  constexpr int kNone = ZOLVIC_IMPL_NONE, kNeon = ZOLVIC_IMPL_NEON;
  // Two cases show the order of the checks, since their destinations are empty too: the odd frame
  // is refused for its alignment, and the region at 10 with width 8 for ending at 18 in a frame 16
  // wide. Had the empty size been looked at first, both would report a bad mat param.
  const ReportCase cases[] = {
      PassedOnRefusal("bilinear, no width", frame(src, ZOLVIC_IMG_NV12, 2, kNeon, true),
                      "Yuv420BilinearScaleU8Neon", "bad mat param", "ZolvicResizeYUVNeon",
                      "ResizeNV12U8BilinearNEON"),
      PassedOnRefusal("nearest, no height", frame(src, ZOLVIC_IMG_NV12, 1, kNone, false),
                      "Yuv420NearestScaleU8", "bad mat param", "ZolvicResizeYUVNone",
                      "ResizeU8NV12Nearest"),
      PassedOnRefusal("odd frame", frame(odd, ZOLVIC_IMG_NV21, 2, kNone, true),
                      "Yuv420BilinearScaleU8", "width & height must align to 2",
                      "ZolvicResizeYUVNone", "ResizeNV21U8Bilinear"),
      PassedOnRefusal("4:4:4", frame(src, ZOLVIC_IMG_PRGB, 2, kNeon, true),
                      "Yuv444BilinearScaleU8Neon", "bad mat param", "ZolvicResizeYUVNeon",
                      "ResizeYUV444U8BilinearNEON"),
      PassedOnRefusal("region", region({0, 0}, kNeon), "Yuv420BilinearScaleRoiU8Neon",
                      "bad mat param", "ZolvicResizeYUVRoiNeon", "ResizeNV12U8BilinearRoiNeon"),
      PassedOnRefusal("region beyond the frame", region({10, 0}, kNone), "Yuv420BilinearScaleRoiU8",
                      "error: rect (offset + size) gt src size", "ZolvicResizeYUVRoiNone",
                      "ResizeNV12U8BilinearRoi"),
  };
  // The shape must be put back to 1 channel, 6 rows and 8 columns after each case, or the next one
  // would start from a destination already emptied.
  ExpectReports(cases, [&](const ReportCase&) {
    EXPECT_TRUE(dst.untouched());
    dst->shape.img = {1, 6, 8};
  });
}

// A source without pixels is not refused before the look-up: a row's kernel refuses it, and a
// format or method that no row serves fails the look-up.
TEST_F(ResizeYuvTest, KernelsRefuseAnEmptySource) {
  TestMat src(RandomFrame({16, 8})), dst({8, 6}, CV_8U);
  const auto frame = [&](uint32_t format, int method, int impl, bool no_width) {
    return [&src, &dst, format, method, impl, no_width] {
      (no_width ? src->shape.img.w : src->shape.img.h) = 0;
      return ZolvicResizeYUVImpl(src.get(), dst.get(), method, format, impl, nullptr);
    };
  };
  const auto region = [&](int impl) {
    // Channels and height are both zero here, and so is the region, yet the call still reaches the
    // kernel and is refused there.
    return [&src, &dst, impl] {
      src->shape.img.c = 0;
      src->shape.img.h = 0;
      return ZolvicResizeYUVRoiImpl(src.get(), dst.get(), ZOLVIC_RESIZE_NEAREST, ZOLVIC_IMG_NV21,
                                    {0, 0}, {0, 0}, impl, nullptr);
    };
  };
  constexpr int kNone = ZOLVIC_IMPL_NONE, kNeon = ZOLVIC_IMPL_NEON;
  // In the first four cases the kernel reports and the dispatcher passes it on with its row's
  // name. In the last two the dispatcher's report stands alone, which shows that the look-up
  // failed before any kernel ran.
  const ReportCase cases[] = {
      PassedOnRefusal("bilinear, no width", frame(ZOLVIC_IMG_NV12, 2, kNeon, true),
                      "Yuv420BilinearScaleU8Neon", "bad mat param", "ZolvicResizeYUVNeon",
                      "ResizeNV12U8BilinearNEON"),
      PassedOnRefusal("nearest, no height", frame(ZOLVIC_IMG_NV21, 1, kNone, false),
                      "Yuv420NearestScaleU8", "bad mat param", "ZolvicResizeYUVNone",
                      "ResizeNV21U8Nearest"),
      PassedOnRefusal("4:4:4, no height", frame(ZOLVIC_IMG_PRGB, 2, kNone, false),
                      "Yuv444BilinearScaleU8", "bad mat param", "ZolvicResizeYUVNone",
                      "ResizeYUV444U8Bilinear"),
      PassedOnRefusal("region", region(kNeon), "Yuv420NearestScaleRoiU8", "bad mat param",
                      "ZolvicResizeYUVRoiNeon", "ResizeNV21U8NearestRoi"),
      {"I420, no width", frame(ZOLVIC_IMG_I420, 2, kNone, true), -1, "ZolvicResizeYUVNone",
       "get func fail"},
      {"4:4:4 nearest, no height", frame(ZOLVIC_IMG_PRGB, 1, kNeon, false), -1,
       "ZolvicResizeYUVNeon", "get func fail"},
  };
  // The source's shape is what these cases alter, so it is restored here to the 12 rows of 16
  // bytes of a 16 by 8 frame.
  ExpectReports(cases, [&](const ReportCase&) {
    EXPECT_TRUE(dst.untouched());
    src->shape.img = {1, 12, 16};
  });
}

// The nearest frame kernels ask for one table, of the destination's luma columns, and pass on its
// refusal without writing.
TEST_F(ResizeYuvTest, NearestFramesAskForTheColumnTableAlone) {
  TestMat src(RandomFrame({40, 24}));
  // Both back ends run the same nearest kernel, so only the dispatcher and the name of the row
  // tell them apart in the reports.
  const struct {
    bool region;
    int impl;
    const char* kernel;
    const char* dispatcher;
    const char* row;
  } cases[] = {
      {false, ZOLVIC_IMPL_NONE, "Yuv420NearestScaleU8", "ZolvicResizeYUVNone",
       "ResizeU8NV12Nearest"},
      {false, ZOLVIC_IMPL_NEON, "Yuv420NearestScaleU8", "ZolvicResizeYUVNeon",
       "ResizeNV12U8Nearest"},
      {true, ZOLVIC_IMPL_NONE, "Yuv420NearestScaleRoiU8", "ZolvicResizeYUVRoiNone",
       "ResizeNV12U8NearestRoi"},
      {true, ZOLVIC_IMPL_NEON, "Yuv420NearestScaleRoiU8", "ZolvicResizeYUVRoiNeon",
       "ResizeU8NV12NearestRoi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    TestMat dst({26, 21}, CV_8U), refused({26, 21}, CV_8U);
    // The outer call binds a destination and the inner closure does the resize, so the same case
    // can run once to record its requests and once to have one refused.
    const auto resize = [&](TestMat& to) {
      return [&] {
        return c.region ? ZolvicResizeYUVRoiImpl(src.get(), to.get(), ZOLVIC_RESIZE_NEAREST,
                                                 ZOLVIC_IMG_NV12, {3, 5}, {20, 12}, c.impl, nullptr)
                        : ZolvicResizeYUVImpl(src.get(), to.get(), ZOLVIC_RESIZE_NEAREST,
                                              ZOLVIC_IMG_NV12, c.impl, nullptr);
      };
    };
    // The destination is a 26 by 14 frame, 21 rows with its chroma, and the single request is one
    // int for each of the 26 luma columns. Chroma columns and rows ask for no table of their own.
    EXPECT_EQ(SizesAskedFor(resize(dst)), std::vector<uint64_t>{26 * sizeof(int)});
    Reports reports;
    // The 1 makes the first request fail. The call gets a second destination because the first has
    // already been written, and so could not show that nothing was touched.
    EXPECT_EQ(WhileCounting(resize(refused), 1), ZOLVIC_ERR_UNKNOWN);
    ExpectReported(reports,
                   {{-4, c.kernel, "ZolvicAllocateHeap fail..."}, {-1, c.dispatcher, c.row}});
    EXPECT_TRUE(refused.untouched());
  }
}

// The rows of a destination with more channels take three floats for each pixel, and keep the rest.
TEST_F(ResizeYuvTest, NormalisesIntoTheFirstThreeFloatsOfEachPixel) {
  // Pixels are packed by threes even where the view has four channels: in a row of 4 * 4 = 16
  // floats, the 4 pixels fill floats 0 to 11, with pixel 1 starting at float 3 and not 4. Floats
  // 12 to 15 must keep what they held before.
  TestMat rgb(RandomMat({8, 6}, CV_8UC3)), y(RandomMat({8, 6}, CV_8U));
  TestMat uv(RandomMat({4, 3}, CV_8UC2));
  const cv::Mat before = RandomMat({4, 4}, CV_32FC4, 7);
  for (const bool frame : {false, true}) {
    SCOPED_TRACE(frame);
    TestMat exact({4, 4}, CV_32FC3), wider(before);
    const auto normalise = [&](TestMat& dst) {
      return frame ? ZolvicResizeYuvNorm(y.get(), uv.get(), dst.get(), 0, 255)
                   : ZolvicResizeNorm(rgb.get(), dst.get(), 1, 255);
    };
    // The 4:2:0 table keys on three channels out; its kernel takes any view that holds them.
    if (frame) wider->shape.img.c = 3;
    ASSERT_EQ(normalise(exact), ZOLVIC_OK);
    ASSERT_EQ(normalise(wider), ZOLVIC_OK);
    // Flattening to one channel turns the columns into single floats, so that the packed part and
    // the kept tail can be cut at 12.
    const cv::Mat written = wider.cv().reshape(1);
    EXPECT_TRUE(MatsNear(written.colRange(0, 12), exact.cv().reshape(1)));
    EXPECT_TRUE(MatsNear(written.colRange(12, 16), before.reshape(1).colRange(12, 16)));
  }
}

TEST_F(ResizeYuvTest, RefusesBadNormalising) {
  TestMat rgb(RandomMat({8, 6}, CV_8UC3)), y(RandomMat({8, 6}, CV_8U));
  TestMat uv(RandomMat({4, 3}, CV_8UC2)), odd(RandomMat({7, 6}, CV_8U));
  TestMat dst({4, 4}, CV_32FC3), narrow({4, 4}, CV_32F), narrow_u8({4, 4}, CV_8U);
  TestMat planes({4, 4}, CV_32FC3);
  planes->flag &= ~3U;
  constexpr const char* kOdd = "y width & height must align to 2";
  // The number after each call is the code it returns. Where the first report carries a different
  // one, it follows the message: the odd luma is reported as -5 by the worker function, while the
  // caller gets -1.
  const ReportCase cases[] = {
      {"bilinear", [&] { return ZolvicResizeNorm(rgb.get(), dst.get(), 2, 1); }, -5,
       "ZolvicResizeNormImpl", "method not support"},
      // The kernel refuses rows of fewer than three floats a pixel, on the pool.
      PassedOnRefusal(
          "one channel out", [&] { return ZolvicResizeNorm(rgb.get(), narrow.get(), 1, 1); },
          "ResizeNormNearestU8C3CommFunc", "bad mat param", "ZolvicResizeNormNeon",
          "ResizeNormNearestU8C3", {{-4, "ResizeNormNearestU8C3Comm", "task: error\n"}}),
      PassedOnRefusal(
          "planes out", [&] { return ZolvicResizeYuvNorm(y.get(), uv.get(), planes.get(), 1, 1); },
          "NearestNromNv21To444NoneFunc", "bad mat param", "ResizeYuvNormNone",
          "NearestNromNv21To444None", {{-4, "NearestNromNv21To444None", "task: error\n"}}),
      // The look-up comes first: no row takes one channel in, whatever the destination.
      {"one channel in", [&] { return ZolvicResizeNormImpl(y.get(), dst.get(), 1, 1, 1, nullptr); },
       -1, "ZolvicResizeNormNone", "get func fail"},
      {"three channels by area",
       [&] { return ZolvicResizeImpl(rgb.get(), narrow_u8.get(), 4, 0, nullptr); }, -1,
       "ZolvicResizeNeon", "get func fail"},
      {"chroma order 2", [&] { return ZolvicResizeYuvNorm(y.get(), uv.get(), dst.get(), 2, 1); },
       -1, "ResizeYuvNormNone", "get func fail"},
      {"odd luma",
       [&] { return ZolvicResizeYuvNorm(odd.get(), uv.get(), dst.get(), 0, 1); },
       -1,
       "NearestNromNv12To444NoneFunc",
       kOdd,
       -5,
       {{-4, "NearestNromNv12To444None", "task: error\n"},
        {-1, "ResizeYuvNormNone", "NearestNromNv12To444None"}}},
  };
  ExpectReports(cases);
  // This has to come before the calls below, which succeed and write to dst.
  EXPECT_TRUE(dst.untouched() && narrow.untouched() && narrow_u8.untouched() && planes.untouched());
  // Neither the divisor nor the chroma's channels are checked: any view of its bytes serves.
  EXPECT_EQ(ZolvicResizeNorm(rgb.get(), dst.get(), 1, 0), ZOLVIC_OK);
  EXPECT_EQ(ZolvicResizeYuvNorm(y.get(), uv.get(), dst.get(), 0, 0), ZOLVIC_OK);
  // The luma stands in for the chroma: 8 by 6 pixels of luma need 3 chroma rows of 4 pairs, or 8
  // bytes each, and this view has 6 rows of 8 bytes.
  EXPECT_EQ(ZolvicResizeYuvNorm(y.get(), y.get(), dst.get(), 0, 1), ZOLVIC_OK);
}

}  // namespace
}  // namespace zolvic
