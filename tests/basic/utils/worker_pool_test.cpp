/*
 * Exercises the worker pool from single tasks up to the pair of big and little pools. Tasks are
 * queued by hand through TaskOf, with one token counting those still open, or handed over in bulk
 * through RunTasks and RunBands, which return one status for the whole batch. Tests that need a
 * certain ring size or a shutdown make their own pool, and the others use the engine's. The last
 * test makes and ends the pool set itself, so it runs without the engine fixture.
 */
#include <atomic>
#include <future>
#include <set>
#include <thread>

#include "basic/utils/bands.h"
#include "basic/utils/log.h"
#include "basic/utils/memory.h"
#include "basic/utils/status.h"
#include "support/engine.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using WorkerPoolTest = EngineTest;

// Wraps a closure as a task. The task holds only the addresses of `work` and `token`, so both must
// live until it has run; taking them by non-const reference keeps temporaries out.
ZolvicTask TaskOf(std::function<void()>& work, ZolvicTaskToken& token) {
  const auto run = [](ZolvicTask* task) {
    (*static_cast<std::function<void()>*>(task->arg))();
    // The token goes down only after the work has returned, so a waiter that wakes finds the work
    // done.
    return ZolvicTaskTokenAtomicDec(task->token);
  };
  return {run, &work, &token};
}

TEST_F(WorkerPoolTest, AFullRingRefusesAndShutdownDrainsAndWakesEveryWaiter) {
  EXPECT_FALSE(ZolvicInitWorkerPool(32, 1, 0, 0));
  EXPECT_FALSE(ZolvicInitWorkerPool(1, 1024, 0, 0));
  WorkerPoolPtr pool(ZolvicInitWorkerPool(1, 2, 0, 0));
  ZolvicTaskToken token;
  std::promise<void> started, released;
  int runs = 0;
  // Holds the pool's only worker until the test lets go. It may be queued just once, as a promise
  // can be set only once.
  std::function<void()> block = [&] { started.set_value(), released.get_future().wait(); };
  std::function<void()> count = [&] { ++runs; };
  const ZolvicTask blocking = TaskOf(block, token), counting = TaskOf(count, token);

  ASSERT_EQ(ZolvicWorkerPoolAddTask(pool.get(), &blocking), ZOLVIC_OK);
  // Once the blocking task runs it has left the ring, so both slots are free: two tasks fit and
  // the third gets -1.
  started.get_future().wait();
  for (const int status : {0, 0, -1})
    EXPECT_EQ(ZolvicWorkerPoolAddTask(pool.get(), &counting), status);
  EXPECT_EQ(RunTasks(
                2, [](int) { return 0; }, pool.get()),
            ZOLVIC_ERR_UNKNOWN);

  std::thread first(ZolvicTaskTokenSyncWait, &token), second(ZolvicTaskTokenSyncWait, &token);
  // The worker has to be let go before the reset, which drains the ring and would otherwise wait
  // for it.
  released.set_value();
  pool.reset();
  first.join();
  second.join();
  // The two queued tasks ran during shutdown and the refused one did not. A plain int will do,
  // because one worker counts and the joins come before the read.
  EXPECT_EQ(runs, 2);
}

TEST_F(WorkerPoolTest, BandsCoverTheRowsOnceAndNoneIsEmpty) {
  using Bands = std::set<std::pair<int, int>>;
  const auto cut = [](int rows, int count, int granule, ZolvicWorkerPool* pool) {
    std::mutex mutex;
    Bands bands;
    const auto note = [&](int begin, int end) {
      const std::lock_guard lock(mutex);
      // A band seen twice is not inserted again and turns into a failure, which the set alone
      // would hide.
      return bands.emplace(begin, end).second ? ZOLVIC_OK : ZOLVIC_ERR_BAD_OP;
    };
    const BandRule rule = {nullptr,
                           {BandSplit::kEqual, granule, 2, false},
                           {"ZolvicWorkerPoolAddTask failed", ZOLVIC_ERR_UNKNOWN, true},
                           {BandCombine::kFirstFailure}};
    EXPECT_EQ(RunBands(rule, rows, count, note, OwnPool(pool)), ZOLVIC_OK);
    return bands;
  };
  // Nine rows in four bands round up to 3 rows each, which three bands already use up, so the
  // fourth is dropped.
  EXPECT_EQ(cut(9, 4, 1, BigPool()), (Bands{{0, 3}, {3, 6}, {6, 9}}));
  // 100 / 3 rounds up to 34 and then to 40, the next multiple of 8; the last band takes the 20
  // rows left.
  EXPECT_EQ(cut(100, 3, 8, nullptr), (Bands{{0, 40}, {40, 80}, {80, 100}}));
  EXPECT_EQ(cut(5, 0, 1, BigPool()), (Bands{{0, 5}}));
}

