/*
 * Checks the rectification fit from its smallest parts up: matrix views, rotation conversions,
 * robust losses and normal equations, then the homography variants, and last the steps that match
 * images, warp them and read settings. Most fitting tests draw synthetic pairs from a known
 * homography through the fixture, run a variant and compare its matrix, score or prints with
 * figures worked out from that homography. Diagnostics go to a string stream that the fixture
 * owns, so a test that runs several fits empties it before each one whose prints it reads. Several
 * tests compare floats exactly, because the order of the arithmetic is itself under test.
 */
#include <nlohmann/json.hpp>
#include <opencv2/calib3d.hpp>
#include <set>
#include <sstream>

#include "preview/rectify/diagnostics.h"
#include "preview/rectify/fit/refine.h"
#include "preview/rectify/fit/rotation.h"
#include "preview/rectify/fit/rotation_model.h"
#include "preview/rectify/fit/variants.h"
#include "preview/rectify/library/match.h"
#include "preview/rectify/library/params_file.h"
#include "preview/rectify/library/steps.h"
#include "stage.h"

namespace zolvic::rectify {
namespace {

using matrixLib::IMatrix;
using matrixLib::Matrix;
using testing::ElementsAre;
using testing::FloatNear;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Pointwise;

// The stream is declared before the redirect that points to it, so it is built first and destroyed
// last. Swapping the two would hand the redirect a stream that does not exist yet.
class FitTest : public testing::Test {
 protected:
  // 100 pairs under `h`, with disparities of 0 to 6 along x.
  void MakePairs(const cv::Matx33f& h) {
    // A fixed seed gives the same points on every run, which the exact counts and ranks expected
    // below rely on.
    cv::RNG random(1);
    for (int i = 0; i < 100; ++i) {
      aux_.push_back({random.uniform(0.F, 320.F), random.uniform(0.F, 240.F)});
      // Reads back the point just added by its index, which holds only while the lists start out
      // empty: call this once per test.
      const cv::Vec3f to = h * cv::Vec3f(aux_[i].x, aux_[i].y, 1);
      // The disparity is added after the division, so it is in whole pixels of the main image. y
      // gets none and follows `h` up to rounding, which is why the tests judge a fit by y.
      main_.push_back({to[0] / to[2] + i % 7, to[1] / to[2]});
    }
  }

