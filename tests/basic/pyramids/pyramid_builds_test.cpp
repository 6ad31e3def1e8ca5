/*
 * Builds Gaussian and Laplacian pyramids through the portable and DSP paths, compares the levels
 * with OpenCV's, and fixes the order in which bad input is refused. MakePyramid allocates the
 * levels and Level views one of them; a Gaussian build copies the source into level 0 and filters
 * each further level from the one before. The refusal tests compare the collected reports,
 * innermost function first, and often look for zeros in the levels, which works only on a pyramid
 * that no earlier call has filled. Other tests count allocations, measure the memory peak or check
 * that no DSP buffer stays registered.
 */
#include <fastrpc/fastrpc_stand_in.h>

#include <atomic>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "basic/pyramids/build_back_ends.h"
#include "basic/pyramids/pyramid.h"
#include "basic/utils/bands.h"
#include "basic/utils/memory.h"
#include "support/allocation_seam.h"
#include "support/back_ends.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using PyramidBuildsTest = EngineTest;

using testing::ElementsAre;

constexpr ZolvicBorderType kReflect = ZOLVIC_BORDER_REFLECT_101;
// The builds take their border values as a plain array, which they only read.
float no_border_value[4] = {};
const Impls kImpls = {ZOLVIC_IMPL_NONE, ZOLVIC_IMPL_DEFAULT};

// count is the number of levels in one octave, whereas the library takes the layers beyond the
// first, hence count - 1. A count of 0 becomes -1 and is refused, which leaves the returned
// pointer empty. The shape puts the height before the width, the reverse of cv::Size.
PyramidPtr MakePyramid(cv::Size size, int count, int type = ZOLVIC_MAT_U8, float scale = 2,
                       int octaves = 1) {
  const int shape[] = {1, size.height, size.width};
  return PyramidPtr(ZolvicCreatePyramidMat(shape, type, octaves, count - 1, 2, scale));
}

// The result is a view of the level's pixels; the header on the stack serves only the conversion.
// The pyramid must therefore outlive the result, and a later build changes what the result shows.
cv::Mat Level(const PyramidPtr& pyramid, int index) {
  ZolvicMat view;
  return AsCv(*ZolvicGetMat(pyramid->levels[index], &view));
}

TEST_F(PyramidBuildsTest, LevelsShrinkByLayerAndOctave) {
  // Levels are stored octave by octave, with sizes rounded to the nearest integer. Layers shrink
  // by 4 and octaves by 2: 21 x 13 gives 5.25 x 3.25, so 5 x 3. The second octave starts at 10.5 x
  // 6.5, so 11 x 7, and its layer is 2.75 x 1.75, so 3 x 2.
  const PyramidPtr pyramid = MakePyramid({21, 13}, 2, ZOLVIC_MAT_U8, 4, 2);
  std::vector<cv::Size> sizes;
  for (int i = 0; i < pyramid->level_count; ++i) sizes.push_back(Level(pyramid, i).size());
  EXPECT_EQ(sizes, (std::vector<cv::Size>{{21, 13}, {5, 3}, {11, 7}, {3, 2}}));
  // Rows of 5 bytes lie 128 bytes apart. LevelZeroTakesTheRowsUpToTheShorterPitch walks level
  // memory by this pitch.
  EXPECT_EQ(Level(pyramid, 1).step[0], 128U);
  EXPECT_FALSE(MakePyramid({21, 13}, 0));
  EXPECT_FALSE(ZolvicCreatePyramidImg({8, 8}, 1, {ZOLVIC_IMG_GRAY}, 0, 1, 1, 2, 2));
  Reports reports;
  EXPECT_FALSE(MakePyramid({21, 13}, 2, 10));
  ExpectReported(reports, {{-1, "ZolvicCreatePyramidMat", "get elem type fail"}});
}

// The portable builds take the source and the level list by pointer and refuse a missing one first.
TEST_F(PyramidBuildsTest, PortableBuildsRefuseAMissingSourceOrLevelList) {
  TestMat src(RandomMat({8, 8}, CV_8U));
  const PyramidPtr pyramid = MakePyramid({8, 8}, 2);
  const LevelList levels = {*pyramid, pyramid->levels};
  for (const auto& [build, name] :
       {std::pair{ZolvicBuildGaussPyramidNone, "ZolvicBuildGaussPyramidNone"},
        {ZolvicBuildLaplaPyramidNone, "ZolvicBuildLaplaPyramidNone"}}) {
    for (const bool source : {true, false}) {
      Reports reports;
      EXPECT_EQ(build(source ? nullptr : src.get(), source ? &levels : nullptr, 5, kReflect, 0,
                      no_border_value),
                ZOLVIC_ERR_NULL_PTR)
          << name;
      ExpectReported(reports, {{-4, name, "null ptr"}}, name);
    }
  }
}

