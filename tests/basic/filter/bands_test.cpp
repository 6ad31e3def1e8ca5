// The row bands of the NEON Gaussian, as their tasks see them.
#include "basic/utils/bands.h"
#include "basic/filter/back_ends.h"
#include "support/engine.h"
#include "support/pool_seam.h"
#include "support/report_cases.h"
#include "support/test_mat.h"

namespace zolvic {
namespace {

using GaussianBandsTest = EngineTest;
using Rows = std::vector<std::pair<int, int>>;

struct Blurred {
  int status;
  cv::Mat dst;
  Rows rows;  // Of the destination, with the source crop 2r rows taller.
};

Blurred Blur(const cv::Mat& src, const int* threads, std::set<int> refused = {},
             float sigma_y = 1.5F) {
  Blurred result{ZOLVIC_OK, cv::Mat(src.size(), CV_8U, cv::Scalar(7)), {}};
  ZolvicMat in = AsMat(src), out = AsMat(result.dst);
  const PoolSeam seam(std::move(refused), [&](const ZolvicTask& task) {
    EXPECT_EQ(task.callback, GaussianBlurTaskCallBack);
    const auto& band = *static_cast<const ZolvicGaussianBandTask*>(task.arg);
    // The crops exist when the band is submitted.
    ASSERT_TRUE(band.src && band.dst);
    const auto top = static_cast<int>((band.dst->data - out.data) / out.pitch);
    EXPECT_EQ(band.src->height(), band.dst->height() + 4);
    result.rows.emplace_back(top, top + band.dst->height());
  });
  int count = threads ? *threads : 0;
  result.status = ZolvicGaussianBlurNeon(&in, &out, 5, 1.5F, sigma_y, ZOLVIC_BORDER_REPLICATE,
                                         ZolvicBorderValue{}, threads ? &count : nullptr);
  return result;
}

TEST_F(GaussianBandsTest, BandsAreOfIHOverNRowsAndAllRunOnThePool) {
  const cv::Mat src = RandomMat({23, 10}, CV_8U);
  const Blurred whole = Blur(src, nullptr);
  ASSERT_EQ(whole.status, ZOLVIC_OK);
  EXPECT_TRUE(whole.rows.empty());
  for (const auto& [threads, rows] :
       std::vector<std::pair<int, Rows>>{{3, {{0, 3}, {3, 6}, {6, 10}}}, {1, {{0, 10}}}, {0, {}}}) {
    const Blurred banded = Blur(src, &threads);
    EXPECT_EQ(banded.status, ZOLVIC_OK);
    EXPECT_EQ(banded.rows, rows) << threads << " threads";
    EXPECT_TRUE(MatsNear(banded.dst, whole.dst));
  }
}

TEST_F(GaussianBandsTest, ARefusedBandIsNotWrittenAndTheOthersAre) {
  const cv::Mat src = RandomMat({23, 10}, CV_8U);
  cv::Mat expected = Blur(src, nullptr).dst;
  expected.rowRange(3, 6).setTo(7);
  Reports reports;
  const int threads = 3;
  const Blurred banded = Blur(src, &threads, {2});
  EXPECT_NE(banded.status, ZOLVIC_OK);
  EXPECT_EQ(banded.rows.size(), 3u);
  EXPECT_TRUE(MatsNear(banded.dst, expected));
  ExpectReported(reports, {{-4, "ZolvicWorkerPoolAddTask", "task list full"},
                           {-1, "ZolvicGaussianBlurNeon", "ZolvicWorkerPoolAddTask failed"}});
}

// The bands' statuses are ORed into the result as they are: the kernels have reported.
TEST_F(GaussianBandsTest, FailedBandsGiveTheOrOfTheirStatuses) {
  const cv::Mat src = RandomMat({23, 10}, CV_8U);
  Reports reports;
  const int threads = 3;
  const Blurred banded = Blur(src, &threads, {}, 2.5F);
  EXPECT_EQ(banded.status, ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(banded.rows.size(), 3u);
  EXPECT_EQ(cv::countNonZero(banded.dst != 7), 0);
  const std::tuple<int, const char*, const char*> refusal = {-5, "Gaussian5x5NeonU8C1",
                                                             "not support sigma"};
  ExpectReported(reports, {refusal, refusal, refusal});
}

// A worker of the pool that asks for bands would wait for itself: it blurs the whole image alone.
TEST_F(GaussianBandsTest, ACallOnAPoolWorkerRunsThereAlone) {
  const cv::Mat src = RandomMat({23, 10}, CV_8U);
  const int threads = 3;
  const Blurred whole = Blur(src, nullptr);
  Blurred on_worker;
  ASSERT_EQ(RunOnWorker([&] {
              on_worker = Blur(src, &threads);
              return on_worker.status;
            }),
            ZOLVIC_OK);
  EXPECT_TRUE(on_worker.rows.empty());
  EXPECT_TRUE(MatsNear(on_worker.dst, whole.dst));

  // There a failing kernel is reported under the table row's name, and the call returns -1.
  Reports reports;
  ASSERT_EQ(RunOnWorker([&] {
              on_worker = Blur(src, &threads, {}, 2.5F);
              return ZOLVIC_OK;
            }),
            ZOLVIC_OK);
  EXPECT_EQ(on_worker.status, ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(cv::countNonZero(on_worker.dst != 7), 0);
  ExpectReported(reports, {{-5, "Gaussian5x5NeonU8C1", "not support sigma"},
                           {-1, "ZolvicGaussianBlurNeon", "Gaussian5x5 neon impl"}});
}

}  // namespace
}  // namespace zolvic
