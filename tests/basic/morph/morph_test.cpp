/*
 * Checks dilation and erosion of 8-bit images against OpenCV and pins down what each back end
 * refuses. A MorphArgs goes two ways: OpenCvMorph turns it into the expected image, while Morph
 * spreads it over the arguments of ZolvicMorphImpl, and ExpectLikeOpenCv brings the two together
 * for a list of back ends. The other tests look at statuses, reports, ION allocations and DSP
 * calls, mostly by noting a count before the call and comparing it afterwards. Objects that
 * observe a call, such as Reports and DspCapture, are therefore created before it.
 */
#include "basic/morph/morph.h"

#include <fastrpc/fastrpc_stand_in.h>
#include <ion/ion_stand_in.h>

#include <opencv2/imgproc.hpp>

#include "support/back_ends.h"
#include "support/faults.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using MorphTest = EngineTest;

// A coordinate of -1 means the middle of the element on that axis, as in OpenCV: column 2 and row
// 2 of a 5 x 5 element.
constexpr ZolvicPoint kCentre = {-1, -1};
constexpr ZolvicBorderType kReplicate = ZOLVIC_BORDER_REPLICATE;

// The arguments of one call, as the entries and back ends take them one by one.
struct MorphArgs {
  ZolvicMorphOp op;
  int ksize;
  // Also the index into kShapes in OpenCvMorph, so a value outside the three shapes may only be
  // used in tests that compute no reference.
  ZolvicMorphShape shape;
  ZolvicPoint anchor;
  // Zero is accepted: the CPU back ends then return 0 and leave the destination as it was.
  int iterations;
  ZolvicBorderType border_type;
};

// Computes the reference image. The two tables translate by position, so their order must follow
// the values of ZolvicMorphShape and ZolvicBorderType. Entry 0 of kBorders only fills the gap,
// since border type 0 is one that the library refuses.
cv::Mat OpenCvMorph(const cv::Mat& input, const MorphArgs& p) {
  constexpr int kShapes[] = {cv::MORPH_RECT, cv::MORPH_ELLIPSE, cv::MORPH_CROSS};
  constexpr int kBorders[] = {0, cv::BORDER_CONSTANT, cv::BORDER_REPLICATE, cv::BORDER_REFLECT_101};
  // OpenCV uses this anchor for the cross alone, where it places the arms: with {4, 1} and size 5
  // the column is 4 and the row is 1. Rectangles and ellipses come out the same for any valid
  // anchor.
  const cv::Mat element =
      cv::getStructuringElement(kShapes[p.shape], {p.ksize, p.ksize}, {p.anchor.x, p.anchor.y});
  cv::Mat result;
  // The anchor here stays {-1, -1}, because the caller's anchor has already shaped the element;
  // passing it again would also shift the result. The border value is left at OpenCV's default,
  // under which pixels beyond a constant border never win the minimum or maximum.
  cv::morphologyEx(input, result, p.op == ZOLVIC_MORPH_DILATE ? cv::MORPH_DILATE : cv::MORPH_ERODE,
                   element, {-1, -1}, p.iterations, kBorders[p.border_type]);
  return result;
}

// Passes 99 as the last argument in each call, whereas the reference uses OpenCV's default border
// value. Agreement under ZOLVIC_BORDER_CONSTANT therefore also requires that the 99 does not show
// in the result.
int Morph(ZolvicMat* src, ZolvicMat* dst, const MorphArgs& p, int impl) {
  return ZolvicMorphImpl(src, dst, p.op, p.ksize, p.shape, p.anchor, p.iterations, p.border_type,
                         impl, {{99}});
}