  Points main_;
  Points aux_;
  std::ostringstream prints_;
  RedirectDiagnostics redirect_{&prints_};
};

TEST_F(FitTest, MatrixViewsAddressTheirParent) {
  // const covers the matrix object and not its elements: the lines below still write through it.
  const Matrix<float> m(3, 2);
  m << 0, 1, 2, 3, 4, 5;
  // The second argument is a count, so this is rows 1 and 2. Row 1 of that view is row 2 of the
  // parent, and the 5 at (2, 1) becomes 0.5, as the printed column [ 1 3 0.5 ] shows.
  m.rowRange(1, 2).col(1).row(1).fill(0.5);
  for (auto row = m.rowRange(0, 2).rowIterator(); row.valid(); ++row) prints_ << -*row;
  for (auto column = m.colIterator(); column.valid(); ++column) prints_ << (*column).transpose();
  // The top two rows are [0 1; 2 3] with determinant -2, so the inverse is [3 -1; -2 0] / -2 =
  // [-1.5 0.5; 1 0].
  prints_ << inverse(m.rowRange(0, 2));
  EXPECT_EQ(prints_.str(), "[ -0 -1 ][ -2 -3 ][ 0 2 4 ][ 1 3 0.5 ][ -1.5 0.5; 1 0 ]");
  EXPECT_THROW(Matrix<bool>(0, 3), std::bad_alloc);

  // A column iterator over a 3 x 2 matrix stands on x = 0 and 1, and is invalid after two steps;
  // it steps by (1, 0) whatever it is asked through.
  auto column = m.colIterator();
  const IMatrix<float>& as_interface = m;
  EXPECT_EQ(as_interface.typeName(), "Matrix");
  EXPECT_EQ(m.col(1).typeName(), "MatrixView");
  for (int x = 0; x < 2; ++x, ++column) EXPECT_TRUE(column.valid()) << x;
  EXPECT_FALSE(column.valid());
  EXPECT_EQ(column.step().x, 1);
  // Through the interface, a row iterator over the same matrix stands on its three rows.
  int rows = 0;
  for (auto row = as_interface.rowIterator(); row.valid(); ++row) ++rows;
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(as_interface.colIterator().step().x, 1);
}

Matrix3 Rotation(const Vector3& r) {
  // Starting from NaN exposes an entry that the conversion leaves unwritten, since a NaN fails
  // each comparison made on the result.
  Matrix3 m(3, 3, {NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN});
  rodriguesToRotation(r.data(), m);
  return m;
}

// Goes by way of the quaternion, so one round trip covers both conversions. It can return the very
// vector that went in only for turns of less than pi; the longest used here is about 3.05.
Vector3 RotationVectorOf(const Matrix3& m) {
  float q[4];
  rotationToQuaternion(m, q);
  Vector3 r;
  quaternionToRotationVector(q, r.data());
  return r;
}

TEST_F(FitTest, RotationsAgreeWithOpenCvAndComeBack) {
  for (const Vector3& r :
       {Vector3{0, 0, 0}, {0.1, -0.2, 0.3}, {3, 0.2, 0.1}, {0.3, -2.9, 0.4}, {0.5, 0.2, -3}}) {
    const Matrix3 m = Rotation(r);
    cv::Matx33f expected;
    cv::Rodrigues(r, expected);
    EXPECT_LT(cv::norm(cv::Matx33f(m.data()), expected), 1e-5);
    EXPECT_THAT(RotationVectorOf(m), Pointwise(FloatNear(1e-5), r));
  }
  // Half a turn about x, whose trace is -1, and the two signs of one quaternion.
  float q[4];
  // With a trace of -1 the quaternion's real part is 0, so a conversion that divides by it would
  // fail. The expected 0, 1, 0, 0 also shows that the real part comes first.
  rotationToQuaternion(Matrix3(3, 3, {1, 0, 0, 0, -1, 0, 0, 0, -1}), q);
  EXPECT_THAT(q, ElementsAre(0, 1, 0, 0));
  Vector3 r, negated_r;
  // A unit quaternion, 0.64 + 0.04 + 0.16 + 0.16 = 1. It and its negation are the same rotation,
  // so the vectors have to be equal to the bit.
  const float turn[] = {0.8F, 0.2F, -0.4F, 0.4F}, negated[] = {-0.8F, -0.2F, 0.4F, -0.4F};
  quaternionToRotationVector(turn, r.data());
  quaternionToRotationVector(negated, negated_r.data());
  EXPECT_EQ(r, negated_r);

  // The turn about x acts first and the one about z last. The angles come back in the order x, y,
  // z: 0.1, -0.2 and 0.3 radians are 5.7296, -11.459 and 17.189 degrees.
  const Matrix3 m = Rotation({0, 0, 0.3}) * Rotation({0, -0.2, 0}) * Rotation({0.1, 0, 0});
  Vector3 angles;
  rotationToEulerDeg(m, &angles[0], &angles[1], &angles[2]);
  EXPECT_THAT(angles, Pointwise(FloatNear(1e-3), Vector3{5.7296, -11.459, 17.189}));
}

TEST_F(FitTest, LossesHaveTheDerivativesThatTheyState) {
  // A loss fills three numbers: its value at the squared residual `s`, then the first and second
  // derivatives. The 2 is the scale, so the Huber loss bends at s = 4.
  const auto at = [](decltype(huberLoss) loss, double s) {
    std::array<double, 3> out;
    loss(out.data(), s, 2);
    return out;
  };
  for (const auto loss : {huberLoss, cauchyLoss}) {
    // One point on either side of the bend at 4, so that the difference quotient never straddles
    // it.
    for (const double s : {1.0, 9.0}) {
      for (const int order : {0, 1}) {
        EXPECT_NEAR((at(loss, s + 1e-6)[order] - at(loss, s)[order]) / 1e-6, at(loss, s)[order + 1],
                    1e-5);
      }
    }
  }
  EXPECT_THAT(at(huberLoss, 4), ElementsAre(4, 1, 0));
  // With b = 2 * 2 the loss is b log(1 + s / b), whose second derivative at 0 is -1 / b = -0.25.
  EXPECT_THAT(at(cauchyLoss, 0), ElementsAre(0, 1, -0.25));
}

// Each pair twice, 2^-8 above and below the model: the gradient cancels exactly, every step is
// zero and no gain can be measured, so the growth of the damping doubles on every step. With no
// damping and no tolerances nothing ends the run, and the growth must not overflow on its way to
// the limit.
TEST_F(FitTest, DampingGrowthHoldsWhereItWouldOverflow) {
  const Matrix3 k(3, 3, {250, 0, 160, 0, 250, 120, 0, 0, 1});
  const Matrix3 start = Rotation({0.01F, 0.02F, 0.05F});
  float q[4];
  // Takes the start through quaternion and rotation vector and back, as rounding on that path
  // changes its last bits. The pairs are built from the rounded rotation, and the final
  // comparison, which is exact, expects its inverse.
  rotationToQuaternion(inverse(start), q);
  Vector3 r;
  quaternionToRotationVector(q, r.data());
  const Matrix3 rotation = Rotation(r);
  const Matrix3 k_inverse = inverse(k);

  // A power of two, so that adding it to a pixel coordinate need not round: floats from 128 to 256
  // are 2^-16 apart. The two assertions below confirm it for each point; a rounded offset would
  // leave a gradient that no longer cancels.
  constexpr float kOff = 1.0F / 256;
  Points main, aux;
  for (const float x : {20.F, 90.F, 150.F, 230.F}) {
    for (const float y : {30.F, 170.F}) {
      // Lifts the auxiliary pixel to a ray, turns it and projects it with the same camera matrix,
      // giving the y that the starting model predicts.
      const Vector3 ray = matrixLib::TimesColumn(
          rotation.data(), matrixLib::TimesColumn(k_inverse.data(), {x, y, 1}));
      const Vector3 pixel = matrixLib::TimesColumn(k.data(), ray);
      const float v = pixel[1] / pixel[2];
      ASSERT_EQ((v + kOff) - v, kOff);
      ASSERT_EQ(v - (v - kOff), kOff);
      for (const float side : {kOff, -kOff}) {
        main.push_back({x, v + side});
        aux.push_back({x, y});
      }
    }
  }
  TeleWideParam param;
  param.paramMI = 40;
  param.paramDT = param.paramBE = param.paramDE = param.paramCE = 0;
  Matrix3 k_aux = k, turned = start;
  uint32_t steps = 0;
  optimizeRotationModel(param, main, aux, k, k_aux, turned, steps);
  // All 40 permitted steps were taken, so neither an overflow nor a tolerance ended the run early.
  EXPECT_EQ(steps, 40U);
  const Matrix3 back = inverse(rotation);
  EXPECT_THAT(std::vector<float>(turned.data(), turned.data() + 9),
              Pointwise(testing::Eq(), std::vector<float>(back.data(), back.data() + 9)));
}

// Ranks are taken over all N pairs; a disparity that is not a number sorts after the others and
// counts as within every limit across the baseline.
TEST_F(FitTest, OffsetRanksAllPairsAndNaNCountsAsNear) {
  // Along x the disparities are 4, 1, NaN, 3, 2 and along y 10, 40, NaN, 20, 1.
  const PointMatrix aux(5, 3, {0, 0, 1, 0, 0, 1, NAN, NAN, 1, 0, 0, 1, 0, 0, 1});
  const PointMatrix main(5, 3, {4, 10, 1, 1, 40, 1, 0, 0, 1, 3, 20, 1, 2, 1, 1});
  const std::tuple<int, bool, float, float> cases[] = {
      {0, false, 0.25, 2}, {180, true, 0.25, 4}, {90, false, 0.2, 10},
      {90, true, 0, NAN},  {0, true, 7, 1},  // A ratio beyond 1 is held to the last rank.
  };
  // The rank is the ratio times 5, cut to a whole number, and counts from the far end when
  // swapped. Sorted x is 1, 2, 3, 4, NaN: 0.25 gives rank 1, so 2, or 4 from the end. In y, 0.2
  // gives rank 1, so 10; with the NaN left out of the count it would be rank 0. Swapped at ratio
  // 0, the last rank is the NaN itself.
  for (const auto& [orientation, swap, ratio, shift] : cases) {
    Matrix3 h = Matrix3::Identity(3);
    disparityOffsetCorrection(main, aux, swap, h, false, orientation, ratio);
    const float got = h(orientation == 90 ? 1 : 0, 2);
    EXPECT_TRUE(got == shift || (std::isnan(got) && std::isnan(shift))) << got;
  }
  TeleWideParam param;
  pointAccuracyFractions(param, main, aux);
  // Across the baseline the differences are 10, 40, NaN, 20 and 1. The NaN alone meets the first
  // limit, 1/5; the difference of 1 joins it from the second on, 2/5; 10 is beyond the third.
  EXPECT_EQ(std::tuple(param.PAP1, param.PAP2, param.PAP3), std::tuple(0.2F, 0.4F, 0.4F));
}

// The error across the baseline is in y at 0 and 180 and in x otherwise. The shear of the identity
// is not quite the identity; where the mapped midlines are parallel, both of its entries are
// +inf, and the sheared first row with them.
TEST_F(FitTest, SharedStepsMeasureAcrossAndShearAsStated) {
  const PointMatrix reference(2, 3, {1, 2, 1, 5, -3, 1});
  for (const auto& [orientation, mse] : {std::pair(0, 4.0), {180, 4.0}, {90, 0.0}, {270, 0.0}}) {
    // Both points lie 2 off in y and 0 in x, so the mean square is (4 + 4) / 2 = 4 across a
    // horizontal baseline and 0 across a vertical one.
    PointMatrix points(2, 3, {1, 4, 1, 5, -1, 1});
    EXPECT_EQ(evaluateHomography(&orientation, Matrix3::Identity(3), reference, points), mse);
  }

  Matrix3 h = Matrix3::Identity(3);
  distortionShear(1000, 800, h);
  // The midlines span 999 and 799 pixels, one less than the sizes, so the entry is about 0.99975
  // and not 1.
  EXPECT_NEAR(h(0, 0), 1000.0 * 799 / (800.0 * 999), 1e-6);
  EXPECT_EQ(h(0, 1), 0);
  // Sends the x and the y direction both to (1, 1), which makes the midlines parallel.
  h = Matrix3(3, 3, {1, 1, 0, 1, 1, 0, 0, 0, 1});
  distortionShear(4, 3, h);
  EXPECT_EQ(h(0, 0), INFINITY);
}

// Each pair's row is weighed before it meets itself: w a a^T is (w a) a^T.
TEST_F(FitTest, NormalEquationsWeighTheRowFirst) {
  // The weight and the entry are picked so that the two groupings of the product round
  // differently. The assertion below guards this: with other numbers the test could pass whichever
  // order is used.
  const double weight = 0.013167991554874137;
  const double row[] = {335.1501770019531};
  LeastSquares equations(1);
  equations.Add(row, 0.75, weight);
  ASSERT_NE((weight * row[0]) * row[0], weight * (row[0] * row[0]));
  // For one unknown the solution is the right side over w a a. The right side is weighed first as
  // well, (w * 0.75) * a, and the comparison is exact.
  EXPECT_EQ(equations.Solve()[0], (1 / ((weight * row[0]) * row[0])) * ((weight * 0.75) * row[0]));
}

// Every line of a fit's prints but the time line is flushed as it ends.
TEST_F(FitTest, FitPrintsFlushEachLine) {
  // A flush of the stream ends in sync(), so each entry is the line that the flush closed. The
  // search starts two characters from the end to step over the line's own newline: for "a\nbc\n"
  // it finds the first newline and keeps "bc\n".
  struct Lines : std::stringbuf {
    int sync() override {
      const std::string text = str();
      const size_t start = text.rfind('\n', text.size() - 2);
      flushed.push_back(text.substr(start == std::string::npos ? 0 : start + 1));
      return 0;
    }
    std::vector<std::string> flushed;
  } lines;
  std::ostream stream(&lines);
  const RedirectDiagnostics redirect(&stream);
  MakePairs({1.06, 0, -9, 0, 1.06, -4, 0, 0, 1});
  TeleWideParam param;
  param.width = 320;
  param.height = 240;
  findHomography_TeleWide_v0(param, main_, aux_);
  const char* const starts[] = {"minIdx = ",       "maxIdx = ", "[ findHomography_TeleWide_v0 ] @ ",
                                "correspondence ", "FGR Hr =",  "[ Rectified VDisparity error ] = ",
                                "PAP1 = "};
  // The time line is absent from the flushed pieces, while the match on the whole text below shows
  // that it was written.
  ASSERT_EQ(lines.flushed.size(), std::size(starts));
  for (size_t i = 0; i < std::size(starts); ++i) {
    EXPECT_EQ(lines.flushed[i].rfind(starts[i], 0), 0U) << lines.flushed[i];
    EXPECT_EQ(lines.flushed[i].back(), '\n') << lines.flushed[i];
  }
  EXPECT_THAT(lines.str(), MatchesRegex(".*\nPAP1 = [^\n]*\nfindHomography_TeleWide_v0 time "
                                        "spent = [0-9]+ ms\n"));
}

// A mask that the points cannot determine gives a step of NaNs; its residuals all count as within
// a pixel, so the share-driven loop takes it (figure 0), where the error-driven one refuses it.
TEST_F(FitTest, StepOfNaNsPassesTheShareTestOnly) {
  const Points main = {{1, 2}, {3, 5}, {2, 9}}, aux = {{0, 1}, {0, 4}, {0, 8}};
  EntryMask only_6(3, 3);
  // Entry 6 is H(2, 0), which multiplies the auxiliary x. That is 0 in each pair, so the entry has
  // no effect on a residual and its normal equation reads 0 = 0.
  only_6[6] = true;
  for (const bool by_share : {false, true}) {
    TeleWideParam param;
    RunFit(param, main, aux, false, {CallSite(), CallSite()}, [&](Fit& fit) {
      Refinement state(fit);
      // Above the figure 0 of the share test, which therefore sees a gain. An error of NaN does
      // not compare as less than 0.5, so the other loop sees none.
      state.previous = 0.5;
      (by_share ? refineByPap : refineByMse)(param, &state.mu, &state.previous, fit.main,
                                             state.mapped, fit.H, &fit.steps, only_6, 3, true,
                                             false);
      EXPECT_EQ(fit.steps, by_share ? 1U : 0U);
      EXPECT_EQ(std::isnan(fit.H(2, 0)), by_share);
      return false;
    });
  }
}

TEST_F(FitTest, EveryVariantResistsOutliersAndScalesToD1) {
  MakePairs({1.06, 0, -9, 0, 1.06, -4, 0, 0, 1});
  // Five of the 100 pairs are moved by 25 pixels, hence PAP1 = 0.95. They also account for the
  // returned error: 5 * 625 / 100 = 31.25 if the fit ignores them.
  for (int i = 0; i < 100; i += 20) main_[i].y += 25;
  // -1 is no variant of its own; the expected header shows that variant 1 runs for it.
  for (const int variant : {0, 1, 2, 3, -1}) {
    RectifyParams params;
    params.algType = variant;
    for (double* k : {params.KMain, params.KAux}) {
      std::copy_n(cv::Matx33d(250, 0, 160, 0, 250, 120, 0, 0, 1).val, 9, k);
    }
    // Variant 3 can only turn the camera, so the scale must come from the focal lengths: 250 / 237
    // is about 1.055, close to the 1.06 of the pairs.
    params.KAux[0] = params.KAux[4] = 237;
    cv::Matx33f h;
    prints_.str("");
    EXPECT_NEAR(rectifyHomography(&params, 640, 480, 320, main_, aux_, kIdentity, h.val), 31, 2);
    // The pairs are in a frame 320 wide and the image is 640 wide, so points double on both sides.
    // Pair 1 is not among those moved, and x is left out because it carries disparity.
    const cv::Vec3f mapped = h * cv::Vec3f(2 * aux_[1].x, 2 * aux_[1].y, 1);
    EXPECT_NEAR(mapped[1] / mapped[2], 2 * main_[1].y, 0.4) << variant;
    EXPECT_THAT(prints_.str(),
                MatchesRegex(".*minIdx = 10\nmaxIdx = 89\n\\[ findHomography_TeleWide_v" +
                             std::to_string(std::abs(variant)) +
                             " \\] @ [0-9]+\ncorrespondence points = 100, iter # = [0-9]+\n"
                             "FGR Hr =\\[.*\\]\n\n.* pixel\nPAP1 = 0.95, .* time spent = .* ms\n"));
  }
}

// The record holds its members in the order that the fitting code's other users lay out, and the
// shear pair of variant 2 is the caller's own, so that it outlives the fit.
TEST_F(FitTest, TheFitRecordKeepsItsOrderAndTheCallersShear) {
  const std::vector<size_t> offsets = {offsetof(TeleWideParam, orientation),
                                       offsetof(TeleWideParam, shearReuseState),
                                       offsetof(TeleWideParam, shearStateB),
                                       offsetof(TeleWideParam, shearStateC),
                                       offsetof(TeleWideParam, shearReuseMode),
                                       offsetof(TeleWideParam, storedShear),
                                       offsetof(TeleWideParam, affineFirstStage),
                                       offsetof(TeleWideParam, Hin),
                                       offsetof(TeleWideParam, H),
                                       offsetof(TeleWideParam, maxIter),
                                       offsetof(TeleWideParam, errThd),
                                       offsetof(TeleWideParam, muThd),
                                       offsetof(TeleWideParam, dispRankRatio),
                                       offsetof(TeleWideParam, bSwap),
                                       offsetof(TeleWideParam, width),
                                       offsetof(TeleWideParam, height),
                                       offsetof(TeleWideParam, bVerbose),
                                       offsetof(TeleWideParam, algType),
                                       offsetof(TeleWideParam, score),
                                       offsetof(TeleWideParam, PAP1),
                                       offsetof(TeleWideParam, PAP2),
                                       offsetof(TeleWideParam, PAP3),
                                       offsetof(TeleWideParam, paramMI),
                                       offsetof(TeleWideParam, paramDT),
                                       offsetof(TeleWideParam, paramDE),
                                       offsetof(TeleWideParam, paramBE),
                                       offsetof(TeleWideParam, paramCE),
                                       offsetof(TeleWideParam, KMain),
                                       offsetof(TeleWideParam, KAux),
                                       offsetof(TeleWideParam, RAux)};
  // is_sorted accepts equal neighbours, so the second search is what makes the order strict.
  EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end()) &&
              std::adjacent_find(offsets.begin(), offsets.end()) == offsets.end());

