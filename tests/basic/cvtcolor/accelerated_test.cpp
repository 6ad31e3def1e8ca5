/*
 * Checks the DSP and OpenCL conversions between YUV and RGB, and from TP10 to P010, against the
 * portable code, real-number formulas and expected refusals. DSP tests compare with
 * ZOLVIC_IMPL_NONE and count the calls that reach the DSP, refusal tests pass operands that must
 * fail before any device work, and GPU tests derive their expected pixels from FullRangeRgb and
 * FullRangeYuv. A refusal is checked by its status and by the reports it leaves. Reports,
 * FaultGuard and DspCapture act within their scope, so each is created before the calls it
 * watches.
 */
#include <adreno/adreno_stand_in.h>
#include <fastrpc/fastrpc_stand_in.h>

#include "conversions.h"
#include "support/faults.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using CvtcolorDspTest = EngineTest;

// With the pitch that the DSP asks for.
TestMat Aligned(const cv::Mat& content, int pitch_pixels = 128) {
  // The second argument is the gap after each row, counted in samples, hence the channel factor:
  // 54 RGB pixels at a pitch of 128 get (128 - 54) * 3 = 222, and 162 + 222 = 384 = 3 * 128. The
  // pitch must not be below the content's width, or the gap turns negative.
  return TestMat(content, (pitch_pixels - content.cols) * content.channels(), Memory::kIon);
}

TEST_F(CvtcolorDspTest, EqualsThePortableResults) {
  const Nv12 frame({54, 10});
  // A pitch of 256 shows that any multiple of 128 will do, and that the luma pitch may differ from
  // the destination's 128.
  TestMat y = Aligned(frame.y, 256), uv = Aligned(frame.uv, 256);
  for (const int number : {400, 401, 500, 501, 502, 503}) {
    const ZolvicCvtCode code{number};
    // Codes 502 and 503 write four channels, the lower ones three.
    const cv::Mat blank = cv::Mat::zeros(10, 54, CV_8UC(number < 502 ? 3 : 4));
    // Only the DSP's destination needs ion memory and the wide pitch; the portable code writes to
    // a tight one.
    TestMat actual = Aligned(blank), expected(blank);
    ASSERT_EQ(ZolvicCvtcolorYUVToRGBImpl(y.get(), uv.get(), actual.get(), code, ZOLVIC_IMPL_CDSP,
                                         nullptr),
              0);
    ZolvicCvtcolorYUVToRGBImpl(y.get(), uv.get(), expected.get(), code, ZOLVIC_IMPL_NONE, nullptr);
    EXPECT_TRUE(MatsNear(actual.cv(), expected.cv())) << code;
  }
  // From here y and uv serve as destinations, so their frame content is overwritten; the loop
  // above has to be done with them first.
  TestMat rgb = Aligned(RandomMat({54, 10}, CV_8UC3)), expected_y(frame.y), expected_uv(frame.uv);
  for (const auto code : {ZOLVIC_CVT_RGB2NV12_601, ZOLVIC_CVT_RGB2NV21_601}) {
    ASSERT_EQ(
        ZolvicCvtcolorRGBToYUVImpl(rgb.get(), y.get(), uv.get(), code, ZOLVIC_IMPL_CDSP, nullptr),
        0);
    ZolvicCvtcolorRGBToYUVImpl(rgb.get(), expected_y.get(), expected_uv.get(), code,
                               ZOLVIC_IMPL_NONE, nullptr);
    EXPECT_TRUE(MatsNear(Stacked(y.cv(), uv.cv()), Stacked(expected_y.cv(), expected_uv.cv())));
  }
}

