/*
 * Tests pyramidal Lucas-Kanade tracking, from its building blocks, the Scharr slopes and the image
 * pyramids, up to the public entry. The fixture makes a texture and a copy moved by kShift, so the
 * right answer for each point is known in advance. Tests change the fixture's fields and call
 * Track, which leaves its results in tracked_, status_ and err_ for the checks that follow. The
 * rest call back ends, drivers and trackers directly to see which of them reports a missing or
 * unsuitable operand.
 */
#include "basic/opticalflow/opticalflow.h"

#include <functional>

#include <opencv2/video.hpp>

#include "basic/opticalflow/flow.h"
#include "basic/utils/memory.h"
#include "support/back_ends.h"
#include "support/point_list.h"
#include "support/pool_seam.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using testing::Each;
using testing::ElementsAre;

// Both parts are fractional, so whole-pixel matching could not come within the tolerance of
// ExpectShiftFound.
const cv::Point2f kShift = {7.25F, -4.5F};

// Holds the two images, the points and the parameters of a call. GoogleTest builds a new fixture
// for each test, so a test may alter the fields freely without affecting the next.
class OpticalFlowTest : public EngineTest {
 protected:
  OpticalFlowTest() {
    const cv::Matx23f move(1, 0, kShift.x, 0, 1, kShift.y);
    // warpAffine takes the forward mapping by default, so what is at (x, y) in first_ appears at
    // (x + 7.25, y - 4.5) in second_.
    cv::warpAffine(first_, second_, move, first_.size(), cv::INTER_CUBIC, cv::BORDER_REFLECT);
    // Spreads 23 points over x from 30 to 124.6 and y from 30 to 89, well inside the 161 x 122
    // image even after the shift. The product is taken before the remainder: i = 4 gives 68 % 60 =
    // 8, hence y = 38.
    for (int i = 0; i < 23; ++i) points_.emplace_back(30 + 4.3F * i, 30 + i * 17 % 60);
  }

  // Runs one tracking call on new copies of the images and points. Without guesses the output
  // points start at zero, which lets a test see that a refused call wrote none. The thread count
  // is handed over by address as the last argument.
  int Track(int impl, int threads = 1, const Points* guesses = nullptr) {
    TestMat first(first_), second(second_, 7);
    PointList prev(points_), next(guesses ? *guesses : Points(points_.size()));
    status_.assign(points_.size(), 1);
    // Starts at -1 so that an entry the tracker never wrote can be told from a written 0.
    err_.assign(points_.size(), -1);
    const int status = ZolvicOpticalFlowImpl(first.get(), second.get(), prev.get(), next.get(),
                                             status_.data(), err_.data(), win_, max_level_,
                                             criteria_, flags_, 1e-4F, impl, &threads);
    // Copied whatever the status, because the tests of refused calls look at the positions too.
    tracked_ = PositionsOf(*next.get());
    return status;
  }

  // Judges the latest Track: each point must be found and lie within a tenth of a pixel of its
  // true new place. It must run before another Track replaces the results.
  void ExpectShiftFound() {
    EXPECT_THAT(status_, Each(1));
    for (size_t i = 0; i < points_.size(); ++i) {
      EXPECT_LT(cv::norm(tracked_[i] - points_[i] - kShift), 0.1) << points_[i];
    }
  }

  cv::Mat first_ = SmoothTexture({161, 122}, 2.5), second_;
  Points points_, tracked_;
  std::vector<uint8_t> status_;
  std::vector<float> err_;
  ZolvicSize win_ = {21, 15};
  int max_level_ = 2;
  // The 30 is max_count and the 0.01 is epsilon, before the NEON driver squares it for its bands.
  ZolvicTermCriteria criteria_ = {0, 30, 0.01, 1, 0};
  int flags_ = 0;
};

