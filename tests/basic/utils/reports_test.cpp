// What the services report when they refuse, as status, function name and text.
#include <functional>
#include <thread>

#include <ion/ion_stand_in.h>

#include "basic/utils/memory.h"
#include "basic/utils/status.h"
#include "basic/utils/worker_pool.h"
#include "support/engine.h"
#include "support/faults.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

using ReportsTest = EngineTest;

// Nests two collectors and checks that a report reaches both while both live, whichever thread
// makes it, and that the outer one goes on collecting once the inner one is gone.
TEST_F(ReportsTest, SeesTheReportsOfEveryThreadWithTheirCallSites) {
  Reports outer;
  {
    Reports inner;
    const int line = __LINE__;
    // The call site is given by hand because inside the lambda the function name would be the
    // lambda's own, not TestBody. Joining at once puts this report ahead of the next, so the order
    // checked below is fixed.
    std::thread([&] { Fail(ZOLVIC_ERR_IO, "io text", {line, "TestBody", __FILE__}); }).join();
    PassOn(ZOLVIC_ERR_UNKNOWN, "passed");
    ExpectReported(inner, {{ZOLVIC_ERR_IO, "TestBody", "io text"},
                           {ZOLVIC_ERR_UNKNOWN, "TestBody", "passed"}});
    ASSERT_EQ(inner.All().size(), 2U);
    EXPECT_EQ(inner.All()[0].line, line);
    // A report made by Fail carries reset 1, one made by PassOn carries 0.
    EXPECT_EQ(inner.All()[0].reset, 1);
    EXPECT_EQ(inner.All()[1].reset, 0);
  }
  Fail(ZOLVIC_ERR_BAD_ARG, "after");
  // Two reports made while the inner collector lived, plus the one after it.
  EXPECT_EQ(outer.All().size(), 3U) << outer.Describe();
}

// The first report of a case, and any that follow it.
struct Case {
  const char* what;
  std::function<int()> call;
  // What the call returns, which can differ from the code reported: adding a task without a token
  // returns 0 yet reports -4.
  int status;
  int code;
  // The function that reports first, which may lie below the one called, as UtilsAllocHeapMemBlock
  // does under ZolvicAllocateHeap.
  const char* func;
  const char* info;
  ExpectedReports then = {};
};

void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // A fresh collector for each case keeps the reports of earlier cases out of its list.
    Reports reports;
    EXPECT_EQ(c.call(), c.status) << c.what;
    ExpectedReports expected = {{c.code, c.func, c.info}};
    expected.insert(expected.end(), c.then.begin(), c.then.end());
    ExpectReported(reports, expected, c.what);
  }
}

TEST_F(ReportsTest, WorkerPoolRefusesWithTheTextsOfItsTable) {
  WorkerPoolPtr pool(ZolvicInitWorkerPool(1, 1, 0, 0));
  ZolvicTaskToken token;
  const auto done = [](ZolvicTask* task) { return ZolvicTaskTokenAtomicDec(task->token); };
  // The tokenless task still runs on the worker: it must make no report of its own there, which
  // would land among a later case's.
  const auto nothing = [](ZolvicTask*) { return static_cast<int>(ZOLVIC_OK); };
  // The queued task is complete, so in the null pool case the pool is the only thing to refuse.
  const ZolvicTask queued{done, nullptr, &token}, tokenless{nothing, nullptr, nullptr};
  const ZolvicTask no_callback{nullptr, nullptr, &token};  // A worker would call through null.
  // Turns a returned pointer into a status so that creating calls fit the table: null becomes
  // ZOLVIC_ERR_UNKNOWN, the -1 expected below.
  const auto as_status = [](const void* made) { return made ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN; };

  const std::vector<Case> cases = {
      {"threads out of range", [&] { return as_status(ZolvicInitWorkerPool(32, 1, 0, 0)); }, -1, -5,
       "ZolvicInitWorkerPool", "bad param"},
      {"slots out of range", [&] { return as_status(ZolvicInitWorkerPool(1, 0, 0, 0)); }, -1, -5,
       "ZolvicInitWorkerPool", "bad param"},
      {"null pool", [&] { return ZolvicWorkerPoolAddTask(nullptr, &queued); }, -1, -4,
       "ZolvicWorkerPoolAddTask", "null ptr"},
      {"null task", [&] { return ZolvicWorkerPoolAddTask(pool.get(), nullptr); }, -1, -4,
       "ZolvicWorkerPoolAddTask", "null ptr"},
      {"task without callback", [&] { return ZolvicWorkerPoolAddTask(pool.get(), &no_callback); },
       -1, -4, "ZolvicWorkerPoolAddTask", "null ptr"},
      {"task without token", [&] { return ZolvicWorkerPoolAddTask(pool.get(), &tokenless); }, 0, -4,
       "TaskTokenAtomicInc", "null ptr"},
      {"null token wait", [] { return ZolvicTaskTokenSyncWait(nullptr); }, -1, -4,
       "ZolvicTaskTokenSyncWait", "null ptr"},
      {"null token decrement", [] { return ZolvicTaskTokenAtomicDec(nullptr); }, -1, -4,
       "ZolvicTaskTokenAtomicDec", "null ptr"},
      {"null pool debug", [] { return ZolvicWorkerPoolSetDebug(nullptr, 1); }, -1, -4,
       "ZolvicWorkerPoolSetDebug", "null ptr"},
      {"null name print", [&] { return UtilsPrintWorkerPool(pool.get(), nullptr); }, -1, -4,
       "UtilsPrintWorkerPool", "null ptr"},
  };
  ExpectCases(cases);
}

