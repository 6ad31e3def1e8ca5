/*
 * Exercises homography fitting from point pairs, both the direct solve over all pairs and the
 * robust search that also fills an inlier mask. Most tests share one fixture: MakePairs has to run
 * first, filling the source points, their images under a known matrix and the mask, and Fit or
 * Find then work on that state. Results are judged by where they send the source points rather
 * than by matrix elements, or against OpenCV. Failures are checked by status, by the reports left
 * behind and by outputs that stay unwritten. The remaining tests call the inner steps directly:
 * residuals and normal equations, sampling, the eigen decomposition and the iteration bound.
 */
#include "basic/calib3d/homography.h"

#include <atomic>
#include <opencv2/calib3d.hpp>
#include <thread>

#include "basic/calib3d/none/estimators.h"
#include "basic/calib3d/none/jacobi.h"
#include "basic/utils/bands.h"
#include "basic/utils/worker_pool.h"
#include "support/engine.h"
#include "support/point_list.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

// Over the 0 to 640 range of the source points the projective divisor 1 + 2e-4 x - 1e-4 y stays
// between 0.936 and 1.128, so no point is mapped near infinity.
const cv::Matx33d kTruth(1.05, 0.04, 12, -0.03, 0.97, -8, 2e-4, -1e-4, 1);

// The transform divides by the third coordinate, so matrices that differ only by a common factor
// map the points alike. Comparing mapped points therefore needs no normalised H.
Points Map(const Points& points, cv::InputArray h) {
  Points mapped;
  cv::perspectiveTransform(points, mapped, h);
  return mapped;
}

class HomographyTest : public EngineTest {
 protected:
  // The mask starts as ones, one element per pair. A zero found later was written by a search, and
  // a failed search can be shown to have left the ones alone.
  void MakePairs(int count) {
    src_ = RandomMat({1, count}, CV_32FC2, 0, 640);
    dst_ = Map(src_, kTruth);
    mask_.assign(count, 1);
  }

  int Fit(TestMat& h) {
    return ZolvicCalHomography(PointList(src_).get(), PointList(dst_).get(), h.get());
  }

  // The parameter order here differs from the call below, which takes max_iters before the
  // threshold. The search writes through the raw mask pointer, so mask_ must already hold an
  // element for each pair, as MakePairs ensures.
  int Find(TestMat& h, float threshold = 1, int max_iters = 2000, float x_scale = 1) {
    return ZolvicFindHomographyMask(PointList(src_).get(), PointList(dst_).get(), h.get(),
                                    mask_.data(), max_iters, threshold, 0.995F, x_scale, 1);
  }

  // In pixels, at the source points.
  double FarthestFromTruth(const TestMat& h) const {
    // NORM_INF takes the largest difference in a single coordinate, not a distance: a point off by
    // (0.03, 0.04) counts as 0.04. The clone gives a compact copy whatever the padding of h.
    return cv::norm(Map(src_, h.cv().clone()), Map(src_, kTruth), cv::NORM_INF);
  }

  double SquaredError(const cv::Mat& h) const {
    // Measured against dst_, not against the truth, so noise added to dst_ is part of the sum.
    // This is the quantity that a least squares refinement brings down.
    return cv::norm(Map(src_, h.clone()), dst_, cv::NORM_L2SQR);
  }

  // Paired by index: src_[i] belongs to dst_[i] and mask_[i]. A test that changes the length of
  // one list alone makes the operands invalid.
  Points src_, dst_;
  std::vector<int32_t> mask_;
};