// Draws one random image, computes the reference once and holds each back end in the list to it.
// The trace names the parameters, since a mismatch deep in the nested loops of the callers would
// otherwise not tell which combination failed.
void ExpectLikeOpenCv(const Impls& impls, cv::Size size, const MorphArgs& param) {
  SCOPED_TRACE(testing::Message() << "op " << param.op << ", size " << param.ksize << ", shape "
                                  << param.shape << ", border " << param.border_type);
  const cv::Mat input = RandomMat(size, CV_8U);
  ExpectBackEnds(
      impls, input, OpenCvMorph(input, param),
      [&](ZolvicMat* src, ZolvicMat* dst, int impl) { return Morph(src, dst, param, impl); });
}

// Covers both operations with the four sizes and three shapes, all centred and in a single pass.
TEST_F(MorphTest, EveryElementEqualsOpenCv) {
  for (const auto op : {ZOLVIC_MORPH_DILATE, ZOLVIC_MORPH_ERODE}) {
    for (const int ksize : {3, 5, 7, 9}) {
      for (const auto shape : {ZOLVIC_RECT, ZOLVIC_ELLIPSE, ZOLVIC_CROSS}) {
        const MorphArgs param = {op, ksize, shape, kCentre, 1, ZOLVIC_BORDER_CONSTANT};
        for (const cv::Size size : kOddSizes) ExpectLikeOpenCv(kCpuImpls, size, param);
        // A wide image only 6 rows high: a 9 x 9 element reaches 4 rows up and down, so at row 3
        // it spans rows -1 to 7 and crosses the top and the bottom border at once.
        ExpectLikeOpenCv(kCpuImpls, {544, 6}, param);
        // The DSP back end refuses shapes other than the rectangle, so asking it for them would
        // fail here.
        if (shape == ZOLVIC_RECT) ExpectLikeOpenCv({ZOLVIC_IMPL_CDSP}, {33, 10}, param);
      }
    }
  }
}

// Only an anchored cross tells the borders apart.
TEST_F(MorphTest, AnchorsBordersAndIterationsEqualOpenCv) {
  for (const auto border : {ZOLVIC_BORDER_CONSTANT, kReplicate, ZOLVIC_BORDER_REFLECT_101}) {
    // The last anchor mixes the two conventions: -1 centres the column at 2 while the row is 4,
    // the last one of a 5 x 5 element.
    for (const ZolvicPoint anchor : {ZolvicPoint{0, 0}, {4, 1}, {-1, 4}}) {
      for (const auto shape : {ZOLVIC_ELLIPSE, ZOLVIC_CROSS}) {
        // Two iterations make the second pass work on the output of the first, so the border has
        // to be made anew from that output for the edges to match.
        ExpectLikeOpenCv(kCpuImpls, {48, 19}, {ZOLVIC_MORPH_ERODE, 5, shape, anchor, 2, border});
      }
    }
  }
}

// The entries work on the bright pixels in the opposite sense to the op constants: ZolvicErode is
// expected to spread the dot, as ZOLVIC_MORPH_DILATE would, and ZolvicDilate to shrink it back.
// Source and destination are the same matrix in both calls.
TEST_F(MorphTest, ErodeGrowsAndDilateShrinksInPlace) {
  cv::Mat dot = cv::Mat::zeros(21, 21, CV_8U), square = dot.clone();
  dot.at<uint8_t>(10, 10) = 255;
  // Each 5 x 5 pass reaches 2 pixels and there are two passes, so the dot at 10 grows to 10 - 4 =
  // 6 through 10 + 4 = 14, which is 9 pixels from 6.
  square({6, 6, 9, 9}) = 255;
  TestMat mat(dot);
  ASSERT_EQ(ZolvicErode(mat.get(), mat.get(), 5, ZOLVIC_RECT, kCentre, 2, kReplicate, {}), 0);
  EXPECT_TRUE(MatsNear(mat.cv(), square));
  ASSERT_EQ(ZolvicDilate(mat.get(), mat.get(), 5, ZOLVIC_RECT, kCentre, 2, kReplicate, {}), 0);
  EXPECT_TRUE(MatsNear(mat.cv(), dot));
}