TEST_F(ReportsTest, MemoryManagerRefusesWithTheTextsOfItsTable) {
  ZolvicMemInfo info{};
  int value = 0;
  const auto as_status = [](const void* got) { return got ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN; };
  // A failed allocation reports twice, first where it failed and then from ZolvicAllocInternal.
  // The second report repeats the code of the first but its text stays "no mem": the unknown
  // memory type gives -5 "bad param", then -5 "no mem".
  const std::vector<Case> cases = {
      {"null pointer info", [&] { return ZolvicGetMemInfo(nullptr, &info); }, -4, -4,
       "ZolvicGetMemInfo", "null ptr"},
      {"null copy", [&] { return ZolvicRawCopy(nullptr, &value, 4); }, -4, -4, "ZolvicRawCopy",
       "null ptr"},
      {"negative copy", [&] { return ZolvicRawCopy(&value, &value, -1); }, -5, -5, "ZolvicRawCopy",
       "bad param"},
      {"too large for the heap",
       [&] { return as_status(ZolvicAllocateHeap(UINT64_MAX)); },
       -1,
       -3,
       "UtilsAllocHeapMemBlock",
       "no mem",
       {{-3, "ZolvicAllocInternal", "no mem"}}},
      {"ION refused",
       [&] {
         // Set inside the call, not while the table is built, so that the allocations of earlier
         // cases cannot use up the failure.
         stand_in::FailIonAllocation(1);
         return as_status(ZolvicAllocate(64));
       },
       -1,
       -3,
       "UtilsAllocIonMemBlock",
       "ion_alloc_fd fail",
       {{-3, "ZolvicAllocInternal", "no mem"}}},
      {"a memory type that does not exist",
       [&] { return as_status(ZolvicAllocInternal(nullptr, AllocKind(4), 0, 64)); },
       -1,
       -5,
       "AllocMemBlock",
       "bad param",
       {{-5, "ZolvicAllocInternal", "no mem"}}},
  };
  ExpectCases(cases);
}

// Before any start, the first allocation starts the manager, which needs the ION device.
TEST(LazyMemoryTest, AnAllocationWithoutIonReportsTheManagersStart) {
  FaultGuard faults;
  // Must come before the allocation, whose start of the manager opens the device.
  faults.RefuseIonDevice();
  Reports reports;
  EXPECT_EQ(ZolvicAllocateHeap(16), nullptr);
  // The reports run from the innermost function outwards: the failed open gives -6, and the two
  // callers above it give -1.
  ExpectReported(reports, {{-6, "UtilsInitIonDev", "ion_open fail"},
                           {-1, "UtilsMemInit", "UtilsInitIonDev fail"},
                           {-1, "ZolvicAllocInternal", "mem init fail"}});
  // Stopping a manager that never started says nothing.
  const Reports stop;
  EXPECT_EQ(UtilsMemUnit(), 0);
  // This collector was opened after the failed start, so the three reports above are not in it.
  ExpectReported(stop, {});
}

// A stopped manager knows no block's map status, and says so as its table gives it.
TEST(LazyMemoryTest, AStoppedManagerHasNoMapStatus) {
  // An earlier test may have left the manager running. The result is not checked, since stopping
  // is also fine when nothing was started.
  UtilsMemUnit();
  int value = 0;
  // Asking returns 0 while its report carries -6, so that case names the code separately at its
  // end; recording returns the -6 itself. The address passed is not null in either case, so the
  // text "null ptr" does not speak of the argument.
  const ReportCase cases[] = {
      {"a status asked", [&] { return static_cast<int>(UtilsGetClMemStatus(&value)); }, 0,
       "UtilsGetClMemStatus", "null ptr", -6},
      {"a status recorded", [&] { return UtilsSetClMemStatus(&value, ZOLVIC_CL_MEM_MAP); }, -6,
       "UtilsSetClMemStatus", "null ptr"},
  };
  ExpectReports(cases);
}

}  // namespace
}  // namespace zolvic