TEST_F(HomographyTest, ExactPairsGiveTheirHomographyBack) {
  // The pairs themselves are stored in float, whose spacing near 640 is about 6e-5, so even the
  // double fit can't be held to double precision.
  for (const auto& [type, tolerance] : {std::pair{CV_32F, 0.05}, {CV_64F, 0.001}}) {
    // Four pairs give eight equations for the eight unknowns, the smallest case that can be
    // solved; five is the first overdetermined one.
    for (const int count : {4, 5, 60}) {
      MakePairs(count);
      // Only the robust result needs a matrix without padding, since it is written as nine
      // consecutive elements.
      TestMat direct({3, 3}, type), robust({3, 3}, type, /*padding=*/0);
      ASSERT_EQ(Fit(direct), ZOLVIC_OK);
      ASSERT_EQ(Find(robust), ZOLVIC_OK);
      EXPECT_LT(FarthestFromTruth(direct), tolerance);
      EXPECT_LT(FarthestFromTruth(robust), tolerance);
      // Summing a 1 x 1 region reads the last element as a double for both types. The robust
      // estimate must end in exactly 1; the direct one is not held to that, because scaling by an
      // inverse can miss 1 by a rounding step.
      EXPECT_EQ(cv::sum(robust.cv()({2, 2, 1, 1}))[0], 1);
    }
  }
}

TEST_F(HomographyTest, FindsExactlyThePlantedInliers) {
  MakePairs(100);
  std::vector<int32_t> planted(100);
  cv::RNG random(5);
  for (int i = 0; i < 100; ++i) {
    planted[i] = i % 2;
    // Even indices become outliers. The shift in x is at least 9 pixels, far over the threshold of
    // 1, so under the true matrix no moved pair can pass as an inlier whatever its shift in y.
    if (!planted[i]) dst_[i] += cv::Point2f(random.uniform(9, 200), random.uniform(-200, 200));
  }
  for (const int type : {CV_32F, CV_64F}) {
    TestMat h({3, 3}, type, 0), again({3, 3}, type, 0);
    ASSERT_EQ(Find(h), ZOLVIC_OK);
    // Comparing whole vectors also fixes the values: an inlier is marked by exactly 1 and an
    // outlier by 0.
    EXPECT_EQ(mask_, planted);
    EXPECT_LT(FarthestFromTruth(h), 0.05);
    // The entry without mask or scales has to agree with the masked one at scales of 1, so both
    // searches must settle on the same model.
    ASSERT_EQ(ZolvicFindHomography(PointList(src_).get(), PointList(dst_).get(), again.get(), 2000,
                                   1, 0.995F),
              ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(again.cv(), h.cv()));
  }
}

TEST_F(HomographyTest, AScaleTightensItsAxis) {
  MakePairs(200);
  // The same error goes into x of one pair and y of another. With x_scale 10 the first counts as
  // 0.6 * 10 = 6, over the threshold of 1, while the second stays at 0.6 and is kept.
  dst_[7].x += 0.6F;
  dst_[8].y += 0.6F;
  TestMat h({3, 3}, CV_64F, 0);
  ASSERT_EQ(Find(h, 1, 2000, /*x_scale=*/10), ZOLVIC_OK);
  EXPECT_EQ(std::count(mask_.begin(), mask_.end(), 0), 1);
  EXPECT_EQ(mask_[7], 0);
}

TEST_F(HomographyTest, RefinementLowersTheErrorOnNoisyPairs) {
  MakePairs(40);
  cv::add(dst_, Points(RandomMat({1, 40}, CV_32FC2, -3, 3, 2)), dst_);
  TestMat direct({3, 3}, CV_64F), refined({3, 3}, CV_64F, 0);
  ASSERT_EQ(Fit(direct), ZOLVIC_OK);
  // The threshold of 500 is far above the noise of at most 3 pixels per coordinate, so no pair is
  // dropped. Both fits then rest on the same 40 pairs and their errors can be compared.
  ASSERT_EQ(Find(refined, 500), ZOLVIC_OK);
  ASSERT_THAT(mask_, testing::Each(1));
  EXPECT_LT(SquaredError(refined.cv()), SquaredError(direct.cv()) - 0.01);
  // Without a method argument OpenCV fits all the points by least squares and refines the result,
  // which makes it a reference for the minimum.
  EXPECT_NEAR(SquaredError(refined.cv()), SquaredError(cv::findHomography(src_, dst_)), 0.01);
}

