/*
 * Smooths each row by solving a tridiagonal system directly, in time linear in its length.
 * SmoothRows eliminates from left to right, with RangeWeight giving the coupling of neighbours,
 * then substitutes back from right to left. SmoothChannels repeats this in place, with a new
 * strength after each pass.
 */
#include "preview/depth/toolbox/row_smoother.h"

#include "basic/utils/saturate.h"

namespace zolvic {

float RangeWeight(int difference, float scale) {
  // A difference of 10 at scale 20 gives -50 and so exp(-0.49), about 0.61; equal pixels clamp to
  // -1 and get exactly 1.
  const int hundredths = Saturate<int>(-std::abs(static_cast<float>(difference)) / scale * 100);
  return std::exp(static_cast<float>(std::clamp(hundredths, -1000, -1) + 1) / 100);
}

int SmoothRows(PlaneView<const uint8_t> guide, PlaneView<const uint8_t> in, float lambda,
               float scale, PlaneView<uint8_t> out) {
  // After the forward sweep, out[x] = value + pull * out[x + 1].
  struct Step {
    float value;
    float pull;
  };
  const auto steps = AllocateArray<Step>(in.width);
  if (!steps) return FailNoMem();

  for (int y = 0; y < in.height; ++y) {
    const uint8_t* edges = guide.row(y);
    Step step = {0, 0};
    float left = 0;
    for (int x = 0; x < in.width; ++x) {
      const float right =
          x + 1 < in.width ? lambda * RangeWeight(edges[x + 1] - edges[x], scale) : 0;
      // The diagonal 1 + left + right, less the left * pull that eliminating the previous pixel
      // takes away.
      const float pivot = 1 + right + left * (1 - step.pull);
      step = {(static_cast<float>(in.row(y)[x]) + left * step.value) / pivot, right / pivot};
      steps[x] = step;
      left = right;
    }
    float value = 0;
    for (int x = in.width - 1; x >= 0; --x) {
      // The last pixel has no right weight, so its pull is 0 and the starting value does not
      // matter.
      value = steps[x].value + steps[x].pull * value;
      out.row(y)[x] = RoundEven<uint8_t>(value);
    }
  }
  return ZOLVIC_OK;
}

int SmoothChannels(const std::array<PlaneView<uint8_t>, 3>& channels, int lambda, float scale,
                   int passes) {
  for (int pass = 1; pass <= passes && lambda != 0; ++pass) {
    // In place is safe: a row is read in full before it is written.
    for (const PlaneView<uint8_t>& channel : channels) {
      ZOLVIC_TRY(SmoothRows(channel, channel, static_cast<float>(lambda), scale, channel));
    }
    // From 100 with 3 passes, the second pass gets 150 * 64 / 63, about 152, and the third about
    // 58.
    lambda =
        Saturate<int>(lambda * 1.5 * std::pow(4, passes - pass + 1) / (std::pow(4, passes) - 1));
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