  MakePairs({1.06, 0, -9, 0, 1.06, -4, 0, 0, 1});
  RectifyParams params;
  params.algType = 2;
  params.orientation = 90;
  params.KMain[0] = 5;  // Read by variant 3 alone.
  TeleWideParam fit = TeleWideParamOf(params, kIdentity, 640, 480);
  // The arrays decay to pointers inside the tuple, so the first entry compares addresses: the
  // record must point at the caller's pair and not at a copy. KMain[0] stays 1 although the caller
  // set 5, since variant 2 does not take it over.
  EXPECT_EQ(std::tuple(fit.storedShear, fit.orientation, fit.width, fit.height, fit.KMain[0]),
            std::tuple(params.storedShear, 90, 640, 480, 1.0));
  // The pairs have their disparity along x, so the fit itself needs the horizontal orientation.
  params.orientation = 0;
  cv::Matx33f h;
  rectifyHomography(&params, 640, 480, 320, main_, aux_, kIdentity, h.val);
  EXPECT_NE(std::pair(params.storedShear[0], params.storedShear[1]), std::pair(0.0F, 0.0F));
}

TEST_F(FitTest, DegenerateListsLeaveASoundResult) {
  MakePairs(cv::Matx33f::eye());
  for (const auto variant : {findHomography_TeleWide_v1, findHomography_TeleWide_v2}) {
    // storedShear is only a pointer in the record, so the caller supplies the two floats and keeps
    // them alive during the fit.
    float shear[2] = {};
    TeleWideParam param;
    param.storedShear = shear;
    param.width = param.height = 300;
    // The weight scale starts at 0, so the steps are NaN: variant 1 falls back to the identity,
    // variant 2 returns its result unscored, for the caller's test to refuse.
    variant(param, aux_, aux_);
    if (variant == findHomography_TeleWide_v1) {
      EXPECT_THAT(param.H, Pointwise(FloatNear(1e-4), kIdentity));
    } else {
      EXPECT_TRUE(std::isnan(param.H[0]) && param.score == -DBL_MAX);
    }

    // Marks the input matrix: with lists of 100 and 1 the 7 must turn up in H, which shows that
    // the input is passed through, with the score at its lowest.
    param.Hin[2] = 7;
    variant(param, main_, {{1, 1}});
    EXPECT_EQ(std::pair(param.H[2], param.score), std::pair(7.0F, -DBL_MAX));
  }
  EXPECT_THAT(prints_.str(), HasSubstr(" :: points size not match\n"));
}