// With every worker of the big pool calling it, a search queued behind them would never run: on a
// worker the estimate runs where it is called.
TEST_F(HomographyTest, RunsOnTheWorkerThatCallsIt) {
  MakePairs(30);
  TestMat alone({3, 3}, CV_64F, 0);
  // This run from the test's own thread leaves its mask in mask_, the reference for the workers'
  // masks below.
  ASSERT_EQ(Find(alone), ZOLVIC_OK);
  const int workers = UtilsGetWorkerPool()->big_threads;
  std::atomic<int> started{0};
  std::vector<TestMat> found;
  // All outputs exist before the tasks start. Each task writes only to its own slot, so no lock is
  // needed; growing the vectors inside the tasks would move elements that others are using.
  for (int i = 0; i < workers; ++i) found.emplace_back(cv::Size{3, 3}, CV_64F, 0);
  std::vector<std::vector<int32_t>> masks(workers, std::vector<int32_t>(30));
  const int status = RunTasks(workers, [&](int i) {
    // A task spins until all have started, so no two of them can share a thread. The counter has
    // to be atomic because the tasks raise and read it at the same time.
    ++started;
    while (started < workers) std::this_thread::yield();  // Every worker holds a task.
    return ZolvicFindHomographyMask(PointList(src_).get(), PointList(dst_).get(), found[i].get(),
                                    masks[i].data(), 2000, 1, 0.995F, 1, 1);
  });
  ASSERT_EQ(status, ZOLVIC_OK);
  for (int i = 0; i < workers; ++i) {
    EXPECT_TRUE(MatsNear(found[i].cv(), alone.cv())) << i;
    EXPECT_EQ(masks[i], mask_);
  }
}

// The direct solve writes H row by row at its pitch; the robust estimate nine consecutive elements,
// so that only a tight H holds it as a 3 x 3 matrix.
TEST_F(HomographyTest, OnlyTheDirectSolveKeepsTheRowPitch) {
  MakePairs(8);
  for (const int type : {CV_32F, CV_64F}) {
    TestMat direct({3, 3}, type, 0), robust({3, 3}, type, 0);
    ASSERT_EQ(Fit(direct), ZOLVIC_OK);
    ASSERT_EQ(Find(robust), ZOLVIC_OK);
    // The -7 columns to the right of H make a write past its three columns visible.
    const cv::Mat stale(3, 5, type, cv::Scalar(-7));
    for (const bool is_robust : {false, true}) {
      cv::Mat block;
      cv::hconcat(cv::Mat::zeros(3, 3, type), stale, block);
      // The header describes a 3 x 3 window of an 8 column block, so its pitch is eight elements
      // and writes through it land in block.
      ZolvicMat h = AsMat(block(cv::Rect(0, 0, 3, 3)));
      ASSERT_EQ(is_robust ? ZolvicFindHomographyMask(PointList(src_).get(), PointList(dst_).get(),
                                                     &h, mask_.data(), 2000, 1, 0.995F, 1, 1)
                          : ZolvicCalHomography(PointList(src_).get(), PointList(dst_).get(), &h),
                ZOLVIC_OK);
      cv::Mat expected;
      cv::hconcat(cv::Mat::zeros(3, 3, type), stale, expected);
      if (is_robust) {
        // Seen as one row of 24, the block takes the nine elements at its start: eight fill the
        // whole first row, -7 columns included, and the ninth lands at row 1, column 0. The rest
        // of H keeps its zeros.
        robust.cv().clone().reshape(1, 1).copyTo(expected.reshape(1, 1).colRange(0, 9));
      } else {
        direct.cv().copyTo(expected.colRange(0, 3));
      }
      EXPECT_TRUE(MatsNear(block, expected)) << is_robust;
    }
  }
}