TEST_F(CvtcolorDspTest, SendsOnlyAlignedFullRangeFrames) {
  const Nv12 frame({54, 10});
  // Builds new ion planes for each call, so that only the code and the three pitches vary between
  // the cases.
  const auto convert = [&](ZolvicCvtCode code, int y_pitch, int uv_pitch, int rgb_pitch) {
    TestMat y = Aligned(frame.y, y_pitch), uv = Aligned(frame.uv, uv_pitch);
    TestMat rgb = Aligned(cv::Mat::zeros(10, 54, CV_8UC3), rgb_pitch);
    return ZolvicCvtcolorYUVToRGBImpl(y.get(), uv.get(), rgb.get(), code, ZOLVIC_IMPL_CDSP,
                                      nullptr);
  };
  // Set up ahead of the refused calls, so that the count at the end would include one that reached
  // the DSP by mistake.
  const stand_in::DspCapture capture;
  {
    // Checked once registered, and refused with -1 whatever was reported.
    Reports reports;
    EXPECT_EQ(convert(ZOLVIC_CVT_NV212BGR_601, 64, 64, 128), -1);
    ExpectReported(reports,
                   {{-5, "YuvSepCvtYuvToRgbCdsp", "stride/channel should be aligned to 128."}});
  }
  // Each pitch is a multiple of 128 here, but luma and chroma must also share one.
  EXPECT_EQ(convert(ZOLVIC_CVT_NV212BGR_601, 128, 256, 128), -1);
  EXPECT_EQ(convert(ZOLVIC_CVT_NV212BGR_601, 128, 128, 100), -1);
  {
    Reports reports;
    EXPECT_EQ(convert(ZOLVIC_CVT_NV122RGB, 128, 128, 128), -1);
    ExpectReported(reports, {{-1, "YuvSepCvtYuvToRgbCdsp", "get info fail"}});
  }
  {
    // Heap memory cannot be registered; all three are deregistered all the same.
    TestMat y(frame.y), uv(frame.uv), rgb({54, 10}, CV_8UC3);
    Reports reports;
    EXPECT_EQ(ZolvicCvtcolorYUVToRGBImpl(y.get(), uv.get(), rgb.get(), ZOLVIC_CVT_NV122RGB_601,
                                         ZOLVIC_IMPL_CDSP, nullptr),
              -1);
    // Registration stops at the first heap plane, which gives one report before the list fails.
    // The last three come from deregistering y, uv and rgb.
    ExpectReported(reports, {{-5, "ZolvicRegCdspMem", "mem is not ion"},
                             {-1, "YuvSepCvtYuvToRgbCdsp", "ZolvicMatList2HvxMatList fail"},
                             {-5, "ZolvicRegCdspMem", "mem is not ion"},
                             {-5, "ZolvicRegCdspMem", "mem is not ion"},
                             {-5, "ZolvicRegCdspMem", "mem is not ion"}});
  }
  EXPECT_EQ(convert(ZOLVIC_CVT_NV212BGR_601, 128, 128, 128), 0);
  // Only the accepted call just above got through.
  EXPECT_EQ(capture.Calls().size(), 1U);
}

using CvtcolorBackEndTest = EngineTest;

// Each refuses before it touches the GPU or the DSP.
TEST_F(CvtcolorBackEndTest, AcceleratedBackEndsRefuseBadOperands) {
  // The gap of 56 gives y a pitch of 64 against 8 for uv, the mismatch that the chroma case needs.
  // tight_y has uv's pitch of 8, so its cases pass that check and get as far as the kernel lookup.
  TestMat y({8, 4}, CV_8U, 56, Memory::kIon), uv({8, 2}, CV_8U, 0, Memory::kIon);
  TestMat rgb({8, 4}, CV_8UC3, 0, Memory::kIon), tp10({8, 6}, CV_16U, 0, Memory::kIon);
  // Nine rows against the six of tp10, with equal widths, so that the height alone is wrong.
  TestMat p010({8, 9}, CV_16U, 0, Memory::kIon), tight_y({8, 4}, CV_8U, 0, Memory::kIon);
  const ZolvicCvtCode to_rgb = ZOLVIC_CVT_NV122RGB_601, to_yuv = ZOLVIC_CVT_RGB2NV12_601;
  const ReportCase cases[] = {
      {"no source",
       [&] { return ZolvicCvtcolorOpenCL(nullptr, p010.get(), ZOLVIC_CVT_TP102P010, 0, nullptr); },
       -4, "ZolvicCvtcolorOpenCL", "null ptr"},
      {"no luma",
       [&] { return ZolvicCvtRgbYuv420Opencl(rgb.get(), nullptr, uv.get(), to_rgb, 0, nullptr); },
       -4, "ZolvicCvtRgbYuv420Opencl", "null ptr"},
      {"no RGB", [&] { return YuvSepCvtYuvToRgbCdsp(y.get(), uv.get(), nullptr, to_rgb); }, -4,
       "YuvSepCvtYuvToRgbCdsp", "null ptr"},
      {"no chroma", [&] { return YuvSepCvtRgbToYuvCdsp(rgb.get(), y.get(), nullptr, to_yuv); }, -4,
       "YuvSepCvtRgbToYuvCdsp", "null ptr"},
      // The kernels read chroma rows a luma pitch apart, past the end of shorter ones.
      {"chroma rows shorter than the luma's",
       [&] {
         return ZolvicCvtcolorYUVToRGBImpl(y.get(), uv.get(), rgb.get(), to_rgb, ZOLVIC_IMPL_OPENCL,
                                           nullptr);
       },
       -5, "ZolvicCvtRgbYuv420Opencl", "mat size is invalid\n"},
      // Codes that the GPU has no kernel for, in either direction, are its own to refuse.
      {"video range to RGB on the GPU",
       [&] {
         return ZolvicCvtcolorYUVToRGBImpl(tight_y.get(), uv.get(), rgb.get(), ZOLVIC_CVT_NV122RGB,
                                           ZOLVIC_IMPL_OPENCL, nullptr);
       },
       -1, "ZolvicCvtRgbYuv420Opencl", "get func fail"},
      {"video range from RGB on the GPU",
       [&] {
         return ZolvicCvtcolorRGBToYUVImpl(rgb.get(), tight_y.get(), uv.get(), ZOLVIC_CVT_RGB2NV12,
                                           ZOLVIC_IMPL_OPENCL, nullptr);
       },
       -1, "ZolvicCvtRgbYuv420Opencl", "get func fail"},
      PassedOnRefusal(
          "P010 of another height",
          [&] {
            return ZolvicCvtcolorImpl(tp10.get(), p010.get(), ZOLVIC_CVT_TP102P010,
                                      ZOLVIC_IMPL_OPENCL, nullptr);
          },
          "ZolvicCvtTp102P010Opencl", "mat size is invalid\n", "ZolvicCvtcolorOpenCL",
          "Convert tp10 to p010 neon impl"),
  };
  ExpectReports(cases);
  // Between them these are the destinations of the cases that fail on sizes or on the kernel
  // lookup.
  EXPECT_TRUE(rgb.untouched() && tight_y.untouched() && uv.untouched() && p010.untouched());
}