// Each variant heads its result block and tells of unequal lists at two lines of its own, which
// no other variant shares.
TEST_F(FitTest, EachVariantsHeadersCarryLinesOfItsOwn) {
  MakePairs(cv::Matx33f::eye());
  // Reads the number right after the heading. It is -1 where the heading is absent and 0 where no
  // digits follow, so the checks for more than 0 rule out both.
  const auto line_after = [&](const std::string& head) {
    const std::string text = prints_.str();
    const size_t at = text.find(head);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + head.size());
  };
  std::set<int> lines;
  const decltype(findHomography_TeleWide_v0)* variants[] = {
      findHomography_TeleWide_v0, findHomography_TeleWide_v1, findHomography_TeleWide_v2,
      findHomography_TeleWide_v3};
  for (int v = 0; v < 4; ++v) {
    const std::string head = "[ findHomography_TeleWide_v" + std::to_string(v) + " ] @ ";
    float shear[2] = {};
    TeleWideParam param;
    param.storedShear = shear;
    param.width = 320;
    param.height = 240;
    prints_.str("");
    variants[v](param, main_, {{1, 1}});
    const int unequal = line_after(head);
    EXPECT_THAT(prints_.str(),
                HasSubstr(head + std::to_string(unequal) + " :: points size not match\n"));
    prints_.str("");
    variants[v](param, main_, aux_);
    const int result = line_after(head);
    EXPECT_THAT(prints_.str(),
                HasSubstr(head + std::to_string(result) + "\ncorrespondence points = "));
    EXPECT_GT(unequal, 0) << v;
    EXPECT_GT(result, 0) << v;
    lines.insert({unequal, result});
  }
  // Four variants with two lines each make 8 only if no two are equal, as the set merges
  // duplicates.
  EXPECT_EQ(lines.size(), 8U);
}