// Of an H larger than 3 x 3 the direct solve writes only the first three elements of the first
// three rows.
TEST_F(HomographyTest, TheDirectSolveWritesNineElementsOfALargerH) {
  MakePairs(8);
  for (const int type : {CV_32F, CV_64F}) {
    TestMat tight({3, 3}, type, 0);
    ASSERT_EQ(Fit(tight), ZOLVIC_OK);
    // Sizes are width by height, so these are larger in both directions, in columns only and in
    // rows only.
    for (const cv::Size size : {cv::Size{4, 4}, cv::Size{5, 3}, cv::Size{3, 6}}) {
      TestMat large(cv::Mat(size, type, cv::Scalar(-7)));
      ASSERT_EQ(Fit(large), ZOLVIC_OK);
      cv::Mat expected(size, type, cv::Scalar(-7));
      tight.cv().copyTo(expected(cv::Rect(0, 0, 3, 3)));
      EXPECT_TRUE(MatsNear(large.cv(), expected)) << size;
    }
  }
}

// Every element is multiplied by 1 / h8, h8 too, which is not always 1 after it.
TEST(ScaleByLastTest, MultipliesEveryElementByTheInverseOfTheLast) {
  // In double 49 * (1 / 49.0) falls just short of 1, which tells multiplying by the inverse from
  // dividing; with 7 or 8 as the last element the difference might not show. In float 41 plays the
  // same part.
  Homography<double> wide = {1, 2, 3, 4, 5, 6, 7, 8, 49};
  ScaleByLast(wide);
  EXPECT_EQ(wide[8], 49 * (1 / 49.0));
  EXPECT_NE(wide[8], 1);
  // The expected value repeats the same two roundings. Writing 3 / 49.0 instead could differ in
  // the last bit and break the exact comparison.
  EXPECT_EQ(wide[2], 3 * (1 / 49.0));
  Homography<float> narrow = {1, 2, 3, 4, 5, 6, 7, 8, 41};
  ScaleByLast(narrow);
  EXPECT_EQ(narrow[8], 41 * (1 / 41.0F));
  EXPECT_NE(narrow[8], 1);
  EXPECT_EQ(narrow[7], 8 * (1 / 41.0F));
}

TEST_F(HomographyTest, FailsWithoutWritingWhenThereIsNoModel) {
  TestMat h({3, 3}, CV_64F);
  const auto expect_failure = [&] {
    EXPECT_EQ(Fit(h), ZOLVIC_ERR_UNKNOWN);
    // Twenty rounds keep the search short, since for these inputs no number of rounds would find a
    // model.
    EXPECT_EQ(Find(h, 1, 20), ZOLVIC_ERR_UNKNOWN);
  };
  MakePairs(3);
  expect_failure();
  MakePairs(9);
  EXPECT_EQ(Find(h, 1, /*max_iters=*/0), ZOLVIC_ERR_UNKNOWN);  // With a mask of stale ones.
  // With all source points on the line x = 5 no four of them determine a homography, though the
  // count is sufficient.
  for (cv::Point2f& point : src_) point.x = 5;
  expect_failure();
  // Coordinates that are not numbers never make an inlier, though the direct solve takes them.
  for (const float x : {NAN, INFINITY}) {
    for (cv::Point2f& point : src_) point.x = x;
    EXPECT_EQ(Find(h, 1, 20), ZOLVIC_ERR_UNKNOWN);
  }
  // The mask was last filled before the searches on nine pairs, so this covers all of those
  // failures: none may clear or partly write it.
  EXPECT_THAT(mask_, testing::Each(1));
  EXPECT_TRUE(h.untouched());
}