TEST_F(OpticalFlowTest, ScharrEqualsOpenCv) {
  for (const cv::Size size : kOddSizes) {
    const cv::Mat image = RandomMat(size, CV_8U);
    cv::Mat slopes[2], expected, bordered;
    cv::Scharr(image, slopes[0], CV_16S, 1, 0);
    cv::Scharr(image, slopes[1], CV_16S, 0, 1);
    // The expected image has two interleaved channels, the horizontal slope first and the vertical
    // one second.
    cv::merge(slopes, 2, expected);
    ExpectBackEnds(kCpuImpls, image, expected, [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
      return (impl == ZOLVIC_IMPL_NONE ? CalcSharrDerivNoneU8C1 : CalcSharrDerivNeonU8C1)(src, dst);
    });
  }
  for (const auto& [scharr, name] : {std::pair{CalcSharrDerivNoneU8C1, "CalcSharrDerivNoneU8C1"},
                                     {CalcSharrDerivNeonU8C1, "CalcSharrDerivNeonU8C1"}}) {
    Reports reports;
    EXPECT_EQ(scharr(nullptr, nullptr), ZOLVIC_ERR_NULL_PTR);
    ExpectReported(reports, {{-4, name, "null ptr"}});
  }
}

TEST_F(OpticalFlowTest, RecoversASubPixelShiftTheSameInBands) {
  for (const int impl : kCpuImpls) {
    ASSERT_EQ(Track(impl), ZOLVIC_OK);
    ExpectShiftFound();
  }
  // Keeps the result of the last back end in the loop above, which ran with one thread. The banded
  // runs must equal it exactly, not just within a tolerance.
  const Points alone = tracked_;
  const uint64_t blocks = UtilsLeakedBlockCount();
  // With 300 threads there are far more bands than the 23 points.
  for (const int threads : {0, 4, 300}) {  // All of them fit in the pool's ring.
    ASSERT_EQ(Track(ZOLVIC_IMPL_NEON, threads), ZOLVIC_OK);
    EXPECT_EQ(tracked_, alone);
    // Each band freed its window buffers before it said it was done.
    EXPECT_EQ(UtilsLeakedBlockCount(), blocks);
  }
}

// Four bands of 10 points are 4, 2, 2 and 2, at each level; a refused band is not tracked. Each
// band's criteria hold the squared epsilon.
TEST_F(OpticalFlowTest, TheFirstBandTakesTheRemainderAndARefusedOneFails) {
  // With 10 points and 4 threads each band gets 10 / 4 = 2, and the remaining 2 go to the first,
  // making it 4.
  points_.resize(10);
  std::vector<std::pair<int, int>> bands;
  // Sees each task as it is submitted, which gives the bands in the order in which the driver
  // hands them out.
  const auto watch = [&](const ZolvicTask& task) {
    EXPECT_EQ(task.callback, LKTrackerInvokerNeonU8C1Callback);
    const auto& band = *static_cast<const LKTrackerTask*>(task.arg);
    bands.emplace_back(band.start, band.end);
    EXPECT_EQ(band.criteria.epsilon, 0.01 * 0.01);
    EXPECT_EQ(band.criteria.max_count, 30);
  };
  {
    const PoolSeam seam({}, watch);
    ASSERT_EQ(Track(ZOLVIC_IMPL_NEON, 4), ZOLVIC_OK);
  }
  ExpectShiftFound();
  const std::vector<std::pair<int, int>> level = {{0, 4}, {4, 6}, {6, 8}, {8, 10}};
  // Four bands at each of three pyramid levels, since max_level_ is 2. Only the first level's
  // limits are compared below.
  ASSERT_EQ(bands.size(), 12u);
  EXPECT_TRUE(std::equal(level.begin(), level.end(), bands.begin()));

  Reports reports;
  // This time one submission is refused.
  const PoolSeam seam({2});
  EXPECT_NE(Track(ZOLVIC_IMPL_NEON, 4), ZOLVIC_OK);
  // At least four submissions means that the driver went on to hand out the bands after the
  // refused one before it failed.
  EXPECT_GE(seam.submissions(), 4);
  ExpectReported(reports, {{-4, "ZolvicWorkerPoolAddTask", "task list full"},
                           {-1, "LKFlowProcessNeonPthreadPool", "ZolvicWorkerPoolAddTask fail"},
                           {-1, "OpticalFlowNeonU8C1", "LKFlowProcessNeonPthreadPool error"},
                           {-1, "OpticalFlowNeon", "OpticalFlow impl"}});
}

