// How each operation cuts its work for the pool, what a refused task does and what it reports.
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "algos/bokeh/arm/dt_filter.h"
#include "algos/bokeh/arm/splat.h"
#include "algos/bokeh/arm/wls_filter.h"
#include "algos/bokeh/bokeh_test.h"
#include "algos/bokeh/core/fill_judgement.h"
#include "algos/bokeh/none/matting_tasks.h"
#include "algos/bokeh/none/scatter_blur.h"
#include "support/pool_seam.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

using PoolRulesTest = EngineTest;
using Cuts = std::vector<std::pair<int, int>>;
using Callback = int (*)(ZolvicTask*);

// The range of every task submitted, by its callback, in the order of submission.
class Watch {
 public:
  explicit Watch(std::set<int> refused = {})
      : seam_(std::move(refused), [this](const ZolvicTask& task) { Note(task); }) {}

  int submissions() const { return seam_.submissions(); }

  Cuts Of(Callback callback) const {
    const std::lock_guard lock(mutex_);
    const auto seen = cuts_.find(callback);
    return seen == cuts_.end() ? Cuts{} : seen->second;
  }

 private:
  template <typename Record>
  static std::pair<int, int> Range(const void* arg) {
    const auto& record = *static_cast<const Record*>(arg);
    return {record.first, record.end};
  }

  void Note(const ZolvicTask& task) {
    using namespace matting;
    std::pair<int, int> range = {-1, -1};
    const Callback callback = task.callback;
    if (callback == SampleTaskCallBack || callback == GathringTaskCallBack ||
        callback == RefineSampleTaskCallBack || callback == LocalSmoothTaskCallBack) {
      range = Range<SharedMattingTask>(task.arg);
    } else if (callback == WlsSpatialFilterCallBack) {
      const auto& block = *static_cast<const WlsSpatialFilterTask*>(task.arg);
      range = {block.begin, block.end};
    } else if (callback == DTFilterTaskCallBack) {
      range = Range<DTFilterTask>(task.arg);
    } else if (callback == ThreadInitSplatCallBack) {
      range = Range<ThreadInitSplatTask>(task.arg);
    } else if (callback == FillJudgementCallBack) {
      range = Range<FillJudgementTask>(task.arg);
    }
    const std::lock_guard lock(mutex_);
    cuts_[callback].push_back(range);
  }

  mutable std::mutex mutex_;
  std::map<Callback, Cuts> cuts_;
  PoolSeam seam_;
};

// With the second of three tasks refused, `call` fails, all three were queued, and the reports
// are `expected`.
void ExpectSecondTaskRefused(const std::function<int()>& call, Callback callback,
                             const ExpectedReports& expected) {
  const Reports reports;
  const Watch watch({2});
  EXPECT_NE(call(), ZOLVIC_OK);
  EXPECT_EQ(watch.Of(callback).size(), 3u);
  ExpectReportedOnPool(reports, expected);
}

// A 4 x 4 image whose first `unknown` pixels are unknown and the rest split between the sides.
struct SmallMatting {
  explicit SmallMatting(int unknown) {
    for (int i = 0; i < 16; ++i) trimap(i / 4, i % 4) = i < unknown ? 128 : (i % 2 ? 255 : 0);
  }

  int Run(uint32_t threads) {
    TestMat colors(image), labels(trimap), matte(trimap.size(), CV_8U),
        confidence(trimap.size(), CV_8U);
    // No expansion: every unknown pixel stays in the list.
    const ZolvicSharedMattingParam param = {4, 4, 0, 4, 1, ZOLVIC_IMPL_NEON};
    return ZolvicSharedMatting(StartBokehFor(ZOLVIC_IMPL_NEON, threads).get(), colors.get(),
                               labels.get(), &param, matte.get(), confidence.get());
  }

  cv::Mat image = RandomMat({4, 4}, CV_8UC3);
  cv::Mat1b trimap = cv::Mat1b(4, 4);
};

// Twice the thread count of tasks; the first takes the rest, and empty tasks are queued as well.
TEST_F(PoolRulesTest, MattingStepsGiveTheirFirstTaskTheRest) {
  const struct {
    uint32_t threads;
    int unknown;
    Cuts cuts;
  } cases[] = {
      {1, 5, {{0, 3}, {3, 5}}},
      {4, 3, {{0, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}}},
  };
  for (const auto& c : cases) {
    Watch watch;
    ASSERT_EQ(SmallMatting(c.unknown).Run(c.threads), ZOLVIC_OK);
    for (const Callback step :
         {matting::SampleTaskCallBack, matting::GathringTaskCallBack,
          matting::RefineSampleTaskCallBack, matting::LocalSmoothTaskCallBack}) {
      EXPECT_EQ(watch.Of(step), c.cuts) << c.threads << " threads";
    }
  }
}

