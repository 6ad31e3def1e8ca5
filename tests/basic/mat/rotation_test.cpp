/*
 * Checks image rotation against cv::rotate on the CPU back ends and the DSP, then the NEON pieces
 * on their own. Angles are clockwise and one of 90, 180 or 270; quarter turns need a destination
 * with width and height exchanged. The DSP works on ION memory, which the host registers before
 * the call and deregisters afterwards, on failure too. Refusals are judged by status, by the
 * reports in their order and, in many cases, by an untouched destination.
 */
#include "basic/mat/rotation.h"

#include <fastrpc/fastrpc_stand_in.h>

#include "basic/mat/arm/rotation.h"
#include "support/back_ends.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

using RotationTest = EngineTest;

TEST_F(RotationTest, EqualsOpenCv) {
  for (int channels = 1; channels <= 4; ++channels) {
    for (const cv::Size size : kOddSizes) {
      for (const int angle : {90, 180, 270}) {
        const cv::Mat input = RandomMat(size, CV_8UC(channels));
        cv::Mat expected;
        // OpenCV numbers its codes 0, 1 and 2 for 90 clockwise, 180 and 90 counterclockwise. An
        // angle of 270 gives 270 / 90 - 1 = 2, since 270 clockwise is 90 counterclockwise.
        cv::rotate(input, expected, cv::ROTATE_90_CLOCKWISE + angle / 90 - 1);
        ExpectBackEnds(kCpuImpls, input, expected, [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
          return ZolvicRotationImpl(src, dst, angle, impl);
        });
      }
    }
  }
}

TEST_F(RotationTest, SendsLargeImagesToTheDsp) {
  const stand_in::DspCapture capture;
  // Two channels are left out because the DSP has no function for them, as the first pair below
  // shows.
  for (const int channels : {1, 3, 4}) {
    for (const cv::Size size : {cv::Size(127, 130), {130, 127}, {131, 128}}) {
      for (const int angle : {90, 180, 270}) {
        const cv::Mat input = RandomMat(size, CV_8UC(channels));
        cv::Mat expected;
        cv::rotate(input, expected, cv::ROTATE_90_CLOCKWISE + angle / 90 - 1);
        ExpectBackEnds({ZOLVIC_IMPL_CDSP}, input, expected,
                       [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
                         return ZolvicRotationImpl(src, dst, angle, impl);
                       });
      }
    }
    // Three sizes by three angles make nine comparisons per channel count, but six DSP calls are
    // expected: the rest must give the right pixels without the DSP.
    EXPECT_EQ(capture.Count("rotation:rotation_u8c" + std::to_string(channels)), 6);
  }

  TestMat src(RandomMat({128, 128}, CV_8UC2), 0, Memory::kIon);
  TestMat dst({128, 128}, CV_8UC2, 0, Memory::kIon);
  // A one-channel source has a function, but only for a destination of its own layout.
  TestMat grey(RandomMat({128, 128}, CV_8U), 0, Memory::kIon);
  TestMat planar({128, 128}, CV_8U, 0, Memory::kIon);
  // Only the two layout bits change; buffer and shape stay those of a matching destination.
  planar.get()->flag = (planar.get()->flag & ~3U) | ZOLVIC_LAYOUT_CH_FIRST;
  // Taken once the matrices exist, so the comparison shows just what a failed call leaves
  // registered.
  const int registered = stand_in::RegisteredDspBuffers();
  for (const auto& [from, to] : {std::pair{&src, &dst}, std::pair{&grey, &planar}}) {
    Reports reports;
    EXPECT_EQ(ZolvicRotationImpl(from->get(), to->get(), 90, ZOLVIC_IMPL_CDSP), ZOLVIC_ERR_UNKNOWN);
    ExpectReported(reports, {{-1, "RotationCdsp", "get func fail"}});
    EXPECT_EQ(stand_in::RegisteredDspBuffers(), registered);
    EXPECT_TRUE(to->untouched());
  }
  {
    // The host compares no shapes: a quarter turn into the unturned shape goes to the DSP, which
    // refuses it.
    TestMat wide(RandomMat({130, 128}, CV_8U), 0, Memory::kIon),
        same({130, 128}, CV_8U, 0, Memory::kIon);
    Reports reports;
    // A quarter turn of 130 x 128 needs a destination of 128 x 130.
    EXPECT_EQ(ZolvicRotationImpl(wide.get(), same.get(), 90, ZOLVIC_IMPL_CDSP), -1);
    // The code from the DSP call is left open with kAnyCode; the host reports its own -1 after it.
    ExpectReported(reports, {{kAnyCode, "BasicCdspHostCall", "zolvic_basic_cdsp_call fail"},
                             {-1, "RotationCdsp", "BasicCdspHostCall fail"}});
    EXPECT_TRUE(same.untouched());
  }
  {
    // Registration comes first, so a heap matrix fails there; both are deregistered all the same.
    TestMat heap(RandomMat({128, 128}, CV_8UC2)), turned({128, 128}, CV_8UC2);
    Reports reports;
    EXPECT_EQ(ZolvicRotationImpl(heap.get(), turned.get(), 90, ZOLVIC_IMPL_CDSP), -1);
    // The first two reports come from registering the source. The last two come from deregistering
    // source and destination, which heap memory fails as well.
    ExpectReported(reports, {{-5, "ZolvicRegCdspMem", "mem is not ion"},
                             {-1, "RotationCdsp", "ZolvicRegCdspMem srcY fail"},
                             {-5, "ZolvicRegCdspMem", "mem is not ion"},
                             {-5, "ZolvicRegCdspMem", "mem is not ion"}});
  }
}