// Each tracker refuses a missing image or window buffer, and then a missing point array, before it
// reads anything.
TEST_F(OpticalFlowTest, TrackersRefuseMissingOperands) {
  PointList prev(points_), next(Points(points_.size()));
  // Both are all zeros and have no pixels, so they can only serve as pointers that are not null. A
  // tracker that read from them before checking its operands would go wrong here.
  ZolvicMat image{}, windows{};
  ZolvicMat *const some = &image, *const none = nullptr;
  using Call = std::function<int(const ZolvicMat*, ZolvicMat*, const ZolvicKeyPointArray*,
                                 ZolvicKeyPointArray*)>;
  const struct {
    const char* func;
    // Gives the three different signatures one shape. Each lambda puts mat in a different image
    // position, the second, the first and the third, and the other images stay valid.
    Call call;
  } trackers[] = {
      {"LKTrackerInvokerNoneU8C1",
       [&](const ZolvicMat* mat, ZolvicMat*, const ZolvicKeyPointArray* from,
           ZolvicKeyPointArray* to) {
         return LKTrackerInvokerNoneU8C1(some, mat, some, from, to, nullptr, nullptr, win_,
                                         criteria_, 0, 0, 0, 1e-4F);
       }},
      {"LKTrackerInvokerNeonU8C1",
       [&](const ZolvicMat* mat, ZolvicMat* window, const ZolvicKeyPointArray* from,
           ZolvicKeyPointArray* to) {
         return LKTrackerInvokerNeonU8C1(mat, some, some, from, to, &windows, window, nullptr,
                                         nullptr, win_, criteria_, 0, 0, 0, 0, 1, 1e-4F);
       }},
      {"LKFlowProcessNeonPthreadPool",
       [&](const ZolvicMat* mat, ZolvicMat*, const ZolvicKeyPointArray* from,
           ZolvicKeyPointArray* to) {
         return LKFlowProcessNeonPthreadPool(some, some, mat, from, to, nullptr, nullptr, win_,
                                             criteria_, 0, 0, 0, 4, 1e-4F);
       }},
  };
  for (const auto& tracker : trackers) {
    // The function that hands out the bands reports missing points with the same text as missing
    // images, while the trackers have a text of their own.
    const bool runner = std::string(tracker.func) == "LKFlowProcessNeonPthreadPool";
    const struct {
      const char* what;
      const ZolvicMat* mat;
      ZolvicMat* window;
      const ZolvicKeyPointArray* prev;
      ZolvicKeyPointArray* next;
      const char* info;
    } cases[] = {
        {"an image", none, some, prev.get(), next.get(), "null ptr"},
        {"a window buffer", some, none, prev.get(), next.get(), "null ptr"},
        {"prev", some, some, nullptr, next.get(), runner ? "null ptr" : "null key point"},
        {"next", some, some, prev.get(), nullptr, runner ? "null ptr" : "null key point"},
    };
    for (const auto& c : cases) {
      // Only the NEON tracker takes the caller's window buffers.
      if (c.window == none && tracker.func != std::string("LKTrackerInvokerNeonU8C1")) continue;
      Reports reports;
      EXPECT_EQ(tracker.call(c.mat, c.window, c.prev, c.next), ZOLVIC_ERR_NULL_PTR)
          << tracker.func << ": " << c.what;
      ExpectReported(reports, {{-4, tracker.func, c.info}},
                     std::string(tracker.func) + ": " + c.what);
    }
  }
}