// The bordered copy is made in the source's kind of memory, once a call whatever the passes.
TEST_F(MorphTest, TheBorderedCopyTakesTheSourcesMemory) {
  for (const bool ion : {true, false}) {
    const MatPtr mat =
        ion ? CreateMat({21, 9}, 1, ZOLVIC_MAT_U8) : CreateScratchMat({21, 9}, 1, ZOLVIC_MAT_U8);
    ASSERT_TRUE(mat);
    // Read after the matrix is made, so that its own ION block is not counted.
    const int before = stand_in::IonAllocationCount();
    ASSERT_EQ(ZolvicErode(mat.get(), mat.get(), 5, ZOLVIC_RECT, kCentre, 2, kReplicate, {}), 0);
    // Two passes ran, yet one new block is expected for an ION source and none for the other kind.
    EXPECT_EQ(stand_in::IonAllocationCount() - before, ion ? 1 : 0) << ion;
  }
}

// The portable kernels of the larger elements keep partial extrema in temporaries in the bordered
// copy's memory: a missing one is the kernel's report, under its own name, and nothing is written.
TEST_F(MorphTest, PortableKernelsTellATemporaryTheyCannotMake) {
  // Each case names one temporary to fail. The 9 x 9 ellipse appears twice because it needs two of
  // them, blocks 2 and 3, and either one missing must end the call in the same way.
  const struct {
    int ksize;
    ZolvicMorphShape shape;
    int nth;  // Of the call's ION blocks: the bordered copy is the first.
    const char* kernel;
    const char* row;
  } cases[] = {{5, ZOLVIC_RECT, 2, "Erode5x5RectNoneU8C1", "erode 5x5 rect"},
               {7, ZOLVIC_RECT, 2, "Erode7x7RectNoneU8C1", "erode 7x7 rect"},
               {9, ZOLVIC_RECT, 2, "Erode9x9RectNoneU8C1", "erode 9x9 rect"},
               {7, ZOLVIC_ELLIPSE, 2, "Erode7x7EllipseNoneU8C1", "erode 7x7 ellipse"},
               {9, ZOLVIC_ELLIPSE, 2, "Erode9x9EllipseNoneU8C1", "erode 9x9 ellipse"},
               {9, ZOLVIC_ELLIPSE, 3, "Erode9x9EllipseNoneU8C1", "erode 9x9 ellipse"},
               {9, ZOLVIC_CROSS, 2, "Erode9x9CrossNoneU8C1", "erode 9x9 cross"}};
  const cv::Mat input = RandomMat({23, 11}, CV_8U);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kernel << ", block " << c.nth);
    // Both matrices are created before the FaultGuard exists, so their blocks do not shift the
    // count that nth relies on.
    const MatPtr src = CreateMat({23, 11}, 1, ZOLVIC_MAT_U8),
                 dst = CreateMat({23, 11}, 1, ZOLVIC_MAT_U8);
    input.copyTo(AsCv(*src));
    // A known fill makes a write to the destination visible in the countNonZero check below.
    AsCv(*dst) = 7;
    const MorphArgs param{ZOLVIC_MORPH_ERODE, c.ksize, c.shape, kCentre, 1, kReplicate};
    const Reports reports;
    {
      // The guard lives only for the failing call; the repeat further down must get its memory.
      FaultGuard faults;
      faults.FailIonAllocation(c.nth);
      EXPECT_EQ(Morph(src.get(), dst.get(), param, ZOLVIC_IMPL_NONE), -1);
    }
    EXPECT_TRUE(reports.Has(ZOLVIC_ERR_NO_MEM, c.kernel, "ZolvicCreateMat fail...\n"))
        << reports.Describe();
    // The kernel's own report carries the lack of memory, while its caller adds one with the
    // general code, and that general code is what Morph returns.
    EXPECT_TRUE(reports.Has(ZOLVIC_ERR_UNKNOWN, "ErodeNoneU8C1", c.row)) << reports.Describe();
    EXPECT_EQ(cv::countNonZero(AsCv(*dst) != 7), 0);
    // With the temporary the kernel gives what the element gives.
    EXPECT_EQ(Morph(src.get(), dst.get(), param, ZOLVIC_IMPL_NONE), 0);
    EXPECT_TRUE(MatsNear(AsCv(*dst), OpenCvMorph(input, param)));
  }
}