TEST_F(WorkerPoolTest, FailuresComeBackAndNestedWorkDoesNotWaitForItself) {
  EXPECT_EQ(RunTasks(8, [](int i) { return i == 5 ? ZOLVIC_ERR_IO : ZOLVIC_OK; }), ZOLVIC_ERR_IO);
  // An exception in a task comes back to the caller as a status.
  EXPECT_EQ(RunTasks(2, [](int) -> int { throw std::bad_alloc(); }), ZOLVIC_ERR_NO_MEM);
  std::atomic<int> runs = 0;
  const auto inner = [&](int) { return ++runs, ZOLVIC_OK; };
  // Outer tasks may occupy all the workers while each waits for 8 inner ones, so this would hang
  // if inner work needed a free worker. 8 x 8 gives the 64 runs.
  EXPECT_EQ(RunTasks(8, [&](int) { return RunTasks(8, inner); }), ZOLVIC_OK);
  EXPECT_EQ(runs, 64);
}

// Traces may be switched on and off while the workers run, and reach every worker from then on.
TEST_F(WorkerPoolTest, TracesSwitchWhileTheWorkersRun) {
  const stand_in::LogCapture log;
  ZolvicSetLogLevel(ZOLVIC_LOG_DEBUG);
  WorkerPoolPtr pool(ZolvicInitWorkerPool(2, 1023, 0, 0));
  ZolvicTaskToken token;
  std::function<void()> nothing = [] {};
  const ZolvicTask task = TaskOf(nothing, token);
  std::thread switcher([&] {
    for (uint32_t round = 0; round < 400; ++round) ZolvicWorkerPoolSetDebug(pool.get(), round & 1);
  });
  for (int round = 0; round < 400; ++round) {
    // The ring of 1023 holds all 400 tasks even if no worker has taken one yet, so none may be
    // refused.
    ASSERT_EQ(ZolvicWorkerPoolAddTask(pool.get(), &task), ZOLVIC_OK);
  }
  // The switcher uses the pool's raw pointer, so it must end before the reset.
  switcher.join();
  EXPECT_EQ(ZolvicTaskTokenSyncWait(&token), ZOLVIC_OK);
  EXPECT_EQ(ZolvicWorkerPoolSetDebug(pool.get(), 1), ZOLVIC_OK);
  pool.reset();
  for (const char* trace :
       {"thread(0) : exit\n", "thread(1) : exit done\n", "thread(1) : unit done\n"}) {
    EXPECT_THAT(log.Text(), testing::HasSubstr(trace));
  }
  ZolvicSetLogLevel(ZOLVIC_LOG_ERROR);
}

// A big pool that cannot be made ends the set's start before a little pool is made, and leaves no
// set; the little pool has four threads however many are asked for.
TEST(WorkerPoolSetTest, AFailedBigPoolEndsTheStartAndTheLittleOneHasFourThreads) {
  const stand_in::LogCapture log;
  ZolvicSetLogLevel(ZOLVIC_LOG_DEBUG);
  {
    const Reports reports;
    EXPECT_EQ(UtilsInitWorkerPool(32, 1), ZOLVIC_ERR_UNKNOWN);
    ExpectReported(reports, {{-5, "ZolvicInitWorkerPool", "bad param"},
                             {-1, "UtilsInitWorkerPool", "ZolvicInitWorkerPool fail"}});
  }
  EXPECT_EQ(UtilsGetWorkerPool(), nullptr);
  EXPECT_THAT(log.Text(), testing::Not(testing::HasSubstr("set affinity : little cpu")));

  // No big threads is a valid request, unlike 32: the set then has only its little pool.
  ASSERT_EQ(UtilsInitWorkerPool(0, 9), ZOLVIC_OK);
  const ZolvicWorkerPoolSet* set = UtilsGetWorkerPool();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->big, nullptr);
  EXPECT_NE(set->little, nullptr);
  EXPECT_EQ(set->little_threads, 4);
  EXPECT_EQ(set->little_size, 64);
  EXPECT_EQ(UtilsUnitWorkerPool(), ZOLVIC_OK);
  EXPECT_EQ(UtilsGetWorkerPool(), nullptr);
  ZolvicSetLogLevel(ZOLVIC_LOG_ERROR);
  UtilsMemUnit();
}

}  // namespace
}  // namespace zolvic