TEST_F(OpticalFlowTest, AgreesWithOpenCvUpToTheEdgesAndHasAnEigenvalueFlagForEachBackEnd) {
  // Adds points at the borders: the first column, the last row (121 of 122), and one whose
  // 21-pixel window reaches past the right edge once it has moved to x = 157.5.
  points_.insert(points_.end(), {{0, 20}, {1.5F, 121}, {150.25F, 8}});
  Points expected;
  std::vector<uint8_t> found;
  std::vector<float> eigenvalues;
  // The flag makes OpenCV return the smallest eigenvalue in place of the matching error. Its
  // omitted last argument defaults to 1e-4, the threshold that Track passes as well.
  cv::calcOpticalFlowPyrLK(first_, second_, points_, expected, found, eigenvalues, {21, 15}, 2,
                           {3, 30, 0.01}, cv::OPTFLOW_LK_GET_MIN_EIGENVALS);
  // OpenCV keeps points that run out of iterations, so dropping them here would make the statuses
  // differ.
  criteria_.drop_unconverged = 0;
  for (const auto& [impl, flag] : {std::pair{ZOLVIC_IMPL_NONE, 64}, {ZOLVIC_IMPL_NEON, 8}}) {
    flags_ = flag;
    ASSERT_EQ(Track(impl), ZOLVIC_OK);
    EXPECT_EQ(status_, found);
    EXPECT_TRUE(MatsNear(cv::Mat(tracked_), cv::Mat(expected), 0.01));
    EXPECT_TRUE(MatsNear(cv::Mat(err_), cv::Mat(eigenvalues), 1e-5));
    // The two flags add up to 72, so this picks the other back end's flag: 72 - 64 = 8 and 72 - 8
    // = 64. It must not be taken for the own one, and err_ stays at its initial -1.
    flags_ = 72 - flag;
    ASSERT_EQ(Track(impl), ZOLVIC_OK);
    EXPECT_THAT(err_, Each(-1));
  }
}

TEST_F(OpticalFlowTest, StartsFromAGuessAndDropsWhatDoesNotConverge) {
  Points guesses = points_;
  // The guess leaves only (0.25, -0.5) to find, little enough for the full-size level alone, which
  // is all that max_level_ = 0 allows.
  for (cv::Point2f& guess : guesses) guess += cv::Point2f(7, -4);
  flags_ = ZOLVIC_FLOW_INITIAL_GUESS;
  max_level_ = 0;
  ASSERT_EQ(Track(ZOLVIC_IMPL_DEFAULT, 1, &guesses), ZOLVIC_OK);
  ExpectShiftFound();
  // A single step cannot both cover the remaining half pixel and show that the movement has fallen
  // below epsilon, so each point counts as not converged.
  criteria_.max_count = 1;
  ASSERT_EQ(Track(ZOLVIC_IMPL_DEFAULT, 1, &guesses), ZOLVIC_OK);
  EXPECT_THAT(status_, Each(0));
}

TEST_F(OpticalFlowTest, LosesPointsOutsideTheImageAndOnFlatGround) {
  // Only the first image becomes flat; second_ was made from it in the constructor and keeps its
  // texture.
  first_.setTo(100);
  // Half the window is 10 x 7. Taken from x = -12 it gives -22, beyond one window width of 21,
  // while -11 gives -21 and just stays in. On the right 171 gives 161, past the last column, and
  // 170.5 gives 160.5, still within it.
  points_ = {{NAN, 5}, {5, 3e38F}, {-12, 5}, {171, 5}, {-11, -8}, {170.5F, 128.5F}, {50, 50}};
  for (const int impl : kCpuImpls) {
    ASSERT_EQ(Track(impl), ZOLVIC_OK);
    EXPECT_THAT(status_, Each(0));
    // The first four are outside and get an error of 0. The last three pass that test and are lost
    // for want of texture, which leaves their error unwritten.
    EXPECT_THAT(err_, ElementsAre(0, 0, 0, 0, -1, -1, -1));
    EXPECT_EQ(tracked_.back(), points_.back());
  }
}