// Only the sampling's tasks count: a refused one stops the matting, any later one does not. No
// task is queued after a refused one.
TEST_F(PoolRulesTest, MattingFailsOnlyForARefusedSampling) {
  SmallMatting scene(5);
  {
    const Reports reports;
    const Watch watch({2});
    EXPECT_EQ(scene.Run(4), ZOLVIC_ERR_UNKNOWN);
    EXPECT_EQ(watch.Of(matting::SampleTaskCallBack).size(), 2u);
    EXPECT_TRUE(watch.Of(matting::GathringTaskCallBack).empty());
    ExpectReportedOnPool(
        reports,
        {{ZOLVIC_ERR_NULL_PTR, "ZolvicWorkerPoolAddTask", "task list full"},
         {ZOLVIC_ERR_NULL_PTR, "Sample", "ZolvicWorkerPoolAddTask"},
         {ZOLVIC_ERR_NULL_PTR, "Gathring", "Sample fail"},
         {ZOLVIC_ERR_NULL_PTR, "SharedMattingNeon", "Gathring fail"},
         {ZOLVIC_ERR_UNKNOWN, "BokehTargetArmSharedMatting", "SharedMattingarm(neon) fail"}});
  }
  for (const int refused : {3, 5, 8}) {
    const Watch watch({refused});
    EXPECT_EQ(scene.Run(1), ZOLVIC_OK) << refused;
    EXPECT_EQ(watch.Of(matting::LocalSmoothTaskCallBack).size(), 2u);
  }
}