using CvtcolorGpuTest = GpuEngineTest;

constexpr int kGpu = ZOLVIC_IMPL_OPENCL;

TEST_F(CvtcolorGpuTest, FollowsTheFullRangeEquations) {
  // Widths 6 and 134 leave two pixels over after whole groups of four, so the row ends are tested
  // as well.
  for (const cv::Size size : {cv::Size(4, 2), {6, 2}, {134, 70}}) {
    const Nv12 frame(size);
    // For example y = 100, u = 128, v = 228 gives R = 100 + 140.3, G = 100 - 71.4 and B = 100,
    // stored as 240, 29 and 100.
    const cv::Mat rgb = frame.ToRgb(FullRangeRgb);
    ExpectYuvToRgb({kGpu}, ZOLVIC_CVT_NV122RGB_601, frame.y, frame.uv, rgb, 1);
    ExpectYuvToRgb({kGpu}, ZOLVIC_CVT_NV212RGB_601, frame.y, Swapped(frame.uv), rgb, 1);
    // Starts from the rounded RGB pixels, not from the frame: the way back has to match what the
    // formula gives for the very bytes the kernel reads.
    const Nv12 back(rgb, FullRangeYuv);
    ExpectRgbToYuv({kGpu}, ZOLVIC_CVT_RGB2NV12_601, rgb, back.y, back.uv, 1);
    ExpectRgbToYuv({kGpu}, ZOLVIC_CVT_RGB2NV21_601, rgb, back.y, Swapped(back.uv), 1);
  }
}

// Chroma after the luma is read through the luma's buffer; chroma before it through its own.
TEST_F(CvtcolorGpuTest, TakesBothPlanesFromOneBlock) {
  const Nv12 frame({22, 6});
  for (const bool chroma_first : {false, true}) {
    // The block has 9 rows, 6 of luma and 3 of chroma, so the second plane starts at row 3 or at
    // row 6.
    const int luma_top = chroma_first ? 3 : 0, chroma_top = chroma_first ? 0 : 6;
    ExpectBackEnds(
        {kGpu}, chroma_first ? Stacked(frame.uv, frame.y) : frame.nv12(), frame.ToRgb(FullRangeRgb),
        [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
          ZolvicMat y = MatWindow(*src, {0, luma_top}, {22, 6}),
                    uv = MatWindow(*src, {0, chroma_top}, {22, 3});
          return ZolvicCvtcolorYUVToRGBImpl(&y, &uv, dst, ZOLVIC_CVT_NV122RGB_601, impl, nullptr);
        },
        1);
  }
}