TEST_F(HomographyTest, RefusesBadOperands) {
  MakePairs(9);
  TestMat small({3, 2}, CV_64F), bytes({3, 3}, CV_8U), h({3, 3}, CV_32F);
  EXPECT_EQ(Find(small), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(Fit(bytes), ZOLVIC_ERR_UNKNOWN);
  // An unknown implementation number is refused by the outer entry itself, before a dispatcher is
  // chosen.
  EXPECT_EQ(ZolvicCalHomographyImpl(PointList(src_).get(), PointList(dst_).get(), h.get(), 2), -5);
  EXPECT_EQ(ZolvicCalHomography(nullptr, nullptr, h.get()), ZOLVIC_ERR_NULL_PTR);
  // Leaves nine source points against eight destinations.
  dst_.pop_back();
  EXPECT_EQ(Find(h), ZOLVIC_ERR_BAD_ARG);
}

TEST_F(HomographyTest, RefusesWithTheTextsOfItsTable) {
  TestMat f32({3, 3}, CV_32F), f64({3, 3}, CV_64F), bytes({3, 3}, CV_8U);
  const struct {
    const char* what;
    int pairs;
    float x;  // Of every source point, or NAN to keep them.
    // Captures by reference, so the call sees the pairs that the loop below builds for its case,
    // not those present when the table is made.
    std::function<int()> call;
    int status;
    // Listed from the innermost function outwards. The status may change on the way: three pairs
    // give -5 in the solver, but the public call returns the -1 of its dispatcher.
    ExpectedReports reports;
  } cases[] = {
      {"three pairs",
       3,
       NAN,
       [&] { return Fit(f64); },
       -1,
       {{-5, "CalHomographyNoneF64", "points number must no less than 4"},
        {-1, "ZolvicCalHomographyNone", "cal homo by points none f64"}}},
      {"three pairs",
       3,
       NAN,
       [&] { return Find(f32); },
       -1,
       {{-5, "FindHomographyMaskRansacNoneF32Func", "keypoints num error"},
        {-1, "FindHomographyMaskRansacNoneF32", "task: error\n"},
        {-1, "ZolvicFindHomographyMaskNone", "find homography ransac none f32"}}},
      {"no model to refit",
       9,
       NAN,
       [&] { return Find(f64, 1, /*max_iters=*/0); },
       -1,
       {{-5, "CalHomographyNoneF64", "points number must no less than 4"},
        {-6, "FindHomographyMaskRansacNoneF64Func", "CalHomographyNoneF64Func error"},
        {-1, "FindHomographyMaskRansacNoneF64", "task: error\n"},
        {-1, "ZolvicFindHomographyMaskNone", "find homography ransac none f64"}}},
      {"no model to refit in single precision",
       9,
       NAN,
       [&] { return Find(f32, 1, /*max_iters=*/0); },
       -1,
       {{-5, "CalHomographyNoneF32", "points number must no less than 4"},
        {-6, "FindHomographyMaskRansacNoneF32Func", "cal homography error"},
        {-1, "FindHomographyMaskRansacNoneF32", "task: error\n"},
        {-1, "ZolvicFindHomographyMaskNone", "find homography ransac none f32"}}},
      {"all on one line",
       9,
       5,
       [&] { return Find(f64); },
       -1,
       {{-1, "FindHomographyMaskRansacNoneF64", "task: error\n"},
        {-1, "ZolvicFindHomographyMaskNone", "find homography ransac none f64"}}},
      {"three pairs to a body, which runs where it is called",
       3,
       NAN,
       [&] {
         // Called directly, the body hands back its own -5 with a single report. Through Find the
         // same refusal passes two more layers, each adding a report, and comes out as -1.
         return FindHomographyMaskRansacNoneF64Func(PointList(src_).get(), PointList(dst_).get(),
                                                    f64.get(), nullptr, 9, 1, 0.9F, 1, 1);
       },
       -5,
       {{-5, "FindHomographyMaskRansacNoneF64Func", "keypoints num error"}}},
      {"three pairs to the single-precision body",
       3,
       NAN,
       [&] {
         return FindHomographyMaskRansacNoneF32Func(PointList(src_).get(), PointList(dst_).get(),
                                                    f32.get(), nullptr, 9, 1, 0.9F, 1, 1);
       },
       -5,
       {{-5, "FindHomographyMaskRansacNoneF32Func", "keypoints num error"}}},
      {"bytes to the direct dispatcher",
       9,
       NAN,
       [&] {
         return ZolvicCalHomographyNone(PointList(src_).get(), PointList(dst_).get(), bytes.get());
       },
       -1,
       {{-1, "ZolvicCalHomographyNone", "failed to get func"}}},
      {"impl 2 without a mask",
       9,
       NAN,
       [&] {
         // The entry without a mask forwards to the one with a mask, which is why the report
         // carries the name of the latter.
         return ZolvicFindHomographyImpl(PointList(src_).get(), PointList(dst_).get(), f64.get(), 9,
                                         1, 1, 2);
       },
       -5,
       {{-5, "ZolvicFindHomographyMaskImpl", "impl type error"}}},
      {"bytes",
       9,
       NAN,
       [&] { return Fit(bytes); },
       -1,
       {{-1, "ZolvicCalHomographyNone", "failed to get func"}}},
      {"impl 2",
       9,
       NAN,
       [&] {
         return ZolvicCalHomographyImpl(PointList(src_).get(), PointList(dst_).get(), f64.get(), 2);
       },
       -5,
       {{-5, "ZolvicCalHomographyImpl", "impl type error"}}},
      {"null",
       9,
       NAN,
       [&] {
         return ZolvicFindHomographyMaskImpl(nullptr, nullptr, f64.get(), nullptr, 9, 1, 1, 1, 1,
                                             0);
       },
       -4,
       {{-4, "ZolvicFindHomographyMaskImpl", "null ptr"}}},
      {"no H to the robust dispatcher",
       9,
       NAN,
       [&] {
         return ZolvicFindHomographyMaskNone(PointList(src_).get(), PointList(dst_).get(), nullptr,
                                             nullptr, 9, 1, 0.9F, 1, 1);
       },
       -4,
       {{-4, "ZolvicFindHomographyMaskNone", "null ptr"}}},
      {"no H to the direct dispatcher",
       9,
       NAN,
       [&] {
         return ZolvicCalHomographyNone(PointList(src_).get(), PointList(dst_).get(), nullptr);
       },
       -4,
       {{-4, "ZolvicCalHomographyNone", "null ptr"}}},
      {"no H to the direct solve",
       9,
       NAN,
       [&] { return CalHomographyNoneF64(PointList(src_).get(), PointList(dst_).get(), nullptr); },
       -4,
       {{-4, "CalHomographyNoneF64", "null ptr"}}},
      {"no pairs to the single-precision solve",
       9,
       NAN,
       [&] { return CalHomographyNoneF32(nullptr, PointList(dst_).get(), f32.get()); },
       -4,
       {{-4, "CalHomographyNoneF32", "null ptr"}}},
      {"H of the numeric kind",
       9,
       NAN,
       [&] {
         // Works on a copy of the header, so the flag of f64 stays as it was for the other cases.
         // The copy still points at the same elements, so a stray write would show in the final
         // check.
         ZolvicMat numeric = *f64.get();
         numeric.flag |= ZOLVIC_MAT_KIND_NUMERIC;
         return ZolvicFindHomographyMask(PointList(src_).get(), PointList(dst_).get(), &numeric,
                                         nullptr, 9, 1, 0.9F, 1, 1);
       },
       -5,
       {{-5, "ZolvicFindHomographyMaskNone", "not img mat"}}},
  };
  for (const auto& c : cases) {
    MakePairs(c.pairs);
    if (!std::isnan(c.x)) {
      for (cv::Point2f& point : src_) point.x = c.x;
    }
    // Made after the pairs are built and right before the call, so that what it holds belongs to
    // this case.
    Reports reports;
    EXPECT_EQ(c.call(), c.status) << c.what;
    ExpectReported(reports, c.reports, c.what);
  }
  // The cases share these three matrices, so one check at the end covers them all; a case that
  // succeeds must not be added with one of them as its H.
  EXPECT_TRUE(f32.untouched() && f64.untouched() && bytes.untouched());
}

TEST_F(HomographyTest, StepPiecesEqualTheirProducts) {
  MakePairs(7);
  PointList src(src_), dst(dst_);
  // The eight free elements of H, the ninth being fixed at 1. They differ from kTruth on purpose,
  // so that the residuals are not all close to zero.
  const double x[8] = {1.01, 0.02, 3, -0.01, 0.99, -2, 1e-4, -2e-4};
  // Each pair gives two rows, so 7 pairs make 14. A freshly allocated matrix has no gaps between
  // rows, which the raw pointers below depend on.
  cv::Mat r(14, 1, CV_64F), j(14, 8, CV_64F);
  LMComputeF64(src.get(), dst.get(), x, r.ptr<double>(), j.ptr<double>());
  const cv::Matx33d h(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], 1);
  const Points mapped = Map(src_, h);
  for (int i = 0; i < 7; ++i) {
    // Residuals are mapped minus measured, x at 2i and y at 2i + 1. Swapping the sign would also
    // turn the gradient round.
    EXPECT_NEAR(r.at<double>(2 * i), mapped[i].x - dst_[i].x, 1e-4);  // Mapped in float.
    EXPECT_NEAR(r.at<double>(2 * i + 1), mapped[i].y - dst_[i].y, 1e-4);
  }
  // Single precision agrees to its rounding.
  float x32[8];
  std::copy(x, x + 8, x32);
  cv::Mat r32(14, 1, CV_32F), j32(14, 8, CV_32F);
  LMComputeF32(src.get(), dst.get(), x32, r32.ptr<float>(), j32.ptr<float>());
  cv::Mat r64, j64;
  r32.convertTo(r64, CV_64F);
  j32.convertTo(j64, CV_64F);
  EXPECT_LT(cv::norm(r64, r, cv::NORM_INF), 1e-3);
  // Relative to the largest element of j, because the derivatives by the last two parameters
  // contain products of coordinates, up to some 640 * 640, where a fixed bound would be too strict
  // for float.
  EXPECT_LT(cv::norm(j64, j, cv::NORM_INF | cv::NORM_RELATIVE), 1e-5);
  std::array<std::array<double, 8>, 8> a;
  std::array<double, 8> v;
  const auto* rows = reinterpret_cast<const std::array<double, 8>*>(j.ptr<double>());
  // The 7 counts pairs, not rows: both functions go through 14 rows of eight.
  ASSERT_EQ(MulTransposed(7, rows, a), ZOLVIC_OK);
  ASSERT_EQ(Gemm1Trans(7, rows, r.ptr<double>(), v), ZOLVIC_OK);
  const cv::Mat normal = j.t() * j, gradient = j.t() * r;
  for (int i = 0; i < 8; ++i) {
    // The bound grows with the value, so an element of 1e6 may differ by about 1e-3 while one near
    // zero is held to 1e-9.
    EXPECT_NEAR(v[i], gradient.at<double>(i), 1e-9 * (1 + std::abs(v[i])));
    for (int k = 0; k < 8; ++k) {
      // Both triangles are compared, so the product has to be filled in completely and not just
      // above the diagonal.
      EXPECT_NEAR(a[i][k], normal.at<double>(i, k), 1e-9 * (1 + std::abs(a[i][k])));
    }
  }
}

