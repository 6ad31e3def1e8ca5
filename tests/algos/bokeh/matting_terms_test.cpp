// The probability of foreground against a reading of its description, on both targets' copies.
#include <cfloat>
#include <functional>

#include "algos/bokeh/none/matting_steps.h"
#include "bokeh_test.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using MattingTermsTest = EngineTest;

// The energy of the first step from (r1, c1) toward (r2, c2), as written.
float FirstStepEnergy(const cv::Mat3b& image, int r1, int c1, int r2, int c2) {
  const int dr = r2 - r1, dc = c2 - c1;
  const float length = std::sqrt(static_cast<float>(dr * dr + dc * dc));
  const auto er = static_cast<float>(dr / (double{length} + 1e-7));
  const auto ec = static_cast<float>(dc / (double{length} + 1e-7));
  const auto r = static_cast<int>(double{r1 + er} + 0.5);
  const auto c = static_cast<int>(double{c1 + ec} + 0.5);
  float z = 1;
  if (r1 > r && c1 == c) z = std::abs(ec);
  if (r1 == r && c1 > c) z = std::abs(er);
  float sum = 0;
  for (int k = 0; k < 3; ++k) {
    const float d = static_cast<float>(image(r, c)[k]) - image(r1, c1)[k];
    sum += d * d;
  }
  return z * sum;
}

// The distance of two positions, by which the expansion and the pair cost measure, stays exact
// where the square no longer fits in 32 bits.
TEST_F(MattingTermsTest, PositionDistancesStayExactPastThirtyTwoBitSquares) {
  const matting::Position a = {0, 0}, b = {3, 46399}, c = {-46340, 46340};
  EXPECT_EQ(matting::SquaredDistance(a, b), static_cast<float>(46399LL * 46399 + 9));
  EXPECT_EQ(matting::SquaredDistance(b, a), matting::SquaredDistance(a, b));
  EXPECT_EQ(matting::SquaredDistance(a, c), static_cast<float>(2 * 46340LL * 46340));
  EXPECT_EQ(matting::Distance(a, {3, 4}), 5);
}

// Toward every pixel of the image, and toward points past its top and left edges, where the first
// step lands half a pixel up and then toward zero: on the edge, not beyond it.
TEST_F(MattingTermsTest, FirstStepEnergyLandsByHalfAPixelUpThenTowardZero) {
  const cv::Mat3b image = RandomMat({9, 7}, CV_8UC3);
  TestMat colors(image);
  const matting::ColorImage view(*colors.get());
  std::vector<cv::Point> targets = {{3, -4}, {-5, 2}, {-1, -1}, {0, -9}};
  for (int y = 0; y < image.rows; ++y) {
    for (int x = 0; x < image.cols; ++x) targets.emplace_back(x, y);
  }
  for (const cv::Point from : {cv::Point(0, 0), cv::Point(3, 0), cv::Point(0, 4), {8, 6}}) {
    for (const cv::Point to : targets) {
      const float expected = FirstStepEnergy(image, from.y, from.x, to.y, to.x);
      EXPECT_EQ(matting::EPNone(from.y, from.x, to.y, to.x, &view), expected) << from << to;
      EXPECT_EQ(matting::NeonCostTerms::EP(from.y, from.x, to.y, to.x, &view), expected);
    }
  }
  EXPECT_EQ(matting::EPNone(0, 3, -4, 3, &view), 0);
}

TEST_F(MattingTermsTest, ForegroundProbabilityIsTheShareOfTheBackgroundsLeastEnergy) {
  const cv::Mat3b image = RandomMat({9, 7}, CV_8UC3);
  TestMat colors(image);
  const matting::ColorImage view(*colors.get());
  const matting::Position p = {3, 4};
  const std::vector<matting::Position> samples = {{0, 0}, {3, 8}, {6, 4}, {5, 1}, {0, 7}, {0, 4}};
  for (int split = 0; split <= 4; ++split) {
    matting::Samples foreground{}, background{};
    const auto least = [&](matting::Samples& list, int first, int count) {
      float energy = FLT_MAX;
      for (int i = first; i < first + count; ++i) {
        list.points[list.count++] = samples[i];
        energy =
            std::min(energy, FirstStepEnergy(image, p.row, p.col, samples[i].row, samples[i].col));
      }
      return energy;
    };
    const float f = least(foreground, 0, split);
    const float b = least(background, split, std::min(4 - split + 2, 4));
    const float expected = b / ((split ? f + FLT_MIN : FLT_MAX) + b);
    EXPECT_EQ(matting::PfPNone(p, foreground, background, &view), expected) << split;
    EXPECT_EQ(matting::PfP(p, foreground, background, &view), expected) << split;
  }
}