TEST_F(OpticalFlowTest, RefusesBadArgumentsBeforeWriting) {
  // Puts a bad value into one field, expects a refusal and restores the old value, so the cases do
  // not add up. The type of value follows from the field, which allows braces such as {5,
  // INT32_MAX}.
  const auto expect_refused = [&](auto& field, std::decay_t<decltype(field)> value) {
    const auto good = std::exchange(field, value);
    EXPECT_EQ(Track(ZOLVIC_IMPL_DEFAULT), ZOLVIC_ERR_BAD_ARG);
    EXPECT_THAT(tracked_, Each(cv::Point2f()));
    field = good;
  };
  expect_refused(second_, RandomMat({162, 122}, CV_8U));
  expect_refused(second_, RandomMat({161, 122}, CV_8UC2));
  expect_refused(second_, RandomMat({161, 122}, CV_16U));
  expect_refused(max_level_, -1);
  expect_refused(max_level_, 31);
  expect_refused(win_, {5, INT32_MAX});
  // Three output points for 23 input points: the two lists must agree in length.
  const Points too_few(3);
  EXPECT_EQ(Track(ZOLVIC_IMPL_NONE, 1, &too_few), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(Track(ZOLVIC_IMPL_OPENCL), ZOLVIC_ERR_BAD_ARG);
}

// The table takes any channel count; the one-channel working matrices then refuse to be bordered
// from more.
TEST_F(OpticalFlowTest, ImagesOfSeveralChannelsFailInTheDriver) {
  for (const int impl : {ZOLVIC_IMPL_NONE, ZOLVIC_IMPL_NEON}) {
    // Covers a run without any reduced level and one with, because both have to fail before a
    // point is written.
    for (const int max_level : {0, 1}) {
      TestMat first(RandomMat({40, 30}, CV_8UC3)), second(RandomMat({40, 30}, CV_8UC3));
      PointList prev(points_), next(Points(points_.size()));
      EXPECT_EQ(ZolvicOpticalFlowImpl(first.get(), second.get(), prev.get(), next.get(), nullptr,
                                      nullptr, win_, max_level, criteria_, 0, 1e-4F, impl, nullptr),
                ZOLVIC_ERR_UNKNOWN);
      EXPECT_THAT(PositionsOf(*next.get()), Each(cv::Point2f()));
    }
  }
}

TEST_F(OpticalFlowTest, BackEndsAndDriversRefuseWhatIsMissing) {
  TestMat first(first_), second(second_);
  PointList prev(points_), next(Points(points_.size()));
  // Both images or both point lists go missing together, chosen by the two flags.
  const auto call = [&](FlowBackEnd* back_end, bool images, bool points) {
    return back_end(images ? first.get() : nullptr, images ? second.get() : nullptr,
                    points ? prev.get() : nullptr, points ? next.get() : nullptr, nullptr, nullptr,
                    win_, 1, criteria_, 0, 1, 1e-4F);
  };
  const struct {
    FlowBackEnd* back_end;
    const char* name;
    bool images, points;
    const char* info;
  } cases[] = {
      {OpticalFlowNone, "OpticalFlowNone", false, true, "null ptr"},
      {OpticalFlowNeon, "OpticalFlowNeon", false, true, "null ptr"},
      {OpticalFlowNoneU8C1, "OpticalFlowNoneU8C1", false, true, "null ptr"},
      {OpticalFlowNeonU8C1, "OpticalFlowNeonU8C1", false, true, "null ptr"},
      {OpticalFlowNoneU8C1, "OpticalFlowNoneU8C1", true, false, "null key point"},
      {OpticalFlowNeonU8C1, "OpticalFlowNeonU8C1", true, false, "null key point"},
  };
  for (const auto& c : cases) {
    Reports reports;
    EXPECT_EQ(call(c.back_end, c.images, c.points), ZOLVIC_ERR_NULL_PTR) << c.name;
    ExpectReported(reports, {{-4, c.name, c.info}}, c.name);
  }
  // A back end hands missing points on to its driver.
  Reports reports;
  // The status differs from the table above: the driver finds the null pointer, but its back end
  // returns its own general error.
  EXPECT_EQ(call(OpticalFlowNone, true, false), ZOLVIC_ERR_UNKNOWN);
  ExpectReported(reports, {{-4, "OpticalFlowNoneU8C1", "null key point"},
                           {-1, "OpticalFlowNone", "OpticalFlow impl"}});
  EXPECT_THAT(PositionsOf(*next.get()), Each(cv::Point2f()));
}

TEST_F(OpticalFlowTest, BuildsPyramidsAsOpenCvWithTheCallersBorder) {
  using Build = decltype(BuildOpticalFlowPyramidNoneU8C1);
  const struct {
    Build* build;
    const char* name;
  } builds[] = {{BuildOpticalFlowPyramidNoneU8C1, "BuildOpticalFlowPyramidNoneU8C1"},
                {BuildOpticalFlowPyramidNeonU8C1, "BuildOpticalFlowPyramidNeonU8C1"}};
  for (const auto& b : builds) {
    for (const auto& [border, cv_border] :
         {std::pair{ZOLVIC_BORDER_REFLECT_101, cv::BORDER_REFLECT_101},
          {ZOLVIC_BORDER_REPLICATE, cv::BORDER_REPLICATE}}) {
      std::vector<cv::Mat> expected;
      cv::buildPyramid(first_, expected, 3, cv_border);
      std::vector<TestMat> levels;
      levels.emplace_back(first_);
      // Each level halves the one before, rounding up: 161 x 122 becomes 81 x 61, then 41 x 31,
      // then 21 x 16. The sizes come from OpenCV's levels.
      for (int i = 1; i <= 3; ++i) levels.emplace_back(expected[i].size(), CV_8U);
      ZolvicMat* pointers[4] = {};
      // Taken only after the vector is complete, since adding an element may move the earlier
      // ones. Entry 0 stays null, because the builder itself fills in the source there.
      for (int i = 1; i <= 3; ++i) pointers[i] = levels[i].get();
      const float zero[4] = {};
      ASSERT_EQ(b.build(levels[0].get(), pointers, 3, border, zero), ZOLVIC_OK) << b.name;
      EXPECT_EQ(pointers[0], levels[0].get());
      for (int i = 1; i <= 3; ++i) EXPECT_TRUE(MatsNear(levels[i].cv(), expected[i])) << i;
    }

    Reports reports;
    ZolvicMat* pointers[2] = {};
    EXPECT_EQ(b.build(nullptr, pointers, 1, ZOLVIC_BORDER_REFLECT_101, nullptr), -4);
    ExpectReported(reports, {{-4, b.name, "null ptr"}});
    // The first reduced level would have to be 81 x 61, so the step into a 10 x 10 matrix fails.
    TestMat level0(first_), wrong({10, 10}, CV_8U);
    pointers[1] = wrong.get();
    Reports step_reports;
    EXPECT_EQ(b.build(level0.get(), pointers, 1, ZOLVIC_BORDER_REFLECT_101, nullptr), -4);
    ExpectReported(step_reports, {{-4, b.name, "ZolvicPyramidDown fail..."}});
    EXPECT_TRUE(wrong.untouched());
  }
}

TEST_F(OpticalFlowTest, RefusesWithTheTextsOfItsTable) {
  const struct {
    const char* what;
    int type0, type1;
    int impl;
    // Serves as the returned status and as the code of the single report, which are the same in
    // these cases.
    int status;
    const char* func;
    const char* info;
  } cases[] = {
      {"U16 on NEON", CV_16U, CV_16U, ZOLVIC_IMPL_NEON, -1, "OpticalFlowNeon", "get func fail"},
      {"U16 portable", CV_16U, CV_16U, ZOLVIC_IMPL_NONE, -1, "OpticalFlowNone", "get func fail"},
      {"mixed types", CV_8U, CV_16U, ZOLVIC_IMPL_NONE, -5, "OpticalFlowNone", "bad mat param"},
      {"impl 4", CV_8U, CV_8U, ZOLVIC_IMPL_CDSP, -5, "ZolvicOpticalFlowImpl", "impl type error"},
  };
  for (const auto& c : cases) {
    TestMat first(RandomMat({40, 30}, c.type0)), second(RandomMat({40, 30}, c.type1));
    // The points are valid in each case, so that only the image types or the back end can be the
    // reason for the refusal.
    PointList prev(points_), next(Points(points_.size()));
    Reports reports;
    EXPECT_EQ(ZolvicOpticalFlowImpl(first.get(), second.get(), prev.get(), next.get(), nullptr,
                                    nullptr, win_, 1, criteria_, 0, 1e-4F, c.impl, nullptr),
              c.status)
        << c.what;
    ExpectReported(reports, {{c.status, c.func, c.info}}, c.what);
  }
  Reports reports;
  TestMat first(first_);
  // The short entry has no check under its own name: the missing points are reported by
  // ZolvicOpticalFlowImpl, to which it passes its arguments.
  EXPECT_EQ(ZolvicOpticalFlow(first.get(), first.get(), nullptr, nullptr, nullptr, nullptr, win_, 1,
                              criteria_, 0, 1e-4F),
            -4);
  ExpectReported(reports, {{-4, "ZolvicOpticalFlowImpl", "null ptr"}});
}

}  // namespace
}  // namespace zolvic