// With fewer than four pairs four distinct indices never come, and with none the draw would divide
// by zero: such a call fails at once, as a call without state or attempts does.
TEST_F(HomographyTest, SamplingNeedsFourPairsAndItsState) {
  const KeyPointArrayPtr sample_src(ZolvicAllocateKeyPointArray(4));
  const KeyPointArrayPtr sample_dst(ZolvicAllocateKeyPointArray(4));
  for (const int count : {0, 3}) {
    src_.clear();
    dst_.clear();
    if (count > 0) MakePairs(count);
    PointList src(src_), dst(dst_);
    // A recognisable start value: if it is unchanged after the call, no random number was drawn.
    uint64_t state = UINT64_MAX;
    Reports reports;
    EXPECT_EQ(GetSubPoints(src.get(), dst.get(), sample_src.get(), sample_dst.get(), 10, &state),
              ZOLVIC_ERR_UNKNOWN);
    EXPECT_EQ(state, UINT64_MAX);
    // Too few pairs is a quiet failure, without a report, unlike the null arguments further down.
    ExpectReported(reports, {});
  }
  MakePairs(9);
  PointList src(src_), dst(dst_);
  uint64_t state = UINT64_MAX;
  // The pairs are valid here; zero attempts alone make the call fail.
  EXPECT_EQ(GetSubPoints(src.get(), dst.get(), sample_src.get(), sample_dst.get(), 0, &state),
            ZOLVIC_ERR_UNKNOWN);
  Reports reports;
  EXPECT_EQ(GetSubPoints(src.get(), dst.get(), sample_src.get(), sample_dst.get(), 10, nullptr),
            ZOLVIC_ERR_NULL_PTR);
  EXPECT_EQ(GetSubPoints(src.get(), nullptr, sample_src.get(), sample_dst.get(), 10, &state),
            ZOLVIC_ERR_NULL_PTR);
  ExpectReported(reports, {{-4, "GetSubPoints", "null ptr"}, {-4, "GetSubPoints", "null ptr"}});
  ASSERT_EQ(GetSubPoints(src.get(), dst.get(), sample_src.get(), sample_dst.get(), 10, &state),
            ZOLVIC_OK);
  // The state advances through the pointer, so a caller that passes it again continues the
  // sequence instead of repeating the same sample.
  EXPECT_NE(state, UINT64_MAX);
  EXPECT_EQ(sample_src->count, 0U);  // Only the records are written.
}

