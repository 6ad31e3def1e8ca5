/*
 * Compares the median filters with cv::medianBlur on plain matrices and on two-plane YUV frames,
 * and the scalar selection routines with std::sort. Median() makes the reference image for all the
 * filter tests except the signed zero and NaN one, whose results are known beforehand. The tests
 * that loop over kCpuImpls call an Impl entry point with an explicit back end, while the in-place
 * checks go through the public functions. Destinations larger than the area to be filtered are
 * prefilled with a constant, so a stray write shows.
 */
#include "basic/filter/median_select.h"
#include "filter_cases.h"

namespace zolvic {
namespace {

using MedianTest = EngineTest;

// Replicates the border whatever border c names, so callers may leave it empty. The clone matters
// for callers that pass some rows of a frame: OpenCV's border code can take pixels from outside a
// submatrix instead of repeating its edge.
cv::Mat Median(const FilterCase& c, int ksize) {
  return FilterCase{c.src.clone(), ZOLVIC_BORDER_REPLICATE}.Expected(
      ksize, [&](const cv::Mat& in, cv::Mat& out) { cv::medianBlur(in, out, ksize); });
}

TEST_F(MedianTest, EqualsOpenCvAlsoInPlace) {
  const std::pair<int, int> rows[] = {{CV_8U, 3}, {CV_8U, 5}, {CV_8U, 7}, {CV_32F, 3}};
  for (const auto& row : rows) {
    const int ksize = row.second;
    for (const FilterCase& c : FilterCases(row.first)) {
      const cv::Mat expected = Median(c, ksize);
      ExpectBackEnds(kCpuImpls, c.src, expected, [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
        return ZolvicMedianFilterImpl(src, dst, ksize, impl, nullptr);
      });
      // Source and destination are one matrix here, so a filter that overwrites a row still needed
      // by the next windows would give wrong medians.
      TestMat image(c.src);
      ASSERT_EQ(ZolvicMedianFilter(image.get(), image.get(), ksize), ZOLVIC_OK);
      EXPECT_TRUE(MatsNear(image.cv(), expected));
    }
  }
}

// The NEON kernels walk the source: a larger destination takes its medians in the source's rows
// and columns and keeps the rest.
TEST_F(MedianTest, ALargerDestinationTakesTheSourcesMediansAndKeepsTheRest) {
  const std::pair<int, int> rows[] = {{CV_8U, 3}, {CV_8U, 5}, {CV_8U, 7}, {CV_32F, 3}};
  for (const auto& [type, ksize] : rows) {
    SCOPED_TRACE(testing::Message() << type << ", " << ksize);
    const FilterCase c = {RandomMat({37, 9}, type), ZOLVIC_BORDER_REPLICATE};
    TestMat src(c.src), dst({37 + 5, 9 + 3}, type);
    dst.cv().setTo(7);
    ASSERT_EQ(ZolvicMedianFilterImpl(src.get(), dst.get(), ksize, kNeon, nullptr), ZOLVIC_OK);
    const cv::Rect inside(0, 0, 37, 9);
    EXPECT_TRUE(MatsNear(dst.cv()(inside), Median(c, ksize)));
    cv::Mat outside = dst.cv().clone();
    // With the filtered area reset to 7, the whole clone has to be 7, and one count covers both
    // the extra columns and the extra rows.
    outside(inside).setTo(7);
    EXPECT_EQ(cv::countNonZero(outside.reshape(1) != 7), 0);
  }
}

TEST_F(MedianTest, RanksMinusZeroBelowZeroAndDropsALoneNan) {
  // In order the values are -7, -5, -3, -1, -0, 0, 2, 4, 6, so the fifth of nine is -0 only if it
  // ranks below 0. Repeating the tile puts each value exactly once into every 3x3 window that lies
  // inside the matrix.
  const cv::Mat tile = (cv::Mat_<float>(3, 3) << 0.0F, -1, 2, -3, -0.0F, 4, -5, 6, -7);
  cv::Mat flat(9, 21, CV_32F, 1.0);
  // Each window around the NaN still holds eight ones, so the median is 1 wherever the NaN is
  // ranked.
  flat.at<float>(4, 7) = NAN;
  for (const int impl : kCpuImpls) {
    TestMat src(cv::repeat(tile, 3, 7)), holed(flat), dst(flat.size(), CV_32F);
    ASSERT_EQ(ZolvicMedianFilterImpl(src.get(), dst.get(), 3, impl, nullptr), ZOLVIC_OK);
    // The outermost pixels are skipped because their windows repeat edge values and have other
    // medians.
    for (const float median : cv::Mat_<float>(dst.cv()(cv::Rect(1, 1, 19, 7)))) {
      // -0 compares equal to 0, so only the sign bit tells them apart.
      ASSERT_TRUE(median == 0 && std::signbit(median)) << impl;
    }
    ASSERT_EQ(ZolvicMedianFilterImpl(holed.get(), dst.get(), 3, impl, nullptr), ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(dst.cv(), cv::Mat::ones(flat.size(), CV_32F)));
  }
}

TEST_F(MedianTest, FiltersTheThreeComponentsOfAFrameApart) {
  for (const cv::Size size : {cv::Size(2, 2), {18, 6}, {20, 4}, {28, 10}, {70, 14}}) {
    const cv::Mat frame = RandomMat({size.width, size.height * 3 / 2}, CV_8U);
    for (const int ksize : {3, 5, 7}) {
      cv::Mat components[2], chroma, expected;
      // The chroma rows hold interleaved byte pairs. An 18x6 image has 3 such rows, which become 3
      // rows of 9 two-channel pixels and then two 9x3 planes.
      cv::split(frame.rowRange(size.height, frame.rows).reshape(2), components);
      for (cv::Mat& component : components) component = Median({component, {}}, ksize);
      cv::merge(components, 2, chroma);
      cv::vconcat(Median({frame.rowRange(0, size.height), {}}, ksize), chroma.reshape(1), expected);

      ExpectBackEnds(kCpuImpls, frame, expected, [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
        return ZolvicMedianFilterYUVImpl(src, dst, ksize, ZOLVIC_IMG_NV12, impl, nullptr);
      });
      TestMat in_place(frame);
      // The expected frame serves NV12 and NV21 alike, since both chroma components get the same
      // filter and their order does not matter.
      ZolvicImg image = in_place.img(ZOLVIC_IMG_NV21);
      ASSERT_EQ(ZolvicMedianFilterYUV(&image, &image, ksize, ZOLVIC_IMG_NV21), ZOLVIC_OK);
      EXPECT_TRUE(MatsNear(in_place.cv(), expected));
    }
  }
}

// The NEON kernels take a frame of odd width as it comes: its luma and chroma pairs are filtered,
// and the last chroma byte of each row, which has no partner, is left as it was.
TEST_F(MedianTest, NeonFiltersAFrameOfOddWidthLeavingTheLoneChromaByte) {
  for (const cv::Size size : {cv::Size(3, 2), {9, 6}, {37, 8}, {45, 4}}) {
    const cv::Mat frame = RandomMat({size.width, size.height * 3 / 2}, CV_8U);
    const cv::Rect pairs(0, size.height, size.width - 1, size.height / 2);
    for (const int ksize : {3, 5, 7}) {
      cv::Mat components[2], chroma;
      cv::split(frame(pairs).clone().reshape(2), components);
      for (cv::Mat& component : components) component = Median({component, {}}, ksize);
      cv::merge(components, 2, chroma);
      // The fill equals that of dst, so the last byte of each chroma row must still be 77 after
      // the call. For a 3x2 image, pairs covers two bytes of the one chroma row.
      cv::Mat expected(frame.size(), CV_8U, cv::Scalar(77));
      Median({frame.rowRange(0, size.height), {}}, ksize).copyTo(expected.rowRange(0, size.height));
      chroma.reshape(1).copyTo(expected(pairs));

      TestMat src(frame), dst(cv::Mat(frame.size(), CV_8U, cv::Scalar(77)));
      ASSERT_EQ(
          ZolvicMedianFilterYUVImpl(src.get(), dst.get(), ksize, ZOLVIC_IMG_NV12, kNeon, nullptr),
          ZOLVIC_OK)
          << size << " " << ksize;
      EXPECT_TRUE(MatsNear(dst.cv(), expected)) << size << " " << ksize;
    }
  }
}

TEST(MedianSelectTest, AgreesWithSorting) {
  for (int n = 1; n <= 49; ++n) {
    for (const int distinct : {1, 2, 5, 1000}) {
      const std::vector<float> values = cv::Mat_<float>(RandomMat({n, 1}, CV_32S, 0, distinct));
      std::vector<float> sorted = values, work = values;
      std::sort(sorted.begin(), sorted.end());
      // For even n this is the lower of the two middle values: n = 4 gives rank 1, n = 49 gives
      // rank 24.
      const int rank = (n - 1) / 2;
      EXPECT_EQ(MedianSelectF32(work.data(), n), sorted[rank]);
      // The selection must also partition the buffer: nothing up to rank is larger than the median
      // and nothing from rank on is smaller. Both ranges include work[rank], so together they
      // prove that the median itself stands there.
      EXPECT_EQ(*std::max_element(work.begin(), work.begin() + rank + 1), sorted[rank]);
      EXPECT_EQ(*std::min_element(work.begin() + rank, work.end()), sorted[rank]);

      // The selection may have reordered work, so the next routine starts from the original
      // values.
      work = values;
      if (n == 25) {
        EXPECT_EQ(Median25F32(work.data()), sorted[rank]);
      } else if (n == 49) {
        Sort49F32(work.data());
        EXPECT_EQ(work, sorted);
      }
    }
  }
}

}  // namespace
}  // namespace zolvic