TEST_F(RotationTest, RefusesOtherAnglesAndShapesBeforeWriting) {
  TestMat src(RandomMat({5, 3}, CV_8U)), dst({5, 3}, CV_8U);
  // 0, 45 and 360 name no supported turn, while 90 is refused for the shape: a 5 x 3 source needs
  // a 3 x 5 destination.
  for (const int angle : {0, 45, 90, 360}) {
    EXPECT_EQ(ZolvicRotation(src.get(), dst.get(), angle), ZOLVIC_ERR_UNKNOWN);
  }
  // 180 keeps the shape, so the implementation is the only thing wrong here.
  EXPECT_EQ(ZolvicRotationImpl(src.get(), dst.get(), 180, ZOLVIC_IMPL_OPENCL), ZOLVIC_ERR_BAD_ARG);
  EXPECT_TRUE(dst.untouched());
}

TEST_F(RotationTest, NamedNeonPiecesEqualOpenCv) {
  for (const int channels : {1, 3, 4}) {
    // The small widths, and 67 = 4 * 16 + 3, leave pixels over at a row's end, so code that
    // handled whole vectors alone would fail here.
    for (const cv::Size size : {cv::Size(1, 1), {3, 2}, {67, 1}, {13, 11}}) {
      const cv::Mat input = RandomMat(size, CV_8UC(channels));
      cv::Mat expected;
      cv::rotate(input, expected, cv::ROTATE_180);
      cv::Mat output(size, input.type(), cv::Scalar::all(0));
      const ZolvicMat in = AsMat(input);
      // The wrapper points at the memory of output, so what the kernel writes through it is
      // compared below.
      ZolvicMat out = AsMat(output);
      RotationReverseU8Neon(&in, &out);
      EXPECT_TRUE(MatsNear(output, expected)) << channels << " " << size;
    }
  }
  for (const int channels : {1, 3}) {
    const cv::Mat input = RandomMat({19, 21}, CV_8UC(channels));
    cv::Mat expected;
    cv::rotate(input, expected, cv::ROTATE_90_COUNTERCLOCKWISE);
    cv::Mat output(expected.size(), input.type(), cv::Scalar::all(0));
    const auto block =
        channels == 1 ? RotationClock270Block8x8NeonU8C1 : RotationClock270Block8x8NeonU8C3;
    const PlaneView<const uint8_t> in = PlaneOf<const uint8_t>(AsMat(input));
    const PlaneView<uint8_t> out = PlaneOf<uint8_t>(AsMat(output));
    // A counterclockwise quarter turn sends source (x, y) to row 19 - 1 - x, column y: x = 8 lands
    // in row 10 and x = 15 in row 3.
    block(in, out, 8, 8);
    // Source rows 8..15 and columns 8..15 land in destination rows 19-16 .. 19-9, columns 8..15.
    const cv::Rect moved(8, 19 - 16, 8, 8);
    EXPECT_TRUE(MatsNear(output(moved), expected(moved))) << channels;
    // With the block itself cleared, a nonzero byte left over was written outside it. The reshape
    // is needed because countNonZero takes single-channel input.
    output(moved).setTo(cv::Scalar::all(0));
    EXPECT_EQ(cv::countNonZero(output.reshape(1)), 0);
  }
}

