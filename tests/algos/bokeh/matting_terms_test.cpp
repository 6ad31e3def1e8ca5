// The probability of foreground against a reading of its description, on both targets' copies.
#include <cfloat>

#include "algos/bokeh/none/matting_steps.h"
#include "bokeh_test.h"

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

TEST_F(MattingTermsTest, ForegroundProbabilityIsTheShareOfTheBackgroundsLeastEnergy) {
  const cv::Mat3b image = RandomMat({9, 7}, CV_8UC3);
  TestMat colors(image);
  const matting::ColorImage view(*colors.get());
  const ZolvicPoint p = {4, 3};
  const std::vector<ZolvicPoint> samples = {{0, 0}, {8, 3}, {4, 6}, {1, 5}, {7, 0}, {4, 0}};
  for (int split = 0; split <= 4; ++split) {
    matting::Samples foreground{}, background{};
    const auto least = [&](matting::Samples& list, int first, int count) {
      float energy = FLT_MAX;
      for (int i = first; i < first + count; ++i) {
        list.points[list.count++] = samples[i];
        energy = std::min(energy, FirstStepEnergy(image, p.y, p.x, samples[i].y, samples[i].x));
      }
      return energy;
    };
    const float f = least(foreground, 0, split);
    const float b = least(background, split, std::min(4 - split + 2, 4));
    const float expected = b / ((split ? f + FLT_MIN : FLT_MAX) + b);
    EXPECT_EQ(matting::PfPNone(p, foreground, background, view), expected) << split;
    EXPECT_EQ(matting::PfP(p, foreground, background, view), expected) << split;
  }
}

// The pair cost is linear in the distance to the foreground sample that its caller passes, and
// does not measure that distance itself: powers of two scale it exactly, and 0 makes it 0.
TEST_F(MattingTermsTest, PairCostTakesTheForegroundDistanceFromItsCaller) {
  const cv::Mat3b image = RandomMat({9, 7}, CV_8UC3);
  TestMat colors(image);
  const matting::ColorImage view(*colors.get());
  const ZolvicPoint p = {4, 3}, f = {0, 0}, b = {8, 6};
  for (const auto cost : {matting::GpNone, matting::Gp}) {
    const float unit = cost(view, p, f, b, 1, 0.25F);
    ASSERT_GT(unit, 0);
    for (const float dpf : {0.0F, 0.5F, 2.0F, 64.0F}) {
      EXPECT_EQ(cost(view, p, f, b, dpf, 0.25F), unit * dpf) << dpf;
    }
  }
}

}  // namespace
}  // namespace zolvic