// Goes through the limits of the DSP back end one at a time: shape, anchor, number of passes and
// size. The matrices are ION memory, so the refusals do not come from the kind of memory.
TEST_F(MorphTest, DspTakesOnePassOfTheRectangle) {
  TestMat src({20, 3}, CV_8U, 1, Memory::kIon), dst({20, 3}, CV_8U, 2, Memory::kIon);
  const auto run = [&](int ksize, ZolvicMorphShape shape, ZolvicPoint anchor, int iterations) {
    return Morph(src.get(), dst.get(),
                 {ZOLVIC_MORPH_ERODE, ksize, shape, anchor, iterations, kReplicate},
                 ZOLVIC_IMPL_CDSP);
  };
  const stand_in::DspCapture capture;
  EXPECT_EQ(run(7, ZOLVIC_ELLIPSE, kCentre, 1), -5);
  EXPECT_EQ(run(7, ZOLVIC_RECT, {0, -1}, 1), -5);
  EXPECT_EQ(run(7, ZOLVIC_RECT, kCentre, 2), -5);
  EXPECT_EQ(run(11, ZOLVIC_RECT, kCentre, 1), -1);
  EXPECT_EQ(run(7, ZOLVIC_RECT, kCentre, 0), 0);
  // Counts over all five runs above, so the refusals must not have cost a DSP call.
  EXPECT_EQ(capture.Calls().size(), 1U);
}

// Each case departs from a valid call in one respect. The destination is checked once, after all
// the back ends have had it, so none of them may have touched it.
TEST_F(MorphTest, WritesNothingWhenItRefusesOrHasNoPass) {
  constexpr auto kMax = ZOLVIC_MORPH_DILATE;
  const struct {
    MorphArgs param;
    int status;
    // Cases that leave out the last two members get a one-channel 8-bit image and a destination as
    // wide as the source.
    int type = CV_8U;
    int dst_width = 20;
  } cases[] = {
      {{kMax, 3, ZOLVIC_RECT, kCentre, 0, kReplicate}, 0},
      {{kMax, 4, ZOLVIC_RECT, kCentre, 1, kReplicate}, -1},
      {{kMax, 3, ZolvicMorphShape{3}, kCentre, 1, kReplicate}, -1},
      {{kMax, 3, ZOLVIC_RECT, kCentre, 1, ZolvicBorderType{0}}, -1},
      {{kMax, 3, ZOLVIC_RECT, kCentre, 1, ZolvicBorderType{4}}, -1},
      {{kMax, 3, ZOLVIC_RECT, kCentre, 1, kReplicate}, -1, CV_16U},
      {{kMax, 3, ZOLVIC_CROSS, {3, 0}, 1, kReplicate}, -5},
      {{kMax, 3, ZOLVIC_CROSS, {0, -2}, 1, kReplicate}, -5},
      {{kMax, 3, ZOLVIC_RECT, kCentre, 1, kReplicate}, -5, CV_8UC3},
      {{kMax, 3, ZOLVIC_RECT, kCentre, 1, kReplicate}, -5, CV_8U, 21},
  };
  for (const auto& c : cases) {
    TestMat src(RandomMat({20, 6}, c.type)), dst({c.dst_width, 6}, c.type);
    for (const int impl : kCpuImpls) {
      // The first case has no pass and succeeds; an anchor is refused when it lies outside the
      // element, as 3 does in columns 0 to 2, or is negative but not -1.
      EXPECT_EQ(Morph(src.get(), dst.get(), c.param, impl), c.status) << "case " << &c - cases;
    }
    // OpenCL is refused with -5 whatever the arguments, even in the case without a pass that the
    // CPU back ends accept.
    EXPECT_EQ(Morph(src.get(), dst.get(), c.param, ZOLVIC_IMPL_OPENCL), -5);
    EXPECT_TRUE(dst.untouched());
  }
}

