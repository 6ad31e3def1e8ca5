// The bands of the NEON conversion and transposes, as their tasks see them.
#include "basic/mat/convert.h"
#include "basic/mat/core/operands.h"
#include "basic/mat/transpose.h"
#include "support/engine.h"
#include "support/pool_seam.h"
#include "support/report_cases.h"
#include "support/report_seam.h"
#include "support/test_mat.h"

namespace zolvic {
namespace {

using MatBandsTest = EngineTest;
using Rows = std::vector<std::pair<int, int>>;

// The source rows of each conversion band that was submitted.
Rows ConvertBands(const cv::Mat& src, cv::Mat& dst, int bands, std::set<int> refused = {}) {
  Rows rows;
  ZolvicMat in = AsMat(src), out = AsMat(dst);
  // Bands that are accepted still run after a refusal, but the call as a whole must then end with
  // ZOLVIC_ERR_UNKNOWN. The set is read here because the next statement moves from it.
  const int status = refused.empty() ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN;
  // The seam has to be in place before the conversion starts and last until it returns. The lambda
  // sees refused submissions too, so their rows are recorded as well. Refusals count from 1: {2}
  // hits the second band.
  const PoolSeam seam(std::move(refused), [&](const ZolvicTask& task) {
    EXPECT_EQ(task.callback, ConvertToNeonTaskCallBack);
    const auto& band = *static_cast<const ZolvicConvertBandTask*>(task.arg);
    // The crops exist when the band is submitted.
    ASSERT_TRUE(band.src && band.dst);
    // The first row is worked out from the byte offset: a crop that starts 3 * pitch bytes into
    // the source starts at row 3.
    const auto top = static_cast<int>((band.src->data - in.data) / in.pitch);
    EXPECT_EQ(band.dst->data, out.data + static_cast<ptrdiff_t>(top) * out.pitch);
    rows.emplace_back(top, top + band.src->height());
  });
  EXPECT_EQ(ZolvicConvertToImpl(&in, &out, 2, 1, ZOLVIC_IMPL_NEON, &bands), status);
  return rows;
}

// Ten rows over 4 bands give ceil(10 / 4) = 3 rows a band, and the last takes the one row left.
// Over 12 bands the ceiling is 1, so ten bands come out. A count of 1 still goes through the pool,
// as one band.
TEST_F(MatBandsTest, ConversionBandsAreCeilOfTheHeightOverTheCount) {
  const cv::Mat src = RandomMat({7, 10}, CV_8U);
  cv::Mat expected;
  src.convertTo(expected, CV_16S, 2, 1);
  for (const auto& [count, rows] : std::vector<std::pair<int, Rows>>{
           {4, {{0, 3}, {3, 6}, {6, 9}, {9, 10}}}, {1, {{0, 10}}}, {12, {}}}) {
    cv::Mat dst(src.size(), CV_16S, cv::Scalar(0));
    if (count == 12) {
      // More bands than rows: one row each, and no empty ones.
      EXPECT_EQ(ConvertBands(src, dst, count).size(), 10u);
    } else {
      EXPECT_EQ(ConvertBands(src, dst, count), rows) << count << " bands";
    }
    EXPECT_TRUE(MatsNear(dst, expected));
  }
}

TEST_F(MatBandsTest, ARefusedConversionBandStaysUnconvertedAndTheOthersAreDone) {
  const cv::Mat src = RandomMat({7, 10}, CV_8U);
  cv::Mat expected, dst(src.size(), CV_16S, cv::Scalar(-7));
  src.convertTo(expected, CV_16S, 2, 1);
  // Band 2 of 4 covers rows 3 to 5. Converted bytes lie between 2 * 0 + 1 = 1 and 2 * 255 + 1 =
  // 511, so -7 can only be the initial fill.
  expected.rowRange(3, 6).setTo(-7);
  Reports reports;
  EXPECT_EQ(ConvertBands(src, dst, 4, {2}).size(), 4u);
  EXPECT_TRUE(MatsNear(dst, expected));
  ExpectReported(reports,
                 {{kAnyCode, "ZolvicWorkerPoolAddTask", "task list full"},
                  {ZOLVIC_ERR_UNKNOWN, "ConvertToNeon", "ZolvicWorkerPoolAddTask failed"}});
}

// The source rows of each transpose band, in submission order.
Rows TransposeBands(const cv::Mat& src, cv::Mat& dst, int bands, std::set<int> refused = {}) {
  Rows rows;
  ZolvicMat in = AsMat(src), out = AsMat(dst);
  const auto callback = src.type() == CV_8U ? TransposeU8CallBack : TransposeS16CallBack;
  const int status = refused.empty() ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN;
  const PoolSeam seam(std::move(refused), [&](const ZolvicTask& task) {
    EXPECT_EQ(task.callback, callback);
    const auto& band = *static_cast<const ZolvicTransposeBandTask*>(task.arg);
    rows.emplace_back(band.row_start, band.row_end);
  });
  EXPECT_EQ(ZolvicTransposeImpl(&in, &out, ZOLVIC_IMPL_NEON, &bands), status);
  return rows;
}

// A third of 100 rows is a little over 33, which goes up to 40 in groups of eight and to 36 in
// groups of four; the last band takes what is left. Ten rows over 4 bands need one group each, so
// two bands use up the rows and the others start and end at 10.
TEST_F(MatBandsTest, TransposeBandsAreWholeGroupsOfEightOrFourRows) {
  const struct {
    int type, height, count;
    Rows rows;
  } cases[] = {
      {CV_8U, 100, 3, {{0, 40}, {40, 80}, {80, 100}}},
      {CV_16S, 100, 3, {{0, 36}, {36, 72}, {72, 100}}},
      // Two empty bands, submitted all the same.
      {CV_8U, 10, 4, {{0, 8}, {8, 10}, {10, 10}, {10, 10}}},
      // A count of 1 is the calling thread's.
      {CV_8U, 10, 1, {}},
  };
  for (const auto& c : cases) {
    const cv::Mat src = RandomMat({21, c.height}, c.type);
    cv::Mat dst(src.cols, src.rows, c.type, cv::Scalar(0));
    EXPECT_EQ(TransposeBands(src, dst, c.count), c.rows) << c.height << " rows, " << c.count;
    EXPECT_TRUE(MatsNear(dst, src.t()));
  }
}

// A matrix without rows or columns returns before it takes a token or a band.
TEST_F(MatBandsTest, AnEmptyTransposeSubmitsNoBand) {
  // Both headers point at real memory, so the early return comes from the empty shape and not from
  // a null pointer.
  uint8_t bytes[64] = {};
  for (const auto& [width, height] : {std::pair{0, 5}, {5, 0}}) {
    ZolvicMat src = MatOver(PlaneView<const uint8_t>{bytes, width, height, 1, 8});
    ZolvicMat dst = MatOver(PlaneView<uint8_t>{bytes + 32, height, width, 1, 8});
    const PoolSeam seam;
    int bands = 4;
    EXPECT_EQ(ZolvicTransposeImpl(&src, &dst, ZOLVIC_IMPL_NEON, &bands), ZOLVIC_OK);
    EXPECT_EQ(seam.submissions(), 0) << width << " x " << height;
  }
}

TEST_F(MatBandsTest, ARefusedTransposeBandStaysUntransposedAndTheOthersAreDone) {
  const cv::Mat src = RandomMat({21, 100}, CV_8U);
  cv::Mat dst(src.cols, src.rows, CV_8U, cv::Scalar(7)), expected = src.t();
  // Source rows 40 to 79 land in destination columns 40 to 79, so the refused band leaves a block
  // of columns at the fill value.
  expected.colRange(40, 80).setTo(7);
  Reports reports;
  EXPECT_EQ(TransposeBands(src, dst, 3, {2}).size(), 3u);
  EXPECT_TRUE(MatsNear(dst, expected));
  // The failure passes one more level than in the conversion: the kernel reports the refused
  // submission, then the back end reports the kernel.
  ExpectReported(reports,
                 {{kAnyCode, "ZolvicWorkerPoolAddTask", "task list full"},
                  {ZOLVIC_ERR_UNKNOWN, "TransposeU8Neon", "ZolvicWorkerPoolAddTask failed"},
                  {ZOLVIC_ERR_UNKNOWN, "TransposeNeon", "TransposeU8Neon"}});
}

}  // namespace
}  // namespace zolvic