// The decomposition reads the diagonal and the upper triangle, which it overwrites, and gives the
// values in descending order, each with its unit vector as a row.
TEST(JacobiEigenTest, DecomposesTheUpperTriangleInPlace) {
  cv::Mat random(8, 8, CV_64F);
  cv::RNG(3).fill(random, cv::RNG::UNIFORM, -1, 1);
  const cv::Mat symmetric = random + random.t();
  std::array<std::array<double, 8>, 8> a;
  for (int i = 0; i < 8; ++i) {
    // The 99s below the diagonal would spoil the eigenvalues if they were read, and the loop at
    // the end checks that they were not overwritten either.
    for (int k = 0; k < 8; ++k) a[i][k] = k < i ? 99 : symmetric.at<double>(i, k);
  }
  std::array<double, 8> w;
  std::array<std::array<double, 8>, 8> v;
  JacobiEigenF64(a, w, v);
  cv::Mat values, vectors;
  cv::eigen(symmetric, values, vectors);
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(w[i], values.at<double>(i), 1e-12);
    const cv::Mat row(1, 8, CV_64F, v[i].data());
    // An eigenvector is defined only up to its sign, so the absolute value is compared. A product
    // of 1 with OpenCV's unit vector means the same direction.
    EXPECT_NEAR(std::abs(row.dot(vectors.row(i))), 1, 1e-9) << i;
    for (int k = 0; k < i; ++k) EXPECT_EQ(a[i][k], 99);
    // The rotations have driven the upper triangle to zero, so a caller that still needs the
    // matrix must keep a copy.
    for (int k = i + 1; k < 8; ++k) EXPECT_LT(std::abs(a[i][k]), 1e-12);
  }
}

TEST(UpdateMaxItersTest, OnlyShrinksTheBound) {
  // With half the pairs outliers, four draws are all inliers with chance 0.5^4 = 0.0625. Reaching
  // 0.99 confidence takes ln 0.01 / ln 0.9375 = 71.4 rounds, rounded to 71.
  EXPECT_EQ(UpdateMaxIters(4, 2000, 0.99F, 0.5F), 71);
  // The same 71 rounds exceed the current bound of 50, which therefore stands.
  EXPECT_EQ(UpdateMaxIters(4, 50, 0.99F, 0.5F), 50);
  // Without outliers no further round is needed; with nothing but outliers, as in the next line,
  // no number of rounds would suffice and the bound is kept.
  EXPECT_EQ(UpdateMaxIters(4, 2000, 0.99F, 0), 0);
  EXPECT_EQ(UpdateMaxIters(4, 2000, 0.99F, 1), 2000);
}

}  // namespace
}  // namespace zolvic