// A level step without its Laplacian level still makes the next Gaussian level, and then refuses
// the difference.
TEST_F(PyramidBuildsTest, LevelStepRefusesAMissingLaplacianLevel) {
  TestMat in(RandomMat({8, 8}, CV_8U)), next({4, 4}, CV_8U);
  // Five taps and then the shift that divides their sum: 1 + 4 + 6 + 4 + 1 = 16 = 1 << 4.
  // BuildPyrGaussKernel fills its arrays in the same layout.
  const uint16_t taps[] = {1, 4, 6, 4, 1, 4};
  Reports reports;
  EXPECT_EQ(LaplaPyramidU8C1Reflect101(in.get(), nullptr, next.get(), 5, taps), ZOLVIC_ERR_BAD_ARG);
  ExpectReported(reports, {{-5, "LaplaPyramidU8C1Reflect101", "MatSubMatU8C1 fail"}});
  EXPECT_FALSE(next.untouched());
}

// No shape, no level, or more levels than a count holds: the levels would be read from nowhere,
// none would be made, or the count would wrap.
TEST_F(PyramidBuildsTest, RefusesPyramidsWithoutLevelsOrBeyondACount) {
  const int shape[] = {1, 13, 21};
  // The number of levels is octaves * (extra_layers + 1) and has to fit an int. INT32_MAX extra
  // layers pass the limit by one in a single octave. INT32_MAX / 2 = 1073741823 extra layers make
  // 1073741824 levels an octave, and two octaves make 2147483648, again one too many.
  const struct {
    const int* shape;
    int octaves, extra_layers, code;
    const char* info;
  } cases[] = {
      {nullptr, 1, 0, -4, "null ptr"},
      {shape, 0, 0, -5, "arg/param is bad"},
      {shape, 1, -1, -5, "arg/param is bad"},
      {shape, 1, INT32_MAX, -5, "arg/param is bad"},
      {shape, 2, INT32_MAX / 2, -5, "arg/param is bad"},
  };
  for (const auto& c : cases) {
    Reports reports;
    EXPECT_FALSE(PyramidPtr(
        ZolvicCreatePyramidMat(c.shape, ZOLVIC_MAT_U8, c.octaves, c.extra_layers, 2, 2)));
    ExpectReported(reports, {{c.code, "ZolvicCreatePyramidMat", c.info}});
  }
}

TEST(PyrGaussKernelTest, GivesTapsAndShift) {
  // Returns the n taps followed by the shift, or an empty vector when the kernel is refused, so a
  // refusal can be compared like any other result.
  const auto kernel = [](int n, float sigma) {
    std::vector<uint16_t> taps(n + 1);
    return BuildPyrGaussKernel(n, taps.data(), sigma) == ZOLVIC_OK ? taps : std::vector<uint16_t>{};
  };
  // Rounding may leave the sum of the taps one off the power of two that the shift stands for.
  // Size 7 sums to 64 = 1 << 6, but size 5 with sigma 1 and size 9 both sum to 257 against 1 << 8
  // = 256.
  EXPECT_THAT(kernel(7, 0), ElementsAre(2, 7, 14, 18, 14, 7, 2, 6));
  EXPECT_THAT(kernel(5, 1), ElementsAre(14, 63, 103, 63, 14, 8));
  EXPECT_THAT(kernel(9, 0), ElementsAre(4, 13, 30, 51, 61, 51, 30, 13, 4, 8));
  EXPECT_THAT(kernel(1, 0), ElementsAre());
  // NaN is not below 0: the default sigma is sampled.
  EXPECT_EQ(kernel(5, NAN).back(), 8);
  // Without an array there is nowhere to write the taps.
  Reports reports;
  EXPECT_EQ(BuildPyrGaussKernel(5, nullptr, 0), ZOLVIC_ERR_NULL_PTR);
  ExpectReported(reports, {{-4, "BuildPyrGaussKernel", "null ptr"}});
}

// The sampled taps are weighed from a temporary array of n floats, which the memory manager holds
// for the call: the peak rises by its size. No earlier case comes near so large a block.
TEST_F(PyramidBuildsTest, SampledTapsUseATemporaryArray) {
  constexpr int kCount = 1 << 24;
  std::vector<uint16_t> taps(kCount + 1);
  uint64_t before[2], after[2];
  ASSERT_EQ(ZolvicGetMemSysInfo(before), ZOLVIC_OK);
  // Element 0 is the peak and element 1 the bytes in use now. The peak can show the temporary
  // array only if it still lies below the present use plus the array's 64 MiB, so this is a
  // precondition. Equal use at the end shows that the array was given back.
  ASSERT_LT(before[0], before[1] + sizeof(float) * kCount);
  ASSERT_EQ(BuildPyrGaussKernel(kCount, taps.data(), 0), ZOLVIC_OK);
  ASSERT_EQ(ZolvicGetMemSysInfo(after), ZOLVIC_OK);
  EXPECT_GE(after[0], before[1] + sizeof(float) * kCount);
  EXPECT_EQ(after[1], before[1]);
}