TEST_F(FitTest, VariantTwoStoresItsShearAndCanReuseIt) {
  MakePairs({1.06, 0.02, -9, -0.02, 1.06, -4, 0, 0, 1});
  RectifyParams params;
  params.algType = 2;
  params.affineFirstStage = 0;
  float h[9];
  rectifyHomography(&params, 320, 240, 320, main_, aux_, kIdentity, h);
  // Disparity hides the first row, so the shear has to supply it. The second row is (-0.02, 1.06),
  // and the row of equal length at right angles to it is (1.06, 0.02).
  EXPECT_THAT(params.storedShear, Pointwise(FloatNear(0.005), std::array{1.06F, 0.02F}));

  params.shearReuseState = params.shearReuseMode = 1;
  // A value that these pairs would not produce: a shear computed anew would put about 1.06 in
  // h[0].
  params.storedShear[0] = 2;
  rectifyHomography(&params, 320, 240, 320, main_, aux_, kIdentity, h);
  EXPECT_NEAR(h[0], 2, 0.005);
}

TEST_F(FitTest, RansacWeighsEachAxis) {
  MakePairs({1.06, 0.02, -9, -0.02, 1.06, -4, 1e-5, 0, 1});
  // Takes the disparity out again and moves 10 pairs by 30 in x (1, 11, ...) and 5 others by 30 in
  // y (0, 20, ...). The sets do not overlap, so 100 - 15 = 85 stay when both axes count.
  const auto kept = [&](float weight_x, float weight_y, int count = 100) {
    CvPoints main;
    CvPoints aux;
    for (int i = 0; i < count; ++i) {
      main.emplace_back(main_[i].x - i % 7 + (i % 10 == 1 ? 30 : 0),
                        main_[i].y + (i % 20 ? 0 : 30));
      aux.emplace_back(aux_[i].x, aux_[i].y);
    }
    DropOutliers(main, aux, {0, 0, 0, weight_x, weight_y, 0, 0, 0});
    return aux.size();
  };
  EXPECT_EQ(kept(1, 1), 85);
  // With x at 0 only the 5 moved in y go. The next line drops only the 10 moved in x, so 0.9 acts
  // as 0 while 1.9 acts as 1.
  EXPECT_EQ(kept(0, 1.9), 95);
  EXPECT_EQ(kept(1, 0.9), 90);
  // Four pairs come back whole, although the first two of them are moved.
  EXPECT_EQ(kept(1, 1, 4), 4);
}

