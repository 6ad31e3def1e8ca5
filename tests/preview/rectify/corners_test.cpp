// The corner choice against OpenCV's own, which makes the same choice over the same response.
#include "preview/rectify/library/corners.h"

#include <opencv2/imgproc.hpp>

#include "stage.h"

namespace zolvic::rectify {
namespace {

// One comparison: the image and its three limits go unchanged to both finders, and the name labels
// a failure.
struct CornerCase {
  const char* name;
  cv::Mat image;
  int budget;
  double quality;
  double spacing;
};

// Integer division makes squares of 0 and 200: with `square` 8, pixel (8, 0) gives 1 % 2 * 200 =
// 200 and (8, 8) gives 2 % 2 * 200 = 0. The inner crossings look alike, so many responses tie and
// the order among ties shows.
cv::Mat Checkerboard(cv::Size size, int square) {
  cv::Mat board(size, CV_8U);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x)
      board.at<uint8_t>(y, x) = (x / square + y / square) % 2 * 200;
  }
  return board;
}

TEST(CornersTest, TakeWhatOpenCvTakes) {
  const cv::Mat texture = Texture({360, 270});
  const CornerCase cases[] = {
      {"texture, the budget of the preview", texture, 960, 0.01, 9},
      {"texture, a budget that runs out", texture, 40, 0.01, 9},
      {"texture, no budget and a spacing that is not whole", texture, 0, 0.05, 6.4},
      {"texture, no spacing", texture, 300, 0.01, 0.5},
      {"equal responses at every square's corner", Checkerboard({97, 61}, 8), 960, 0.01, 5},
      {"equal responses, a spacing below the squares'", Checkerboard({64, 48}, 6), 0, 0.3, 3},
      {"a window of a larger image", texture(cv::Rect(13, 7, 200, 150)), 500, 0.02, 7},
      {"a flat image", cv::Mat(40, 30, CV_8U, cv::Scalar(90)), 960, 0.01, 9},
      {"too small for a corner", cv::Mat(2, 5, CV_8U, cv::Scalar(9)), 960, 0.01, 1},
  };
  for (const CornerCase& c : cases) {
    SCOPED_TRACE(c.name);
    CvPoints expected;
    cv::goodFeaturesToTrack(c.image, expected, c.budget, c.quality, c.spacing);
    // The list starts with a stale point, so equality also proves that the finder replaces the
    // contents and does not append.
    CvPoints corners = {{1, 2}};
    FindStrongCorners(c.image, c.budget, c.quality, c.spacing, corners);
    EXPECT_EQ(corners, expected);
  }
  // Here no expected list is computed: with nothing to search, the stale point must still go.
  CvPoints corners = {{1, 2}};
  FindStrongCorners(cv::Mat(), 960, 0.01, 9, corners);
  EXPECT_TRUE(corners.empty());
}

}  // namespace
}  // namespace zolvic::rectify