// Called directly, each back end checks its operands itself and reports under its own names.
TEST_F(RotationTest, RefusesWithTheTextsOfItsTable) {
  using BackEnd = int(const ZolvicMat*, ZolvicMat*, int);
  // The newline is part of the reported text, so the comparison needs it.
  const char* const kSize = "the size between src and dst should be same!\n";
  const struct {
    const char* what;
    BackEnd* back_end;
    int type;
    cv::Size dst_size;
    int angle;
    uint32_t numeric;
    int status;
    const char* func;
    const char* info;
  } cases[] = {
      {"90 into the same shape",
       RotationNone,
       CV_8U,
       {5, 3},
       90,
       0,
       -1,
       "RotationClock90U8C",
       kSize},
      {"180 into the turned shape",
       RotationNeon,
       CV_8U,
       {3, 5},
       180,
       0,
       -1,
       "RotationClock180U8Neon",
       kSize},
      {"270 of three channels into the same shape",
       RotationNeon,
       CV_8UC3,
       {5, 3},
       270,
       0,
       -1,
       "RotationClock270U8Neon",
       kSize},
      {"angle 0", RotationNeon, CV_8U, {3, 5}, 0, 0, -1, "RotationNeon", "failed to get func"},
      {"angle 360", RotationNone, CV_8U, {3, 5}, 360, 0, -1, "RotationNone", "failed to get func"},
      {"S16", RotationNeon, CV_16S, {3, 5}, 90, 0, -1, "RotationNeon", "failed to get func"},
      {"numeric",
       RotationNone,
       CV_8U,
       {3, 5},
       90,
       ZOLVIC_MAT_KIND_NUMERIC,
       -5,
       "RotationNone",
       "not img mat"},
  };
  for (const auto& c : cases) {
    TestMat src(RandomMat({5, 3}, c.type)), dst(c.dst_size, c.type);
    // The kind bit goes on the destination alone, which is enough for the refusal.
    dst->flag |= c.numeric;
    Reports reports;
    EXPECT_EQ(c.back_end(src.get(), dst.get(), c.angle), c.status) << c.what;
    // Shapes are compared in the kernel, so its report comes first and the back end adds a second.
    // Look-up and kind refusals arise in the back end itself and give one report.
    ExpectedReports expected = {{c.status == -5 ? -5 : -1, c.func, c.info}};
    // A failing kernel is passed on with its row's name.
    if (std::string(c.func).find("Clock") != std::string::npos) {
      expected.emplace_back(-1, c.back_end == RotationNeon ? "RotationNeon" : "RotationNone",
                            c.func);
    }
    ExpectReported(reports, expected, c.what);
    EXPECT_TRUE(dst.untouched()) << c.what;
  }
  TestMat src(RandomMat({5, 3}, CV_8U)), dst({3, 5}, CV_8U);
  Reports reports;
  // Angle and turned shape are valid, so the refusal comes from the entry point's choice of
  // implementation and no back end adds a report.
  EXPECT_EQ(ZolvicRotationImpl(src.get(), dst.get(), 90, ZOLVIC_IMPL_OPENCL), -5);
  ExpectReported(reports, {{-5, "ZolvicRotationImpl", "impl type error"}});
}

}  // namespace
}  // namespace zolvic
