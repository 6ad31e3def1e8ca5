#include "basic/utils/bands.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "basic/utils/memory.h"
#include "support/allocation_seam.h"
#include "support/engine.h"
#include "support/pool_seam.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

using BandsTest = EngineTest;

// The name that the rules give their reports: the test's own, as the report census knows it.
constexpr char kSplitter[] = "TestBody";
using Cuts = std::vector<std::pair<int, int>>;

constexpr BandRule Rule(BandSplit split, int granule = 1, bool submit_empty = false) {
  return {kSplitter,
          {split, granule, /*min_count=*/1, submit_empty},
          {"ZolvicWorkerPoolAddTask failed", ZOLVIC_ERR_UNKNOWN, /*band_fails=*/false},
          {BandCombine::kOr}};
}

Cuts Cut(const BandRule& rule, int rows, int count) {
  Cuts cuts;
  for (int i = 0; i < count; ++i) {
    const BandRows band = CutBand(rule, rows, count, i);
    cuts.emplace_back(band.start, band.end);
  }
  return cuts;
}

// Each split with the examples of the operators that use it.
TEST(BandCutTest, EachSplitCutsAsItsOperatorsSay) {
  const struct {
    BandRule rule;
    int rows, count;
    Cuts cuts;
  } cases[] = {
      // Conversion: ceil(h / n) rows.
      {Rule(BandSplit::kEqual), 10, 4, {{0, 3}, {3, 6}, {6, 9}, {9, 10}}},
      // Transpose: whole groups of 8 (U8) or 4 (S16) rows, empty bands past the end.
      {Rule(BandSplit::kEqual, 8), 100, 3, {{0, 40}, {40, 80}, {80, 100}}},
      {Rule(BandSplit::kEqual, 4), 100, 3, {{0, 36}, {36, 72}, {72, 100}}},
      {Rule(BandSplit::kEqual, 8), 10, 4, {{0, 8}, {8, 10}, {10, 10}, {10, 10}}},
      // Separate-plane colour: 2 ceil(h / n) rows of h chroma rows.
      {Rule(BandSplit::kEqual, 2), 10, 2, {{0, 6}, {6, 10}}},
      {Rule(BandSplit::kEqual, 2), 6, 4, {{0, 2}, {2, 4}, {4, 6}, {6, 6}}},
      // Gaussian and block matching: i h / n.
      {Rule(BandSplit::kProportional), 10, 3, {{0, 3}, {3, 6}, {6, 10}}},
      {Rule(BandSplit::kProportional), 6, 4, {{0, 1}, {1, 3}, {3, 4}, {4, 6}}},
      // Tracker: the first band takes the rest.
      {Rule(BandSplit::kFirstTakesRest), 10, 4, {{0, 4}, {4, 6}, {6, 8}, {8, 10}}},
      {Rule(BandSplit::kFirstTakesRest), 2, 3, {{0, 2}, {2, 2}, {2, 2}}},
      // Least-squares columns and splat rows: whole groups each, the last band the rest.
      {Rule(BandSplit::kLastTakesRest, 16), 100, 3, {{0, 32}, {32, 64}, {64, 100}}},
      {Rule(BandSplit::kLastTakesRest, 16), 40, 4, {{0, 0}, {0, 0}, {0, 0}, {0, 40}}},
      {Rule(BandSplit::kLastTakesRest, 4), 22, 2, {{0, 8}, {8, 22}}},
      // Domain-transform rows and fill points: h / n + 1 each.
      {Rule(BandSplit::kQuotientPlusOne), 8, 4, {{0, 3}, {3, 6}, {6, 8}, {8, 8}}},
      {Rule(BandSplit::kQuotientPlusOne), 10, 3, {{0, 4}, {4, 8}, {8, 10}}},
      // Disc blur: pairs of rows, the last band to the end.
      {Rule(BandSplit::kPairsLastTakesRest), 7, 3, {{0, 2}, {2, 4}, {4, 7}}},
      {Rule(BandSplit::kPairsLastTakesRest), 10, 3, {{0, 4}, {4, 8}, {8, 10}}},
      {Rule(BandSplit::kPairsLastTakesRest), 1, 2, {{0, 0}, {0, 1}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cut(c.rule, c.rows, c.count), c.cuts) << c.rows << " rows in " << c.count;
  }
}

// What the bands of one call saw, and on which threads.
struct Seen {
  int Note(int start, int end) {
    const std::lock_guard lock(mutex);
    cuts.emplace(start, end);
    threads.insert(std::this_thread::get_id());
    return start == failing ? ZOLVIC_ERR_IO : ZOLVIC_OK;
  }

  std::mutex mutex;
  std::set<std::pair<int, int>> cuts;
  std::set<std::thread::id> threads;
  int failing = -1;
};

TEST_F(BandsTest, EveryBandRunsOnThePoolAndALoneOneToo) {
  for (const int count : {1, 3, 40}) {
    Seen seen;
    const auto band = [&](int start, int end) { return seen.Note(start, end); };
    ASSERT_EQ(RunBands(Rule(BandSplit::kProportional), 40, count, band), ZOLVIC_OK);
    EXPECT_EQ(seen.cuts.size(), static_cast<size_t>(count));
    EXPECT_FALSE(seen.threads.count(std::this_thread::get_id())) << count << " bands";
  }
}

TEST_F(BandsTest, WithoutAPoolOrBandsTheCallerRunsAlone) {
  for (const BandPool pool : {BandPool{false, BigPool()}, ProcessPool()}) {
    Seen seen;
    int alone = 0;
    const auto band = [&](int start, int end) { return seen.Note(start, end); };
    const auto whole = [&] { return ++alone, ZOLVIC_OK; };
    EXPECT_EQ(RunBands(Rule(BandSplit::kEqual), 9, pool.open ? 0 : 3, band, whole, pool),
              ZOLVIC_OK);
    EXPECT_EQ(alone, 1);
    EXPECT_TRUE(seen.cuts.empty());
  }
}

TEST_F(BandsTest, StatusesCombineAsTheRuleSays) {
  Reports reports;
  Seen seen;
  seen.failing = 3;
  const auto band = [&](int start, int end) { return seen.Note(start, end); };
  BandRule rule = Rule(BandSplit::kProportional);
  EXPECT_EQ(RunBands(rule, 10, 3, band), ZOLVIC_ERR_IO);
  ExpectReported(reports, {});

  rule.failed = {BandCombine::kFirstFailure, "task: error\n", ZOLVIC_ERR_NULL_PTR};
  EXPECT_EQ(RunBands(rule, 10, 3, band), ZOLVIC_ERR_IO);
  ExpectReported(reports, {{ZOLVIC_ERR_NULL_PTR, kSplitter, "task: error\n"}});
}

// Every failed band its own report, in band order and with its status; the first is the result.
TEST_F(BandsTest, EachFailedBandCanBeReported) {
  const Reports reports;
  const auto two_fail = [](int start, int) {
    return start == 0 ? ZOLVIC_OK : start == 3 ? ZOLVIC_ERR_IO : ZOLVIC_ERR_BAD_ARG;
  };
  BandRule rule = Rule(BandSplit::kProportional);
  rule.failed = {BandCombine::kFirstFailure, "task: error\n", ZOLVIC_OK, /*continues=*/false,
                 /*each=*/true};
  EXPECT_EQ(RunBands(rule, 10, 3, two_fail), ZOLVIC_ERR_IO);
  ExpectReported(reports, {{ZOLVIC_ERR_IO, kSplitter, "task: error\n"},
                           {ZOLVIC_ERR_BAD_ARG, kSplitter, "task: error\n"}});
}

// The second of four bands is refused: the loop goes on, and the rule says what follows.
TEST_F(BandsTest, ARefusedBandNeverRunsAndTheOthersDo) {
  BandRule ors = Rule(BandSplit::kProportional);
  BandRule first = ors;
  first.refused = {"ZolvicWorkerPoolAddTask fail", ZOLVIC_ERR_NULL_PTR, /*band_fails=*/true};
  first.failed = {BandCombine::kFirstFailure, "task: error\n", ZOLVIC_ERR_NULL_PTR};
  const struct {
    const BandRule& rule;
    int failing;  // The start of a band that fails with ZOLVIC_ERR_IO, or -1.
    int status;
    std::vector<Report> reports;
  } cases[] = {
      {ors,
       -1,
       ZOLVIC_ERR_UNKNOWN,
       {{ZOLVIC_ERR_UNKNOWN, 0, kSplitter, "ZolvicWorkerPoolAddTask failed", 1}}},
      {ors,
       3,
       ZOLVIC_ERR_UNKNOWN | ZOLVIC_ERR_IO,
       {{ZOLVIC_ERR_UNKNOWN, 0, kSplitter, "ZolvicWorkerPoolAddTask failed", 1}}},
      {first,
       6,
       ZOLVIC_ERR_UNKNOWN,
       {{ZOLVIC_ERR_NULL_PTR, 0, kSplitter, "ZolvicWorkerPoolAddTask fail", 1},
        {ZOLVIC_ERR_NULL_PTR, 0, kSplitter, "task: error\n", 1}}},
  };
  for (const auto& c : cases) {
    Seen seen;
    seen.failing = c.failing;
    const auto band = [&](int start, int end) { return seen.Note(start, end); };
    Reports reports;
    {
      const PoolSeam seam({2});
      EXPECT_EQ(RunBands(c.rule, 12, 4, band), c.status);
      EXPECT_EQ(seam.submissions(), 4);
    }
    EXPECT_EQ(seen.cuts, (std::set<std::pair<int, int>>{{0, 3}, {6, 9}, {9, 12}}));
    ExpectedReports expected = {{ZOLVIC_ERR_NULL_PTR, "ZolvicWorkerPoolAddTask", "task list full"}};
    for (const Report& report : c.reports) {
      expected.emplace_back(report.code, report.func.c_str(), report.info.c_str());
    }
    ExpectReported(reports, expected);
  }
}

// A rule may end the submissions at the first refusal: the bands before it still run and count.
TEST_F(BandsTest, ARefusalThatStopsSubmitsNothingMore) {
  BandRule rule = Rule(BandSplit::kProportional);
  rule.refused = {"ZolvicWorkerPoolAddTask", ZOLVIC_ERR_NULL_PTR, /*band_fails=*/true,
                  /*stops=*/true};
  Seen seen;
  const auto band = [&](int start, int end) { return seen.Note(start, end); };
  const Reports reports;
  const PoolSeam seam({2});
  EXPECT_EQ(RunBands(rule, 12, 4, band), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(seam.submissions(), 2);
  EXPECT_EQ(seen.cuts, (std::set<std::pair<int, int>>{{0, 3}}));
  ExpectReported(reports, {{ZOLVIC_ERR_NULL_PTR, "ZolvicWorkerPoolAddTask", "task list full"},
                           {ZOLVIC_ERR_NULL_PTR, kSplitter, "ZolvicWorkerPoolAddTask"}});
}

// A band count for which no records can be had is refused at once, with nothing submitted.
TEST_F(BandsTest, ABandCountThatCannotBeAllocatedIsRefused) {
  BandRule transposing = Rule(BandSplit::kEqual, 8, /*submit_empty=*/true);
  transposing.setup = {"null ptr", "null ptr", ZOLVIC_ERR_NULL_PTR, /*continues=*/true};
  const struct {
    const char* what;
    BandRule rule;
    int reset;
  } cases[] = {
      {"own texts", Rule(BandSplit::kProportional), 1},
      {"plain texts", transposing, 0},
  };
  for (const auto& c : cases) {
    int ran = 0;
    const auto band = [&](int, int) { return ++ran, ZOLVIC_OK; };
    const Reports reports;
    const PoolSeam seam;
    EXPECT_EQ(RunBands(c.rule, 1000, INT_MAX, band), ZOLVIC_ERR_UNKNOWN) << c.what;
    EXPECT_EQ(seam.submissions(), 0) << c.what;
    EXPECT_EQ(ran, 0) << c.what;
    const char* text = c.rule.setup.no_records;
    ExpectReported(reports,
                   {{ZOLVIC_ERR_NO_MEM, "UtilsAllocHeapMemBlock", "no mem"},
                    {ZOLVIC_ERR_NO_MEM, "ZolvicAllocInternal", "no mem"},
                    {ZOLVIC_ERR_NULL_PTR, kSplitter, text}},
                   c.what);
    EXPECT_EQ(reports.All().back().reset, c.reset) << c.what;
  }
}

// Every band is queued before the caller waits once: here the first band only ends when all 40
// have been submitted, which a caller that waited between submissions would never see.
TEST_F(BandsTest, EveryBandIsQueuedBeforeTheCallerWaits) {
  std::mutex mutex;
  std::condition_variable submitted;
  int count = 0;
  const PoolSeam seam({}, [&](const ZolvicTask&) {
    const std::lock_guard lock(mutex);
    ++count;
    submitted.notify_all();
  });
  bool all_queued = true;
  const auto band = [&](int start, int) {
    if (start != 0) return ZOLVIC_OK;
    std::unique_lock lock(mutex);
    all_queued = submitted.wait_for(lock, std::chrono::seconds(5), [&] { return count == 40; });
    return ZOLVIC_OK;
  };
  const uint64_t before = MemoryInUse();
  EXPECT_EQ(RunBands(Rule(BandSplit::kProportional), 40, 40, band), ZOLVIC_OK);
  EXPECT_TRUE(all_queued);
  EXPECT_EQ(MemoryInUse(), before);
}

// A band record of the typed form: its status and its rows.
struct Rows {
  int status;
  int start;
  int end;
};

int RowsCallBack(ZolvicTask* task) {
  return FinishBand(*task, *static_cast<Rows*>(task->arg), ZOLVIC_OK);
}

// With a token of its pool's, a call asks for one block of exactly its records, whatever the count,
// and a refused band that fails leaves its status in its record.
TEST_F(BandsTest, TheBlockHoldsTheRecordsAlone) {
  const TaskTokenPtr token(ZolvicInitTaskToken());
  ASSERT_TRUE(token);
  BandRule rule = Rule(BandSplit::kProportional);
  const auto fill = [](int start, int end) { return Rows{ZOLVIC_OK, start, end}; };
  const auto alone = [] { return ZOLVIC_ERR_IO; };
  for (const int count : {1, 3, 300}) {
    const std::vector<uint64_t> sizes = SizesAskedFor([&] {
      return RunBands<Rows>(rule, 600, count, RowsCallBack, fill, alone,
                            OwnPool(BigPool(), token.get()));
    });
    EXPECT_EQ(sizes, std::vector<uint64_t>{count * sizeof(Rows)}) << count << " bands";
  }
  rule.refused.band_fails = true;
  rule.failed = {BandCombine::kFirstFailure};
  const Reports reports;
  const PoolSeam seam({2});
  EXPECT_EQ(RunBands<Rows>(rule, 12, 4, RowsCallBack, fill, alone, OwnPool(BigPool(), token.get())),
            ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(seam.submissions(), 4);
}

// A pool that brings its owner's token lends it to the bands: the call then takes only the block
// of its records.
TEST_F(BandsTest, APoolWithATokenLendsItToTheBands) {
  const TaskTokenPtr token(ZolvicInitTaskToken());
  ASSERT_TRUE(token);
  std::set<const ZolvicTaskToken*> tokens;
  const PoolSeam seam({}, [&](const ZolvicTask& task) { tokens.insert(task.token); });
  const auto band = [](int, int) { return ZOLVIC_OK; };
  EXPECT_EQ(RunBands(Rule(BandSplit::kProportional), 8, 4, band, OwnPool(BigPool(), token.get())),
            ZOLVIC_OK);
  EXPECT_EQ(tokens, std::set<const ZolvicTaskToken*>{token.get()});
  EXPECT_EQ(token->count, 0);
}

}  // namespace
}  // namespace zolvic