// An empty image still needs a border that can be made: the passes report as for any other.
TEST_F(MorphTest, AnEmptyImageStillNeedsABorder) {
  TestMat src({0, 6}, CV_8U), dst({0, 6}, CV_8U);
  EXPECT_EQ(ZolvicMorph(src.get(), dst.get(), ZOLVIC_MORPH_DILATE, 3, ZOLVIC_RECT, kCentre, 1,
                        ZolvicBorderType{0}, {}),
            -1);
  // Created after the first call, so that only the reports of the second are compared.
  Reports reports;
  EXPECT_EQ(Morph(src.get(), dst.get(),
                  {ZOLVIC_MORPH_ERODE, 3, ZOLVIC_RECT, kCentre, 1, ZolvicBorderType{0}},
                  ZOLVIC_IMPL_NONE),
            -1);
  ExpectReported(reports, {{-3, "MorphNone", "ZolvicMakeBorder fail...\n"}});
}

TEST_F(MorphTest, RefusesWithTheTextsOfItsTable) {
  constexpr auto kMax = ZOLVIC_MORPH_DILATE;
  const struct {
    const char* what;
    MorphArgs param;
    int impl;
    int type;
    Memory memory;
    // The returned status and the code of the first report are kept apart because they can differ:
    // a border that cannot be made is reported as -3 but returned as -1.
    int status;
    int code;
    const char* func;
    const char* info;
    // Reports that follow as the failure is passed up or cleaned up after, in the order expected.
    ExpectedReports then = {};  // After the first.
  } cases[] = {
      {"portable size 4",
       {kMax, 4, ZOLVIC_RECT, kCentre, 1, kReplicate},
       ZOLVIC_IMPL_NONE,
       CV_8U,
       Memory::kGuarded,
       -1,
       -3,
       "MorphNone",
       "ZolvicMakeBorder fail...\n"},
      {"NEON size 4",
       {kMax, 4, ZOLVIC_RECT, kCentre, 1, kReplicate},
       ZOLVIC_IMPL_NEON,
       CV_8U,
       Memory::kGuarded,
       -1,
       -1,
       "MorphNeon",
       "get func fail"},
      {"portable border 0",
       {kMax, 3, ZOLVIC_RECT, kCentre, 1, ZolvicBorderType{0}},
       ZOLVIC_IMPL_NONE,
       CV_8U,
       Memory::kGuarded,
       -1,
       -3,
       "MorphNone",
       "ZolvicMakeBorder fail...\n"},
      {"portable U16",
       {kMax, 3, ZOLVIC_RECT, kCentre, 1, kReplicate},
       ZOLVIC_IMPL_NONE,
       CV_16U,
       Memory::kGuarded,
       -1,
       -1,
       "MorphNone",
       "get func fail"},
      {"unknown shape",
       {kMax, 3, ZolvicMorphShape{3}, kCentre, 1, kReplicate},
       ZOLVIC_IMPL_NEON,
       CV_8U,
       Memory::kGuarded,
       -1,
       -1,
       "DilateNeonU8C1",
       "get func fail",
       {{-1, "MorphNeon", "dilate impl"}}},
      {"unknown shape",
       {kMax, 3, ZolvicMorphShape{3}, kCentre, 1, kReplicate},
       ZOLVIC_IMPL_NONE,
       CV_8U,
       Memory::kGuarded,
       -1,
       -1,
       "DilateNoneU8C1",
       "get func fail",
       {{-1, "MorphNone", "dilate impl"}}},
      {"DSP ellipse",
       {kMax, 3, ZOLVIC_ELLIPSE, kCentre, 1, kReplicate},
       ZOLVIC_IMPL_CDSP,
       CV_8U,
       Memory::kIon,
       -5,
       -5,
       "MorphCdsp",
       "morph cdsp ker_shape must be ZOLVIC_RECT"},
      {"DSP op 2",
       {ZolvicMorphOp{2}, 3, ZOLVIC_RECT, kCentre, 1, kReplicate},
       ZOLVIC_IMPL_CDSP,
       CV_8U,
       Memory::kIon,
       -1,
       -1,
       "MorphCdsp",
       "get func fail"},
      // Registration comes first, and both matrices are released after, also the destination,
      // which was never registered: each heap matrix is refused once more.
      {"DSP op 2 on the heap",
       {ZolvicMorphOp{2}, 3, ZOLVIC_RECT, kCentre, 1, kReplicate},
       ZOLVIC_IMPL_CDSP,
       CV_8U,
       Memory::kGuarded,
       -1,
       -5,
       "ZolvicRegCdspMem",
       "mem is not ion",
       {{-1, "MorphCdsp", "ZolvicMatList2HvxMatList fail"},
        {-5, "ZolvicRegCdspMem", "mem is not ion"},
        {-5, "ZolvicRegCdspMem", "mem is not ion"}}},
      {"OpenCL",
       {kMax, 3, ZOLVIC_RECT, kCentre, 1, kReplicate},
       ZOLVIC_IMPL_OPENCL,
       CV_8U,
       Memory::kGuarded,
       -5,
       -5,
       "ZolvicMorphImpl",
       "impl type error"},
  };
  for (const auto& c : cases) {
    TestMat src(RandomMat({20, 6}, c.type), 1, c.memory), dst({20, 6}, c.type, 2, c.memory);
    // A baseline and not zero, since only a change would show that a refused call left a buffer
    // registered.
    const int registered = stand_in::RegisteredDspBuffers();
    const stand_in::DspCapture capture;
    Reports reports;
    EXPECT_EQ(Morph(src.get(), dst.get(), c.param, c.impl), c.status) << c.what;
    ExpectedReports expected = {{c.code, c.func, c.info}};
    expected.insert(expected.end(), c.then.begin(), c.then.end());
    ExpectReported(reports, expected, c.what);
    EXPECT_EQ(stand_in::RegisteredDspBuffers(), registered) << c.what;
    EXPECT_TRUE(capture.Calls().empty()) << c.what;
    EXPECT_TRUE(dst.untouched()) << c.what;
  }
}

