// The bilinear resize against its tables and blend written out one pixel at a time.
#include "preview/rectify/sampling/resize_bilinear.h"

#include <cfenv>
#include <cmath>

#include "stage.h"

namespace zolvic::rectify {
namespace {

// For each output position along one axis, the first of two neighbouring samples and the second's
// weight in 2048ths; the first sample gets the rest.
struct Taps {
  std::vector<int> index;
  std::vector<uint32_t> weight;  // Of the second sample.
};

Taps LiteralTaps(int from, int to) {
  Taps taps;
  const double scale = static_cast<double>(from) / to;
  for (int x = 0; x < to; ++x) {
    // Pixel centres are aligned: from 4 samples to 2, x = 0 gives 0.5 * 2 - 0.5 = 0.5, hence
    // samples 0 and 1 at 1024 each.
    const double fx = std::fma(x + 0.5, scale, -0.5);
    int sx = static_cast<int>(std::floor(fx));
    // nearbyint follows the current rounding mode, which is why the test first asserts
    // round-to-nearest.
    auto w = static_cast<uint32_t>(std::nearbyint(static_cast<float>((fx - sx) * 2048)));
    if (sx < 0) sx = 0, w = 0;
    // Past the end, the last sample takes the full weight as the second of its pair. With a single
    // sample the index becomes -1, at weight 0.
    if (sx >= from - 1) sx = from - 2, w = 2048;
    taps.index.push_back(sx);
    taps.weight.push_back(w);
  }
  return taps;
}

cv::Mat LiteralResize(const cv::Mat& src, cv::Size to) {
  const Taps columns = LiteralTaps(src.cols, to.width);
  const Taps rows = LiteralTaps(src.rows, to.height);
  const auto at = [&](int y, int x) -> uint32_t {
    // Index -1 carries no weight, so the 0 only avoids a read before the data.
    return x < 0 || y < 0 ? 0 : src.at<uint8_t>(y, x);
  };
  const auto across = [&](int y, int x) {
    const int sx = columns.index[x];
    return at(y, sx) * (2048 - columns.weight[x]) + at(y, sx + 1) * columns.weight[x];
  };
  cv::Mat dst(to, CV_8U);
  for (int y = 0; y < to.height; ++y) {
    const int sy = rows.index[y];
    for (int x = 0; x < to.width; ++x) {
      // Both passes stay unrounded: the weights multiply to 2^22, and 255 * 2^22 still fits in 32
      // bits.
      const uint32_t sum =
          across(sy, x) * (2048 - rows.weight[y]) + across(sy + 1, x) * rows.weight[y];
      // Adding 2^21, half of the divisor 2^22, rounds to nearest with halves going up.
      dst.at<uint8_t>(y, x) =
          static_cast<uint8_t>(std::min<uint32_t>((sum + (1U << 21)) >> 22, 255));
    }
  }
  return dst;
}

TEST(ResizeTest, EqualsItsTablesAndBlendInEveryColumn) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  // A source one column wide or one row high reads nothing before its first sample.
  for (const cv::Size from : {cv::Size(67, 45), {2, 9}, {5, 2}, {1, 7}, {6, 1}}) {
    const cv::Mat src = RandomMat(from, CV_8U, from.width);
    for (const cv::Size to : {cv::Size(71, 48), {33, 22}, {9, 200}, {3, 5}, {4, 4}, {1, 1}}) {
      cv::Mat actual;
      resizeBilinearU8(src, actual, to);
      EXPECT_TRUE(MatsNear(actual, LiteralResize(src, to))) << from << " to " << to;
    }
  }
}

}  // namespace
}  // namespace zolvic::rectify