TEST_F(PyramidBuildsTest, GaussianAndLaplacianLevelsEqualOpenCv) {
  const cv::Mat input = RandomMat({45, 26}, CV_8U);
  std::vector<cv::Mat> gaussian;
  // Three steps give four levels: 45 x 26, 23 x 13, 12 x 7 and 6 x 4. OpenCV's default border is
  // the same reflection without the edge pixel that kReflect asks for.
  cv::buildPyramid(input, gaussian, 3);
  TestMat src(input, 3, Memory::kIon);
  for (const int impl : kImpls) {
    // The Gaussian build fills a pyramid of images and the Laplacian build one of matrices, so
    // both kinds of level are written. New pyramids for each impl keep one back end from passing
    // on the levels of another.
    const PyramidPtr mats = MakePyramid(input.size(), 4);
    const PyramidPtr images(
        ZolvicCreatePyramidImg({45, 26}, 1, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U8}, 0, 1, 3, 1, 2));
    ASSERT_EQ(
        ZolvicBuildGaussPyramidImpl(src.get(), images.get(), 5, kReflect, impl, 0, no_border_value),
        0);
    ASSERT_EQ(ZolvicBuildLaplacianPyramidImpl(src.get(), mats.get(), 5, kReflect, impl, 0,
                                              no_border_value),
              0);
    for (int i = 0; i < 4; ++i) {
      cv::Mat detail = gaussian[i].clone(), doubled;
      // A Laplacian level is its Gaussian level less the next one doubled; the last has no next
      // and stays Gaussian. Doubling 23 x 13 gives 46 x 26, a column more than level 0, hence the
      // crop. Subtraction in CV_8U saturates, so negative differences are expected as 0.
      if (i < 3) {
        cv::pyrUp(gaussian[i + 1], doubled);
        detail -= doubled({{}, detail.size()});
      }
      EXPECT_TRUE(MatsNear(Level(images, i), gaussian[i])) << "impl " << impl << ", level " << i;
      EXPECT_TRUE(MatsNear(Level(mats, i), detail)) << "impl " << impl << ", level " << i;
    }
  }
}

TEST_F(PyramidBuildsTest, SumsDoNotWrapAndTheConstantIsTruncated) {
  for (const int impl : kImpls) {
    // The taps of sigma 1 sum to 257.
    TestMat white(cv::Mat(6, 6, CV_16U, 65535), 1, Memory::kIon);
    const PyramidPtr words = MakePyramid({6, 6}, 2, ZOLVIC_MAT_U16);
    // Both passes together weigh 257 * 257 = 66049 against a divisor of 65536. The sum 65535 *
    // 66049 = 4328521215 no longer fits 32 unsigned bits, and divided it is about 66048, above the
    // largest pixel. The filter must neither wrap nor let the excess through, so white stays
    // 65535.
    ASSERT_EQ(ZolvicBuildGaussPyramidImpl(white.get(), words.get(), 5, kReflect, impl, 1,
                                          no_border_value),
              0);
    EXPECT_TRUE(MatsNear(Level(words, 1), cv::Mat(3, 3, CV_16U, 65535)));

    // The one pixel weighs 36 of 256 and the border the rest. The border's value is truncated to
    // an integer, also beyond the pixels' range; sums below 0 or beyond the range clip.
    TestMat dot(cv::Mat(1, 1, CV_8U, 5), 1, Memory::kIon);
    // 77.9 counts as 77: (180 + 16940 + 128) >> 8 = 67, where 78 would give 68. 280.6 counts as
    // 280 and gives 241; had it been clamped to 255 before the sum, the result would be 220. 3e9
    // does not even fit a 32-bit int and still has to end at 255.
    const struct {
      float value;
      int expected;
    } constants[] = {{77.9F, (36 * 5 + 220 * 77 + 128) >> 8},
                     {280.6F, (36 * 5 + 220 * 280 + 128) >> 8},
                     {-100.5F, 0},
                     {3e9F, 255}};
    for (const auto& constant : constants) {
      // One pixel shrinks to one pixel, so level 1 holds just the filtered value under test.
      const PyramidPtr bytes = MakePyramid({1, 1}, 2);
      float border_value[4] = {constant.value};
      ASSERT_EQ(ZolvicBuildGaussPyramidImpl(dot.get(), bytes.get(), 5, ZOLVIC_BORDER_CONSTANT, impl,
                                            0, border_value),
                0);
      EXPECT_EQ(Level(bytes, 1).at<uint8_t>(0), constant.expected)
          << "impl " << impl << ", border " << constant.value;
    }
  }
}