// Each CPU back end checks its own operands, before it allocates or writes anything.
TEST_F(MorphTest, EachBackEndRefusesBadOperandsUnderItsName) {
  constexpr auto kMax = ZOLVIC_MORPH_DILATE;
  const MorphArgs param = {kMax, 3, ZOLVIC_RECT, kCentre, 1, kReplicate};
  const struct {
    const char* what;
    int dst_type;
    bool numeric;
    const char* info;
  } cases[] = {
      {"a numeric destination", CV_8U, true, "not img mat"},
      {"types that differ", CV_16U, false, "bad mat param"},
  };
  const std::pair<int, const char*> back_ends[] = {{ZOLVIC_IMPL_NONE, "MorphNone"},
                                                   {ZOLVIC_IMPL_NEON, "MorphNeon"}};
  for (const auto& c : cases) {
    for (const auto& [impl, name] : back_ends) {
      TestMat src(RandomMat({20, 6}, CV_8U), 1, Memory::kIon),
          dst({20, 6}, c.dst_type, 2, Memory::kIon);
      // Set after construction, so the two matrices still agree in size and type and only their
      // kinds differ.
      if (c.numeric) dst.get()->flag |= ZOLVIC_MAT_KIND_NUMERIC;
      const int registered = stand_in::RegisteredDspBuffers();
      Reports reports;
      EXPECT_EQ(Morph(src.get(), dst.get(), param, impl), ZOLVIC_ERR_BAD_ARG) << c.what;
      ExpectReported(reports, {{-5, name, c.info}}, c.what);
      EXPECT_EQ(stand_in::RegisteredDspBuffers(), registered) << c.what;
      EXPECT_TRUE(dst.untouched()) << c.what;
    }
  }
}