TEST_F(FitTest, CombinedStepAlignsAtOneScale) {
  const cv::Mat main = Texture({240, 180});
  RectifyParams params;
  params.featureNum = 100;
  float h[9];
  const cv::Mat aux = AuxView(main, true);
  const Block<uint8_t[]> block = rectifyStep(main.data, main.cols, main.rows, aux.data, aux.cols,
                                             aux.rows, kIdentity, h, &params);
  ASSERT_TRUE(block);
  // A view of the block's bytes and not a copy, so the block has to outlive it.
  const cv::Mat warped(aux.size(), CV_8U, block.get());
  const cv::Rect near_object(100, 70, 40, 40);
  cv::Mat scores;
  cv::Point best;
  // Squared differences are smallest at the best match, hence the minimum below. Only its y is
  // compared, because disparity may still shift the patch along x.
  cv::matchTemplate(warped, main(near_object), scores, cv::TM_SQDIFF);
  cv::minMaxLoc(scores, nullptr, nullptr, &best);
  EXPECT_EQ(best.y, near_object.y);
}

// Matching on images reduced by 2^paramDS leaves its points in the frame of the reduced images,
// after what the lists held already.
TEST_F(FitTest, MatchingLeavesItsPointsInTheFrameItMatchedIn) {
  const cv::Mat main = Texture({320, 240});
  const cv::Mat aux = AuxView(main, true);
  RectifyParams params;
  params.featureNum = 100;
  params.paramG = 11;
  for (const uint8_t shift : {0, 1}) {
    params.paramDS = shift;
    // A marker already in the lists: it has to stay first, which shows that matches are appended.
    Points main_points = {{-1, -1}};
    Points aux_points = {{-1, -1}};
    rectifyMatch(nullptr, main.data, main.cols, main.rows, aux.data, aux.cols, aux.rows, &params,
                 main_points, aux_points);
    ASSERT_GT(main_points.size(), 20U) << int{shift};
    ASSERT_EQ(main_points.size(), aux_points.size());
    EXPECT_EQ(main_points[0].x, -1);
    float widest = 0;
    for (const Point& p : main_points) widest = std::max(widest, p.x);
    // At shift 1 the frame is 160 wide. Points scaled back to 320 would break this limit, and the
    // next one, 120, shows that the matches reach well across the frame.
    EXPECT_LT(widest, main.cols >> shift);
    EXPECT_GT(widest, 0.75 * (main.cols >> shift));
  }
}

TEST_F(FitTest, ParameterFileKeepsItsSevenFields) {
  const TempDir dir;
  // Compared byte for byte after the round trip, so the keys stand in alphabetical order, as the
  // JSON library writes them, and the fractions are exact in binary.
  const std::string text =
      R"({"Rectify Params":{"homography":{"algType":3,"bSwap":false,"bVerbose":true,)"
      R"("dispRankRatio":0.25},"match":{"f_proc":1.5,"featureNum":90,"ransacThd":2.0}}})"
      "\n";
  writeRectifyParams(readRectifyParams(dir.Write("in", text)), dir.path() + "/out");
  EXPECT_EQ(dir.Read("out"), text);

  // An object without the keys and a file that is absent both yield the defaults, the latter with
  // a message. Malformed text does not: its parse error reaches the caller.
  EXPECT_EQ(readRectifyParams(dir.Write("empty", "{}")).featureNum, 800);
  EXPECT_EQ(readRectifyParams(dir.path() + "/none").featureNum, 800);
  EXPECT_THAT(prints_.str(), HasSubstr("/none, use default value! \n"));
  EXPECT_THROW(readRectifyParams(dir.Write("bad", "{")), nlohmann::json::parse_error);
}

}  // namespace
}  // namespace zolvic::rectify