// A pyramid of matrices lends its levels as they are and the filter reads each level directly, so
// the portable Gaussian build takes one block, its taps, and a pyramid of images two more, its
// views. A refused tap block fails the build after level 0.
TEST_F(PyramidBuildsTest, GaussianBuildTakesOnlyItsTapsAndItsViews) {
  TestMat src(RandomMat({8, 6}, CV_8U), 0, Memory::kIon);
  // The outer lambda fixes the pyramid and returns the call without arguments that WhileCounting
  // runs. The inner one must capture pyramid by value, because the outer parameter is gone when it
  // runs.
  const auto build = [&](ZolvicPyramid* pyramid) {
    return [&src, pyramid] {
      return ZolvicBuildGaussPyramidImpl(src.get(), pyramid, 5, kReflect, ZOLVIC_IMPL_NONE, 0,
                                         no_border_value);
    };
  };
  int allocations = 0;
  const PyramidPtr mats = MakePyramid({8, 6}, 3);
  // The second argument picks the allocation to refuse, counted from 1; 0 refuses none and only
  // counts.
  ASSERT_EQ(WhileCounting(build(mats.get()), 0, &allocations), 0);
  EXPECT_EQ(allocations, 1);
  const PyramidPtr images(
      ZolvicCreatePyramidImg({8, 6}, 1, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U8}, 0, 1, 2, 1, 2));
  ASSERT_EQ(WhileCounting(build(images.get()), 0, &allocations), 0);
  EXPECT_EQ(allocations, 3);
  EXPECT_TRUE(MatsNear(Level(images, 2), Level(mats, 2)));

  const PyramidPtr refused = MakePyramid({8, 6}, 3);
  Reports reports;
  EXPECT_EQ(WhileCounting(build(refused.get()), 1, &allocations), -1);
  ExpectReported(reports, {{-1, "ZolvicBuildGaussPyramidNoneU8C1", "Get Gauss kernel failed"},
                           {-1, "ZolvicBuildGaussPyramidNone", "build gaussian pyramid u8c1"}});
  // Level 0 is copied before the taps are allocated, so it stays filled after the failure, while
  // level 1 keeps the zeros it was made with.
  EXPECT_TRUE(MatsNear(Level(refused, 0), src.cv()));
  EXPECT_EQ(cv::countNonZero(Level(refused, 1)), 0);

  // For images the two views are allocated before the taps. Refusing either ends the build in the
  // dispatcher, with -5 and its own report, whereas a refused tap block gives -1 from the kernel.
  for (const int refuse : {1, 2}) {
    Reports view_reports;
    EXPECT_EQ(WhileCounting(build(images.get()), refuse, &allocations), -5);
    ExpectReported(view_reports,
                   {{-5, "ZolvicBuildGaussPyramidImpl", "Allocate mat buffer faile"}});
  }
}

// Level 0 takes each source row with what follows it up to the shorter pitch, and the last row
// only up to its last pixel, where the source may end.
TEST_F(PyramidBuildsTest, LevelZeroTakesTheRowsUpToTheShorterPitch) {
  TestMat src(RandomMat({8, 6}, CV_8U), 4, Memory::kGuarded);
  const PyramidPtr pyramid = MakePyramid({8, 6}, 2);
  ASSERT_EQ(ZolvicBuildGaussPyramidImpl(src.get(), pyramid.get(), 5, kReflect, ZOLVIC_IMPL_NONE, 0,
                                        no_border_value),
            0);
  const auto* from = static_cast<const uint8_t*>(src->data);
  const auto* to = Level(pyramid, 0).data;
  for (int y = 0; y < 6; ++y) {
    // The source pitch is 8 + 4 = 12 and the level's is 128, so rows 0 to 4 bring 12 bytes each.
    // Row 5 brings 8, without the padding.
    const int bytes = y < 5 ? 12 : 8;
    EXPECT_TRUE(std::equal(from + y * src->pitch, from + y * src->pitch + bytes, to + y * 128))
        << "row " << y;
    // The rest of each level row must still be zero. A copy by the level's pitch would fill it
    // with bytes from the following source rows and run past the end of the source.
    EXPECT_TRUE(std::all_of(to + y * 128 + bytes, to + y * 128 + 128, [](uint8_t b) { return !b; }))
        << "row " << y;
  }
}