// The DSP back end finds its name by the op and the size alone and leaves the element type, the
// channels and the kind to the DSP; a destination of another size, which the DSP would overrun, is
// refused before anything is registered.
TEST_F(MorphTest, TheDspBackEndRefusesOnlyADestinationOfAnotherSize) {
  const struct {
    const char* what;
    int type;
    bool numeric;
    int dst_width;
    int status;
  } cases[] = {
      {"U16", CV_16U, false, 20, ZOLVIC_OK},
      {"a numeric destination", CV_8U, true, 20, ZOLVIC_OK},
      {"three channels", CV_8UC3, false, 20, ZOLVIC_OK},
      {"a narrower destination", CV_8U, false, 19, ZOLVIC_ERR_BAD_ARG},
  };
  for (const auto& c : cases) {
    TestMat src(RandomMat({20, 6}, c.type), 1, Memory::kIon),
        dst({c.dst_width, 6}, c.type, 2, Memory::kIon);
    if (c.numeric) dst.get()->flag |= ZOLVIC_MAT_KIND_NUMERIC;
    const int registered = stand_in::RegisteredDspBuffers();
    const stand_in::DspCapture capture;
    Reports reports;
    EXPECT_EQ(Morph(src.get(), dst.get(),
                    {ZOLVIC_MORPH_ERODE, 5, ZOLVIC_RECT, kCentre, 1, kReplicate}, ZOLVIC_IMPL_CDSP),
              c.status)
        << c.what;
    // Holds for the accepted calls too: a buffer registered for the DSP is released again before
    // the call returns.
    EXPECT_EQ(stand_in::RegisteredDspBuffers(), registered) << c.what;
    if (c.status == ZOLVIC_OK) {
      // An assertion, because the next line reads the first call and must not do so from an empty
      // list.
      ASSERT_EQ(capture.Calls().size(), 1U) << c.what;
      EXPECT_EQ(capture.Calls()[0].Name(), "morph:erode5x5") << c.what;
    } else {
      ExpectReported(reports, {{ZOLVIC_ERR_BAD_ARG, "MorphCdsp", "bad mat param"}}, c.what);
      EXPECT_TRUE(capture.Calls().empty()) << c.what;
      EXPECT_TRUE(dst.untouched()) << c.what;
    }
  }
}

// The back ends take the entry's arguments one by one and refuse a missing matrix themselves.
TEST_F(MorphTest, EachBackEndRefusesAMissingMatrixUnderItsName) {
  const std::pair<MorphBackEnd*, const char*> back_ends[] = {
      {MorphNone, "MorphNone"}, {MorphNeon, "MorphNeon"}, {MorphCdsp, "MorphCdsp"}};
  TestMat src(RandomMat({20, 6}, CV_8U), 1, Memory::kIon), dst({20, 6}, CV_8U, 2, Memory::kIon);
  for (const auto& [back_end, name] : back_ends) {
    for (const bool source : {true, false}) {
      const int registered = stand_in::RegisteredDspBuffers();
      Reports reports;
      // One operand is missing at a time: when source is true the null is the source and the
      // destination is valid, otherwise the reverse.
      EXPECT_EQ(back_end(source ? nullptr : src.get(), source ? dst.get() : nullptr,
                         ZOLVIC_MORPH_DILATE, 3, ZOLVIC_RECT, kCentre, 1, kReplicate, {{0}}),
                ZOLVIC_ERR_NULL_PTR)
          << name;
      ExpectReported(reports, {{ZOLVIC_ERR_NULL_PTR, name, "null ptr"}}, name);
      EXPECT_EQ(stand_in::RegisteredDspBuffers(), registered) << name;
    }
  }
  // One destination serves all the calls, so this single check covers the three back ends.
  EXPECT_TRUE(dst.untouched());
}

}  // namespace
}  // namespace zolvic