// n blocks of 16 floor(floor(columns / 16) / n) columns, the last with the rest; the first pass
// solves the H columns of the transposed image, the second the W of the image.
TEST_F(PoolRulesTest, WlsBlocksAreWholeGroupsAndTheLastTakesTheRest) {
  const cv::Size size = {100, 40};
  TestMat input(RandomMat(size, CV_8U), 0), guide(RandomMat(size, CV_8U, 1), 0),
      output(size, CV_8U, 0);
  const auto filter = [&](uint32_t threads) {
    return ZolvicBokehWlsSpatialFilter(StartBokehFor(ZOLVIC_IMPL_NEON, threads).get(), input.get(),
                                       guide.get(), output.get(), 3, 10);
  };
  // Before each pass the filter turns images by the NEON transpose in as many bands: the input and
  // the guide before the first, the first's result before the second.
  int turn_bands = 0;
  {
    const Watch watch;
    ASSERT_EQ(filter(3), ZOLVIC_OK);
    EXPECT_EQ(watch.Of(WlsSpatialFilterCallBack),
              (Cuts{{0, 0}, {0, 0}, {0, 40}, {0, 32}, {32, 64}, {64, 100}}));
    turn_bands = (watch.submissions() - 6) / 3;
    EXPECT_EQ(watch.submissions(), 6 + 3 * turn_bands);
    EXPECT_GT(turn_bands, 1);
  }
  // A refused block fails the first pass, and the second does not run.
  const Reports reports;
  const Watch watch({2 * turn_bands + 2});
  EXPECT_EQ(filter(3), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(watch.Of(WlsSpatialFilterCallBack).size(), 3u);
  ExpectReportedOnPool(
      reports,
      {{ZOLVIC_ERR_NULL_PTR, "ZolvicWorkerPoolAddTask", "task list full"},
       {ZOLVIC_ERR_UNKNOWN, "WlsSpatialFilterNeon", "ZolvicWorkerPoolAddTask failed..."},
       {ZOLVIC_ERR_UNKNOWN, "BokehTargetArmWlsSpatialFilter", "WlsSpatialFilterNeon fail"}});
}

// rows / n + 1 rows a stripe, the last shorter, for the rows and then the columns, after as many
// stripes of the steps; a refused stripe fails the call before dst is written.
TEST_F(PoolRulesTest, DomainTransformStripesAreOfRowsOverNPlusOne) {
  TestMat src(RandomMat({5, 8}, CV_8U)), dst({5, 8}, CV_8U);
  const auto filter = [&](TestMat& out) {
    return ZolvicDTFilter(StartBokehFor(ZOLVIC_IMPL_NEON, 4).get(), src.get(), out.get(), 1, 30,
                          10);
  };
  {
    const Watch watch;
    ASSERT_EQ(filter(dst), ZOLVIC_OK);
    EXPECT_EQ(watch.Of(DTFilterTaskCallBack),
              (Cuts{{0, 3}, {3, 6}, {6, 8}, {0, 2}, {2, 4}, {4, 5}}));
    EXPECT_EQ(watch.submissions(), 3 + 6);
  }
  TestMat fresh({5, 8}, CV_8U);
  const Reports reports;
  const Watch watch({3 + 2});
  EXPECT_EQ(filter(fresh), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(watch.Of(DTFilterTaskCallBack).size(), 3u);
  EXPECT_TRUE(fresh.untouched());
  ExpectReportedOnPool(reports,
                       {{ZOLVIC_ERR_NULL_PTR, "ZolvicWorkerPoolAddTask", "task list full"},
                        {ZOLVIC_ERR_UNKNOWN, "DtFilterIntWPNeon", "ZolvicWorkerPoolAddTask failed"},
                        {ZOLVIC_ERR_UNKNOWN, "DtFilterIntWPNeon", "task: error\n"},
                        {ZOLVIC_ERR_UNKNOWN, "BokehTargetArmDTFilter", "DTFilterNeon fail"}});
}

// Stripes of whole lattice rows, the last with the rest; a refused one makes the call fail.
TEST_F(PoolRulesTest, SplatStripesAreWholeCellRowsAndTheLastTakesTheRest) {
  const cv::Size size = {11, 37};
  const TestMat guides[] = {TestMat(RandomMat(size, CV_8U, 1)), TestMat(RandomMat(size, CV_8U, 2)),
                            TestMat(RandomMat(size, CV_8U, 3))};
  ZolvicImg images[] = {guides[0].img(), guides[1].img(), guides[2].img()};
  ZolvicSplatParam param = {{images, images + 1, images + 2}, 2, {5, 4, 4}, {}, {5, 6, 1, 2, 3}};
  cv::Mat2i pairs(size.area(), 1);
  const auto splat = [&](uint32_t threads) {
    return ZolvicBokehThreadInitSplat(StartBokehFor(ZOLVIC_IMPL_NEON, threads).get(), 1, 0, &param,
                                      pairs.ptr<uint32_t>());
  };
  {
    const Watch watch;
    ASSERT_EQ(splat(3), ZOLVIC_OK);
    EXPECT_EQ(watch.Of(ThreadInitSplatCallBack), (Cuts{{0, 12}, {12, 24}, {24, 37}}));
  }
  ExpectSecondTaskRefused(
      [&] { return splat(3); }, ThreadInitSplatCallBack,
      {{ZOLVIC_ERR_NULL_PTR, "ZolvicWorkerPoolAddTask", "task list full"},
       {ZOLVIC_ERR_UNKNOWN, "ThreadInitSplatNeon", "ZolvicWorkerPoolAddTask failed"},
       {ZOLVIC_ERR_UNKNOWN, "BokehTargetArmThreadInitSplat", "ThreadInitSplatNeon fail"}});
}

// count / n + 1 points a range, the last shorter.
TEST_F(PoolRulesTest, FillJudgementRangesAreOfCountOverNPlusOne) {
  std::vector<cv::Point> points, kept(10);
  for (int i = 0; i < 10; ++i) points.emplace_back(i, 0);
  int count = 0;
  const Watch watch;
  ASSERT_EQ(ZolvicFillJudgement(StartBokehFor(ZOLVIC_IMPL_NEON, 3).get(), &points[0].x, &kept[0].x,
                                5, 12, 0, 0, 11, 10, &count, nullptr),
            ZOLVIC_OK);
  EXPECT_EQ(watch.Of(FillJudgementCallBack), (Cuts{{0, 4}, {4, 8}, {8, 10}}));
  ExpectSecondTaskRefused(
      [&] {
        return ZolvicFillJudgement(StartBokehFor(ZOLVIC_IMPL_NEON, 3).get(), &points[0].x,
                                   &kept[0].x, 5, 12, 0, 0, 11, 10, &count, nullptr);
      },
      FillJudgementCallBack,
      {{ZOLVIC_ERR_NULL_PTR, "ZolvicWorkerPoolAddTask", "task list full"},
       {ZOLVIC_ERR_UNKNOWN, "ZolvicFillJudgementLoop", "ZolvicWorkerPoolAddTask failed"},
       {ZOLVIC_ERR_UNKNOWN, "ZolvicFillJudgementLoop", "task: error\n"},
       {ZOLVIC_ERR_UNKNOWN, "BokehTargetArmFillJudgement", ""}});
}

// Bands of 2 ceil((h / 2) / n) rows, the last to the end: a refused band leaves its rows unwritten.
TEST_F(PoolRulesTest, DiscBandsArePairsOfRowsAndTheLastTakesTheRest) {
  const cv::Size size = {6, 7};
  TestMat src(cv::Mat(size, CV_8U, cv::Scalar(200))), mask(cv::Mat(size, CV_8U, cv::Scalar(255))),
      radius(cv::Mat(size, CV_8U, cv::Scalar(1)));
  const ZolvicDiskBlurParam param = {1};
  for (const auto& [refused, unwritten] : {std::pair{2, cv::Range(2, 4)}, {3, cv::Range(4, 7)}}) {
    const Reports reports;
    const PoolSeam seam({refused});
    TestMat dst(cv::Mat(size, CV_8U, cv::Scalar(7)));
    EXPECT_NE(ZolvicBokehDiskBlur(StartBokehFor(ZOLVIC_IMPL_NEON, 3).get(), src.get(), mask.get(),
                                  radius.get(), dst.get(), &param),
              ZOLVIC_OK);
    for (int y = 0; y < size.height; ++y) {
      const bool kept = y >= unwritten.start && y < unwritten.end;
      EXPECT_EQ(cv::countNonZero(dst.cv().row(y) == (kept ? 7 : 200)), size.width) << y;
    }
    ExpectReportedOnPool(
        reports,
        {{ZOLVIC_ERR_NULL_PTR, "ZolvicWorkerPoolAddTask", "task list full"},
         {ZOLVIC_ERR_UNKNOWN, "BlurWithCirIntegralNeonPthread", "ZolvicWorkerPoolAddTask fail"},
         {ZOLVIC_ERR_UNKNOWN, "BlurWithCirIntegralNeonPthread", "task: error\n"},
         {ZOLVIC_ERR_UNKNOWN, "BokehTargetArmDiskBlur", "DiskBlurarm(none) fail"}});
  }
}

// A stripe a thread in each phase, waited for on the handle's own token; a refused stripe fails
// the call.
TEST_F(PoolRulesTest, ScatterStripesWaitOnTheHandlesToken) {
  const cv::Size size = {9, 10};
  TestMat src(RandomMat(size, CV_8U)), weight(cv::Mat(size, CV_16U, cv::Scalar(3))),
      radius(RandomMat(size, CV_8U, 0, 3)), kernels(cv::Mat(size, CV_8U, cv::Scalar(1))),
      dst(size, CV_8U);
  const ZolvicScatterBlurParam param = {2, 1, 1, 99, 1, 0, 1, 1};
  const BokehPtr bokeh = StartBokehFor(ZOLVIC_IMPL_NEON, 3);
  ZolvicScatterTable table;
  ASSERT_EQ(ZolvicBokehGenScatterTable(bokeh.get(), &table), ZOLVIC_OK);
  const auto scatter = [&] {
    return ZolvicBokehScatterBlur(bokeh.get(), &table, src.get(), weight.get(), radius.get(),
                                  kernels.get(), &param, dst.get());
  };
  std::mutex mutex;
  std::vector<std::pair<Callback, ZolvicTaskToken*>> tasks;
  {
    const PoolSeam seam({}, [&](const ZolvicTask& task) {
      const std::lock_guard lock(mutex);
      tasks.emplace_back(task.callback, task.token);
    });
    ASSERT_EQ(scatter(), ZOLVIC_OK);
  }
  const std::pair<Callback, ZolvicTaskToken*> up = {ScatterBlurUpCallback, bokeh->token},
                                              little = {ScatterBlurLittleRadiusCallback,
                                                        bokeh->token};
  EXPECT_EQ(tasks, (std::vector{up, up, up, little, little, little}));

  const Reports reports;
  const PoolSeam seam({2});
  EXPECT_NE(scatter(), ZOLVIC_OK);
  ExpectReportedOnPool(
      reports, {{ZOLVIC_ERR_NULL_PTR, "ZolvicWorkerPoolAddTask", "task list full"},
                {ZOLVIC_ERR_UNKNOWN, "ScatterBlurWPNeon", "ZolvicWorkerPoolAddTask failed"},
                {ZOLVIC_ERR_UNKNOWN, "BokehTargetArmScatterBlur", "ScatterBlurWPNeon fail"}});
}

}  // namespace
}  // namespace zolvic