// The border is read straight from the level: replicated as well as mirrored.
TEST_F(PyramidBuildsTest, GaussianLevelsRepeatTheEdgeUnderReplicate) {
  const cv::Mat input = RandomMat({13, 10}, CV_8U);
  TestMat src(input, 0, Memory::kIon);
  const PyramidPtr pyramid = MakePyramid(input.size(), 4);
  ASSERT_EQ(ZolvicBuildGaussPyramidImpl(src.get(), pyramid.get(), 5, ZOLVIC_BORDER_REPLICATE,
                                        ZOLVIC_IMPL_NONE, 0, no_border_value),
            0);
  // This shares input's pixels at first. pyrDown then allocates its smaller result, so input is
  // not overwritten although source and destination are the same variable.
  cv::Mat expected = input;
  for (int i = 1; i < 4; ++i) {
    // Each round filters the previous result, as the build does, through 13 x 10, 7 x 5, 4 x 3 and
    // 2 x 2.
    cv::pyrDown(expected, expected, {}, cv::BORDER_REPLICATE);
    EXPECT_TRUE(MatsNear(Level(pyramid, i), expected)) << "level " << i;
  }
}

TEST_F(PyramidBuildsTest, RefuseLevelsThatTheStepCannotMake) {
  TestMat src(RandomMat({8, 6}, CV_8U), 0, Memory::kIon);
  // Against a source of 8 x 6, the first level 0 is too narrow and the third too wide. Two octaves
  // give 8 x 6, 4 x 3 and 4 x 3 again, so the second step does not halve. A scale of 1.5 makes
  // level 1 5 x 4 instead of 4 x 3. Five levels reach 1 x 1 at level 3, and the last step would
  // start from there.
  const struct {
    PyramidPtr pyramid;
    int portable_status;
  } cases[] = {
      {MakePyramid({7, 6}, 2), -1},
      {MakePyramid({8, 6}, 2, ZOLVIC_MAT_U8, 2, 2), -1},
      {MakePyramid({9, 6}, 2), -5},
      {MakePyramid({8, 6}, 2, ZOLVIC_MAT_U8, 1.5F), -5},
      {MakePyramid({8, 6}, 2, ZOLVIC_MAT_U16), -5},
      {MakePyramid({8, 6}, 5), -5},  // Would reflect a single pixel.
  };
  for (const auto build : {ZolvicBuildGaussPyramidImpl, ZolvicBuildLaplacianPyramidImpl}) {
    for (const auto& c : cases) {
      // Impl 1 is the portable build, whose status depends on the check that fails. Impl 0 answers
      // each case with the same code.
      EXPECT_EQ(build(src.get(), c.pyramid.get(), 5, kReflect, 1, 0, no_border_value),
                c.portable_status);
      EXPECT_EQ(build(src.get(), c.pyramid.get(), 5, kReflect, 0, 0, no_border_value),
                ZOLVIC_ERR_BAD_ARG);
      // Both builds and both impls share the case's pyramid, so a write to level 0 by any earlier
      // call would show here too.
      EXPECT_EQ(cv::countNonZero(Level(c.pyramid, 0)), 0);
    }
    // The first pyramid has a single level and thus no step to make. The second is a good one,
    // which leaves impl 2 as the reason for the refusal.
    EXPECT_EQ(build(src.get(), MakePyramid({8, 6}, 1).get(), 5, kReflect, 0, 0, no_border_value),
              -5);
    EXPECT_EQ(build(src.get(), MakePyramid({8, 6}, 2).get(), 5, kReflect, 2, 0, no_border_value),
              -5);
  }
  EXPECT_EQ(ZolvicBuildGaussPyramid(src.get(), MakePyramid({8, 6}, 2).get(), 5, kReflect, 0.1F,
                                    no_border_value),
            ZOLVIC_ERR_UNKNOWN);
}