// The pair cost is linear in the distance to the foreground sample that its caller passes, and
// does not measure that distance itself: powers of two scale it exactly, and 0 makes it 0.
TEST_F(MattingTermsTest, PairCostTakesTheForegroundDistanceFromItsCaller) {
  const cv::Mat3b image = RandomMat({9, 7}, CV_8UC3);
  TestMat colors(image);
  const matting::ColorImage view(*colors.get());
  const ZolvicSize dims = {9, 7};
  const matting::Position p = {3, 4}, f = {0, 0}, b = {6, 8};
  for (const auto cost : {matting::GpNone, matting::NeonCostTerms::Gp}) {
    const float unit = cost(p, f, b, &view, &dims, 1, 0.25F);
    ASSERT_GT(unit, 0);
    for (const float dpf : {0.0F, 0.5F, 2.0F, 64.0F}) {
      EXPECT_EQ(cost(p, f, b, &view, &dims, dpf, 0.25F), unit * dpf) << dpf;
    }
  }
}

// A term without its image or its dimensions reports -4 "null ptr" under its own name, and gives
// the largest float; the probability of foreground gives 0.
TEST_F(MattingTermsTest, TermsWithoutTheImageOrItsSizeReportAndGiveTheirOwnValue) {
  const cv::Mat3b image = RandomMat({9, 7}, CV_8UC3);
  TestMat colors(image);
  const matting::ColorImage view(*colors.get());
  const matting::ColorImage* none = nullptr;
  const ZolvicSize dims = {9, 7};
  const matting::Position p = {3, 4}, f = {0, 0}, b = {6, 8};
  const matting::Color cf = view[f], cb = view[b];
  matting::Samples foreground{}, background{};
  foreground.points[foreground.count++] = f;
  background.points[background.count++] = b;
  using namespace matting;
  const struct {
    const char* func;
    std::function<float()> term;
    float result;
  } cases[] = {
      {"EPNone", [&] { return EPNone(3, 4, 0, 0, none); }, FLT_MAX},
      {"EP", [&] { return NeonCostTerms::EP(3, 4, 0, 0, none); }, FLT_MAX},
      {"PfPNone", [&] { return PfPNone(p, foreground, background, none); }, 0},
      {"PfP", [&] { return PfP(p, foreground, background, none); }, 0},
      {"MpNone", [&] { return MpNone(3, 4, cf, cb, none); }, FLT_MAX},
      {"Mp", [&] { return NeonCostTerms::Mp(3, 4, cf, cb, none); }, FLT_MAX},
      {"NpNone", [&] { return NpNone(3, 4, cf, cb, none, &dims); }, FLT_MAX},
      {"NpNone", [&] { return NpNone(3, 4, cf, cb, &view, nullptr); }, FLT_MAX},
      {"Np", [&] { return NeonCostTerms::Np(3, 4, cf, cb, &view, nullptr); }, FLT_MAX},
      {"ApNone", [&] { return ApNone(3, 4, cf, cb, none, 0.5F); }, FLT_MAX},
      {"Ap", [&] { return NeonCostTerms::Ap(3, 4, cf, cb, none, 0.5F); }, FLT_MAX},
      {"GpNone", [&] { return GpNone(p, f, b, none, &dims, 1, 0.5F); }, FLT_MAX},
      {"GpNone", [&] { return GpNone(p, f, b, &view, nullptr, 1, 0.5F); }, FLT_MAX},
      {"Gp", [&] { return NeonCostTerms::Gp(p, f, b, &view, nullptr, 1, 0.5F); }, FLT_MAX},
      {"Sigma2None", [&] { return Sigma2None(f, none, &dims); }, FLT_MAX},
      {"Sigma2None", [&] { return Sigma2None(f, &view, nullptr); }, FLT_MAX},
      {"Sigma2", [&] { return NeonCostTerms::Sigma2(f, none, &dims); }, FLT_MAX},
  };
  for (const auto& c : cases) {
    const Reports reports;
    EXPECT_EQ(c.term(), c.result) << c.func;
    ExpectReported(reports, {{ZOLVIC_ERR_NULL_PTR, c.func, "null ptr"}}, c.func);
  }
}

// With both, the terms read the pixel at (row, column) themselves: the distortion of a pixel that
// is its own pair's foreground is 0, and its alpha term is 1 - pfp.
TEST_F(MattingTermsTest, TermsReadTheirPixelByRowAndColumn) {
  const cv::Mat3b image = RandomMat({9, 7}, CV_8UC3);
  TestMat colors(image);
  const matting::ColorImage view(*colors.get());
  const int row = 6, col = 2;
  const matting::Color own = view[ZolvicPoint{col, row}], other = {255, 255, 255};
  ASSERT_FALSE(own == other);
  EXPECT_EQ(matting::MpNone(row, col, own, other, &view), 0);
  EXPECT_EQ(matting::NeonCostTerms::Mp(row, col, own, other, &view), 0);
  EXPECT_FLOAT_EQ(matting::ApNone(row, col, own, other, &view, 0.25F), 0.75F);
  EXPECT_FLOAT_EQ(matting::NeonCostTerms::Ap(row, col, own, other, &view, 0.25F), 0.75F);
}

}  // namespace
}  // namespace zolvic