// Under 4 pixels a row there is no work item, which the device refuses.
TEST_F(CvtcolorGpuTest, RefusesNarrowFramesAndTheOtherDirection) {
  for (const int width : {2, 8}) {
    TestMat y({width, 2}, CV_8U, 0, Memory::kIon), uv({width, 1}, CV_8U, 0, Memory::kIon);
    TestMat rgb({width, 2}, CV_8UC3, 0, Memory::kIon);
    // Width 2 has a valid code and fails only when the kernel is enqueued. Width 8 would run, but
    // its code belongs to the other direction and is refused at the lookup.
    const ZolvicCvtCode code = width == 2 ? ZOLVIC_CVT_NV122RGB_601 : ZOLVIC_CVT_RGB2NV12_601;
    Reports reports;
    EXPECT_EQ(ZolvicCvtcolorYUVToRGBImpl(y.get(), uv.get(), rgb.get(), code, kGpu, nullptr), -1);
    if (width == 2) {
      ExpectReported(reports, {{kAnyCode, "ZolvicRunClKernel", "clEnqueueNDRangeKernel fail"},
                               {-1, "CvtRgbYuv420ClKernelRun", "ZolvicRunClKernel fail"},
                               {-1, "ZolvicCvtRgbYuv420Opencl", "Nv122Rgb601"}});
    } else {
      // Compared before the second call, whose own reports would otherwise join the list.
      ExpectReported(reports, {{-1, "ZolvicCvtcolorYUVToRGBImpl", "get func fail"}});
      EXPECT_EQ(ZolvicCvtcolorRGBToYUVImpl(rgb.get(), y.get(), uv.get(), ZOLVIC_CVT_NV122RGB_601,
                                           kGpu, nullptr),
                -1);
    }
    EXPECT_TRUE(y.untouched() && uv.untouched() && rgb.untouched());
  }
}

// As the stand-in driver packs it: tight rows of words with three samples each.
TestMat PackTp10(const cv::Mat1w& samples) {
  // Zeroed because samples are merged in with OR. The 16-bit elements only provide the bytes: 8
  // samples take 3 words, 12 of the row's 16 bytes. Widths start at 2, as a single sample would
  // need 4 bytes where its row has 2.
  cv::Mat1w packed(samples.size(), 0);
  auto* words = packed.ptr<uint32_t>();
  for (int y = 0; y < samples.rows; ++y, words += (samples.cols + 2) / 3) {
    // Sample 4 goes to word 1, bits 10 to 19. Samples must stay below 1024 or they spill into
    // their neighbour.
    for (int x = 0; x < samples.cols; ++x) words[x / 3] |= samples(y, x) << x % 3 * 10;
  }
  return TestMat(packed, 0, Memory::kIon);
}

TEST_F(CvtcolorGpuTest, Tp10KeepsItsSamples) {
  // Widths 2 and 134 end in a word with two samples, width 12 in a full one. Heights are multiples
  // of three: two parts luma, one part chroma.
  for (const cv::Size size : {cv::Size(2, 3), {12, 12}, {134, 57}}) {
    const cv::Mat samples = RandomMat(size, CV_16U, 0, 1024);
    TestMat src = PackTp10(samples), dst(size, CV_16U, 5, Memory::kIon);
    ASSERT_EQ(ZolvicCvtcolorImpl(src.get(), dst.get(), ZOLVIC_CVT_TP102P010, kGpu, nullptr), 0);
    // P010 keeps its ten bits at the top of 16, hence the shift by six: 1023 becomes 65472.
    EXPECT_TRUE(MatsNear(dst.cv(), samples * 64));
  }
}

TEST_F(CvtcolorGpuTest, Tp10ReleasesEverythingWhenAStepFails) {
  TestMat src = PackTp10(cv::Mat1w(6, 8, 1)), heap({8, 6}, CV_16U),
          dst({8, 6}, CV_16U, 0, Memory::kIon);
  const auto convert = [&](TestMat& out) {
    return ZolvicCvtcolorImpl(src.get(), out.get(), ZOLVIC_CVT_TP102P010, kGpu, nullptr);
  };
  ASSERT_EQ(convert(dst), 0);
  // Counted after one successful run, so that objects which outlive a conversion belong to the
  // baseline.
  const int objects = stand_in::LiveClObjects();
  {
    Reports reports;
    EXPECT_EQ(convert(heap), -1);
    ExpectReported(reports, {{-1, "InitClImage2DP010", "only support ion mem"},
                             {-1, "CvtTp10ToP010ClKernelRunImg", "ZolvicInitClImage2D fail"},
                             {-1, "ZolvicCvtTp102P010Opencl", "Tp102P010"},
                             {-1, "ZolvicCvtcolorOpenCL", "Convert tp10 to p010 neon impl"}});
  }
  // Fails the first to the fourth call of each function in turn, so that every run stops with a
  // different number of objects already made. Expecting -1 each time also requires at least four
  // calls of both.
  for (int nth = 1; nth <= 4; ++nth) {
    for (const char* function : {"clCreateImage", "clSetKernelArg"}) {
      FaultGuard faults;
      faults.FailClCall(nth, function);
      EXPECT_EQ(convert(dst), -1);
    }
  }
  EXPECT_EQ(stand_in::LiveClObjects(), objects);
}

}  // namespace
}  // namespace zolvic