// The portable builds refuse in their steps' order, a kernel under its own name and then its
// back end under the kernel's row.
TEST_F(PyramidBuildsTest, PortableBuildsReportInTheirOrder) {
  // The border is taken as an int and cast in the call, so that a case can pass a plain 0.
  const auto gauss = [](float sigma, int border = kReflect, int ksize = 5) {
    return [=](ZolvicMat* src, ZolvicPyramid* pyramid) {
      return ZolvicBuildGaussPyramidImpl(src, pyramid, ksize, ZolvicBorderType(border),
                                         ZOLVIC_IMPL_NONE, sigma, no_border_value);
    };
  };
  const auto laplacian = [](int border, int ksize = 5) {
    return [=](ZolvicMat* src, ZolvicPyramid* pyramid) {
      return ZolvicBuildLaplacianPyramidImpl(src, pyramid, ksize, ZolvicBorderType(border),
                                             ZOLVIC_IMPL_NONE, 0, no_border_value);
    };
  };
  const char* const kGaussU8 = "ZolvicBuildGaussPyramidNoneU8C1";
  const char* const kLaplacian = "ZolvicBuildLaplaPyramidNoneU8C1";
  // The back ends' own reports, under the kernel's row.
  const ExpectedReports::value_type gauss_u8_row = {-1, "ZolvicBuildGaussPyramidNone",
                                                    "build gaussian pyramid u8c1"};
  const ExpectedReports::value_type laplacian_row = {-1, "ZolvicBuildLaplaPyramidNone",
                                                     "build laplacian pyramid u8c1"};
  // One case: a U8 source of 8 x 6 into U8 levels from 8 x 6, unless it says otherwise.
  const auto check =
      [](const char* what, const std::function<int(ZolvicMat*, ZolvicPyramid*)>& call,
         const ExpectedReports& expected, bool level0_written = false, int src_type = CV_8U,
         cv::Size level0 = {8, 6}, int level_type = ZOLVIC_MAT_U8) {
        TestMat src(RandomMat({8, 6}, src_type), 0, Memory::kIon);
        const PyramidPtr pyramid = MakePyramid(level0, 2, level_type);
        Reports reports;
        EXPECT_EQ(call(src.get(), pyramid.get()), std::get<0>(expected.front())) << what;
        ExpectReported(reports, expected, what);
        EXPECT_EQ(cv::countNonZero(Level(pyramid, 1)), 0) << what;
        if (level0_written) {
          EXPECT_TRUE(MatsNear(Level(pyramid, 0), src.cv())) << what;
        }
      };
  // Two faults at once show the order: the report names the kernel, so the taps are judged before
  // the border. Level 0 is already written by then.
  check("sigma 0.1 with border 0", gauss(0.1F, 0),
        {{-1, kGaussU8, "kernel is not supported"}, gauss_u8_row}, true);
  check("border 0", gauss(0, 0), {{-1, kGaussU8, "Unknown ZolvicBorderType"}, gauss_u8_row}, true);
  // The U16 kernel refuses the replicated border, which the U8 kernel accepts in
  // GaussianLevelsRepeatTheEdgeUnderReplicate.
  check("U16 with border 2", gauss(0, ZOLVIC_BORDER_REPLICATE),
        {{-1, "ZolvicBuildGaussPyramidNoneU16C1", "Unknown ZolvicBorderType"},
         {-1, "ZolvicBuildGaussPyramidNone", "build gaussian pyramid u16c1"}},
        true, CV_16U, {8, 6}, ZOLVIC_MAT_U16);
  check("a source wider than level 0", gauss(0),
        {{-1, kGaussU8, "size(src) > size(pyr[0])"}, gauss_u8_row}, false, CV_8U, {7, 6});
  check("a kernel of 3", gauss(0, kReflect, 3),
        {{-5, "ZolvicBuildGaussPyramidNone", "kernal size only support 5"}});
  check("two channels", laplacian(kReflect),
        {{-1, "ZolvicBuildLaplaPyramidNone", "only support single channel!"}}, false, CV_8UC2);
  check("a Laplacian border 2", laplacian(ZOLVIC_BORDER_REPLICATE),
        {{-1, kLaplacian, "Unknown ZolvicBorderType"}, laplacian_row});
  // The Gaussian back end refuses a size of 3 itself, with one report. The Laplacian build hands
  // its size on to BuildPyrGaussKernel, so this refusal climbs through three functions and leaves
  // a report in each.
  check("a Laplacian kernel of 1", laplacian(kReflect, 1),
        {{-1, "BuildPyrGaussKernel", "do not support the size(n <= 1)"},
         {-1, kLaplacian, "Get Gauss kernel failed"},
         laplacian_row});
}

// A pyramid record without its level array, or without a level, would have its level 0 read from
// nowhere: both dispatchers refuse it.
TEST_F(PyramidBuildsTest, DispatchersRefuseAPyramidWithoutLevels) {
  TestMat src(RandomMat({8, 6}, CV_8U), 0, Memory::kIon);
  const PyramidPtr pyramid = MakePyramid({8, 6}, 2);
  for (const auto& [build, name] :
       {std::pair{ZolvicBuildGaussPyramidImpl, "ZolvicBuildGaussPyramidImpl"},
        {ZolvicBuildLaplacianPyramidImpl, "ZolvicBuildLaplacianPyramidImpl"}}) {
    for (const bool no_array : {true, false}) {
      // A shallow copy: only the record is spoilt, and pyramid keeps its own level array. Each
      // pass spoils one field and leaves the other good, so code and text belong to that field.
      ZolvicPyramid record = *pyramid;
      if (no_array) record.levels = nullptr;
      record.level_count = no_array ? record.level_count : 0;
      Reports reports;
      const int code = no_array ? -4 : -5;
      EXPECT_EQ(build(src.get(), &record, 5, kReflect, ZOLVIC_IMPL_NONE, 0, no_border_value), code)
          << name;
      ExpectReported(reports, {{code, name, no_array ? "null ptr" : "bad mat param"}}, name);
    }
  }
  EXPECT_EQ(cv::countNonZero(Level(pyramid, 0)), 0);
}

// A level without a view is reported, each of them, and the build ends before it writes.
TEST_F(PyramidBuildsTest, ReportsEveryLevelWithoutAView) {
  TestMat src(RandomMat({8, 6}, CV_8U), 0, Memory::kIon);
  const PyramidPtr images(
      ZolvicCreatePyramidImg({8, 6}, 1, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U8}, 0, 1, 2, 1, 2));
  ASSERT_TRUE(images);
  // The pyramid owns its levels through this array, so the real pointers must be back before it is
  // destroyed. Nothing between the swap and the restore may leave the test early, which is why the
  // checks there have to be EXPECT and not ASSERT.
  void* const kept[] = {images->levels[1], images->levels[2]};
  const std::vector<uint8_t> junk(4096);
  images->levels[1] = images->levels[2] = const_cast<uint8_t*>(junk.data());
  for (const int impl : {ZOLVIC_IMPL_NONE, ZOLVIC_IMPL_CDSP}) {
    Reports reports;
    EXPECT_EQ(
        ZolvicBuildGaussPyramidImpl(src.get(), images.get(), 5, kReflect, impl, 0, no_border_value),
        -1);
    ExpectReported(reports, {{-1, "ZolvicBuildGaussPyramidImpl", "mat ZolvicGetMat error"},
                             {-1, "ZolvicBuildGaussPyramidImpl", "mat ZolvicGetMat error"}});
    EXPECT_EQ(cv::countNonZero(Level(images, 0)), 0);
  }
  images->levels[1] = kept[0];
  images->levels[2] = kept[1];
}

// The DSP builds check the kernel size before the source's size, and register every matrix before
// they look their function up.
TEST_F(PyramidBuildsTest, DspBuildsCheckInTheirOrderAndRegisterFirst) {
  // Neither this lambda nor the next captures anything; otherwise they would not convert to the
  // plain function pointer in the cases.
  const auto gauss = [](ZolvicMat* src, ZolvicPyramid* pyramid, int ksize) {
    return ZolvicBuildGaussPyramidImpl(src, pyramid, ksize, kReflect, ZOLVIC_IMPL_CDSP, 0,
                                       no_border_value);
  };
  const auto laplacian = [](ZolvicMat* src, ZolvicPyramid* pyramid, int ksize) {
    return ZolvicBuildLaplacianPyramidImpl(src, pyramid, ksize, kReflect, ZOLVIC_IMPL_CDSP, 0,
                                           no_border_value);
  };
  // The first two cases have two faults each and report the kernel size, so that check comes
  // before the size comparison. The heap sources stop at registration. The last case has the same
  // U16 types in ION memory, gets past registration and fails at the lookup, which shows that the
  // lookup comes second.
  const struct {
    const char* what;
    int (*build)(ZolvicMat*, ZolvicPyramid*, int);
    const char* func;
    int ksize;
    int src_type;
    Memory memory;
    cv::Size level0;
    int level_type;
    int status;
    const char* info;
  } cases[] = {
      {"a kernel of 3 and a source wider than level 0",
       gauss,
       "ZolvicBuildGaussPyramidCdsp",
       3,
       CV_8U,
       Memory::kIon,
       {7, 6},
       ZOLVIC_MAT_U8,
       -5,
       "kernal size only support 5"},
      {"a kernel of 3 and a level 0 wider than the source",
       laplacian,
       "ZolvicBuildLaplaPyramidCdsp",
       3,
       CV_8U,
       Memory::kIon,
       {9, 6},
       ZOLVIC_MAT_U8,
       -5,
       "kernal size only support 5"},
      {"an S16 source on the heap",
       gauss,
       "ZolvicBuildGaussPyramidCdsp",
       5,
       CV_16S,
       Memory::kGuarded,
       {8, 6},
       ZOLVIC_MAT_S16,
       -1,
       "ZolvicMatList2HvxMatList fail"},
      {"a U16 source on the heap",
       laplacian,
       "ZolvicBuildLaplaPyramidCdsp",
       5,
       CV_16U,
       Memory::kGuarded,
       {8, 6},
       ZOLVIC_MAT_U16,
       -1,
       "ZolvicMatList2HvxMatList fail"},
      {"a U16 source",
       laplacian,
       "ZolvicBuildLaplaPyramidCdsp",
       5,
       CV_16U,
       Memory::kIon,
       {8, 6},
       ZOLVIC_MAT_U16,
       -1,
       "get func fail"},
  };
  for (const auto& c : cases) {
    TestMat src(RandomMat({8, 6}, c.src_type), 0, c.memory);
    const PyramidPtr pyramid = MakePyramid(c.level0, 2, c.level_type);
    Reports reports;
    EXPECT_EQ(c.build(src.get(), pyramid.get(), c.ksize), c.status) << c.what;
    // Only the last report is compared, the build's own: functions it calls may have reported
    // before it.
    const std::vector<Report> got = reports.All();
    ASSERT_FALSE(got.empty()) << c.what;
    EXPECT_EQ(got.back().func, c.func) << c.what;
    EXPECT_EQ(got.back().info, c.info) << c.what << "\n" << reports.Describe();
    // A failed build must not leave buffers registered, even when the lookup fails after every
    // matrix was registered.
    EXPECT_EQ(stand_in::RegisteredDspBuffers(), 0) << c.what;
  }
}

// A build on a worker copies level 0 itself: were every worker to wait for its copy task, none
// would be left to run one.
TEST_F(PyramidBuildsTest, DspGaussianBuildsOnEveryWorkerCopyLevelZeroThemselves) {
  // This must match the pool. With fewer builds a worker would stay free to run the copy tasks,
  // and the test would pass without proving anything.
  constexpr int kWorkers = 3;  // The pool of the tests' engine.
  TestMat src(RandomMat({8, 6}, CV_8U), 0, Memory::kIon);
  const PyramidPtr expected = MakePyramid({8, 6}, 3, ZOLVIC_MAT_U8);
  ASSERT_EQ(ZolvicBuildGaussPyramidImpl(src.get(), expected.get(), 5, kReflect, ZOLVIC_IMPL_CDSP, 0,
                                        no_border_value),
            ZOLVIC_OK);
  std::vector<PyramidPtr> pyramids;
  for (int i = 0; i < kWorkers; ++i) pyramids.push_back(MakePyramid({8, 6}, 3, ZOLVIC_MAT_U8));
  std::atomic<int> started{0};
  ASSERT_EQ(RunTasks(kWorkers,
                     [&](int i) {
                       // Each task counts itself in and then spins until all three have started,
                       // so the builds hold three threads at the same time. Without this wait one
                       // worker could finish a build before the next began, and the case under
                       // test would not arise.
                       for (++started; started < kWorkers;) std::this_thread::yield();
                       return ZolvicBuildGaussPyramidImpl(src.get(), pyramids[i].get(), 5, kReflect,
                                                          ZOLVIC_IMPL_CDSP, 0, no_border_value);
                     }),
            ZOLVIC_OK);
  for (const PyramidPtr& pyramid : pyramids) {
    for (int level = 0; level < 3; ++level) {
      EXPECT_TRUE(MatsNear(Level(pyramid, level), Level(expected, level))) << level;
    }
  }
}

// Called on their own, the DSP builds check their pointers and view the source themselves.
TEST_F(PyramidBuildsTest, DspBuildsViewTheirSource) {
  TestMat src(RandomMat({8, 6}, CV_8U), 0, Memory::kIon);
  const PyramidPtr pyramid = MakePyramid({8, 6}, 2, ZOLVIC_MAT_U8);
  // The list refers to the pyramid's own level array, so the pyramid has to outlive it.
  const LevelList levels = {*pyramid, pyramid->levels};
  const std::vector<uint8_t> junk(256);  // Neither an image nor a matrix.
  const ReportCase cases[] = {
      {"a Gaussian build without a source",
       [&] { return ZolvicBuildGaussPyramidCdsp(nullptr, &levels, 5, kReflect, 0, 0); }, -4,
       "ZolvicBuildGaussPyramidCdsp", "null ptr"},
      {"a Laplacian build without levels",
       [&] { return ZolvicBuildLaplaPyramidCdsp(src.get(), nullptr, 5, kReflect, 0); }, -4,
       "ZolvicBuildLaplaPyramidCdsp", "null ptr"},
      {"a Gaussian build of junk",
       [&] { return ZolvicBuildGaussPyramidCdsp(junk.data(), &levels, 5, kReflect, 0, 0); }, -5,
       "ZolvicBuildGaussPyramidCdsp", "mat format error"},
      {"a Laplacian build of junk",
       [&] { return ZolvicBuildLaplaPyramidCdsp(junk.data(), &levels, 5, kReflect, 0); }, -5,
       "ZolvicBuildLaplaPyramidCdsp", "mat format error"},
  };
  // The check after each case makes sure that a refused operand leaves no buffer registered.
  ExpectReports(
      cases, [](const ReportCase& c) { EXPECT_EQ(stand_in::RegisteredDspBuffers(), 0) << c.what; });
  // The same list now builds, so the refusals above were due to the operands alone. Level 0 equals
  // the source although no dispatcher ran: the DSP build copies it itself.
  EXPECT_EQ(ZolvicBuildGaussPyramidCdsp(src.get(), &levels, 5, kReflect, 0, 0), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(Level(pyramid, 0), src.cv()));
}

}  // namespace
}  // namespace zolvic
