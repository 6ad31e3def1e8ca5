/*
 * Cuts rows into bands, runs them on a worker pool and folds their statuses into one result. The
 * typed and untyped forms all end in `RunBandCall`, which either runs the caller's `alone` on the
 * calling thread, or prepares and submits one record per band, runs `meanwhile`, waits on the
 * token and then reads the records. Records, callables and token are used by the workers until
 * that wait returns, so nothing may leave the function between the first submission and the wait.
 * `CutBand` must give the same answer for the same arguments, because the cut is computed again
 * after the wait.
 */
#include "basic/utils/bands.h"

#include <algorithm>
#include <cstdint>

#include "basic/utils/memory.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

// Folds the band statuses in band order, as the rule says, and reports the failed bands.
class Outcome {
 public:
  Outcome(const BandRule& rule, CallSite site) : rule_(rule), site_(site) {}

  // A refusal that does not fail its band; one that does leaves its status in the band's record.
  void Refused() { refused_ = true; }

  // Must be called in band order. For statuses 0, 2 and 4, kOr gives 6 and kFirstFailure gives 2.
  void Band(int status) {
    if (status == ZOLVIC_OK) return;
    if (rule_.failed.combine == BandCombine::kOr) {
      combined_ |= status;
    } else if (!failed_) {
      combined_ = status;
    }
    failed_ = true;
    if (rule_.failed.each) Report(status);
  }

  int Result() const {
    if (failed_ && !rule_.failed.each) Report(combined_);
    // A refusal that fails its band is already in that band's status, so only the other kind is
    // added here.
    const bool or_refusal = refused_ && !rule_.refused.band_fails;
    return combined_ | (or_refusal ? ZOLVIC_ERR_UNKNOWN : ZOLVIC_OK);
  }

 private:
  void Report(int status) const {
    const BandFailure& failed = rule_.failed;
    if (!failed.text) return;
    const int code = failed.code != ZOLVIC_OK ? failed.code : status;
    ZolvicSetError(code, site_.line, site_.func, failed.text, failed.continues ? 0 : 1);
  }

  const BandRule& rule_;
  const CallSite site_;
  bool refused_ = false;
  bool failed_ = false;
  int combined_ = ZOLVIC_OK;
};

bool RunsAlone(const BandCall& call) {
  // The floor of 1 sends a count of zero or less to `alone` whatever the rule says, so the cut
  // does not divide by zero.
  if (!call.pool.open || call.count < std::max(call.rule.cut.min_count, 1)) return true;
  // A worker that waited for its own pool could wait for ever.
  return call.pool.pool && IsWorkerOf(call.pool.pool);
}

// The record of the forms that take a band function.
struct RowBand {
  // Points into the submitting call's frame, which outlives the band because that call waits.
  const FunctionRef<int(int, int)>* band;
  int start;
  int end;
  int status;
  CallSite site;  // Of the caller, which reports what a band throws.
};

int RunRowBand(ZolvicTask* task) {
  auto& record = *static_cast<RowBand*>(task->arg);
  // A throw becomes a status first, so the task is still counted done and the submitter does not
  // wait for ever. The record must not be touched after `FinishBand`, since the submitter may then
  // free it.
  return FinishBand(*task, record,
                    Guarded([&] { return (*record.band)(record.start, record.end); }, record.site));
}

// Today's rule of the forms that run tasks by index.
constexpr BandRule kTaskRule = {
    nullptr,
    {BandSplit::kEqual, /*granule=*/1, /*min_count=*/2, /*submit_empty=*/false},
    {"ZolvicWorkerPoolAddTask failed", ZOLVIC_ERR_UNKNOWN, /*band_fails=*/true},
    {BandCombine::kFirstFailure, "task: error\n", ZOLVIC_OK, /*continues=*/true},
};

// The band records of the forms that take a band function.
template <typename Band>
int RunRowBands(const BandRule& rule, int rows, int count, const Band& band,
                FunctionRef<int()> alone, const FunctionRef<int()>* meanwhile, BandPool pool,
                CallSite site) {
  const FunctionRef<int(int, int)> band_ref = band;
  const auto prepare = [&](void* record, int start, int end) -> void* {
    return new (record) RowBand{&band_ref, start, end, ZOLVIC_OK, site};
  };
  const auto status = [](void* record) -> int& { return static_cast<RowBand*>(record)->status; };
  const auto destroy = [](void*) {};
  return RunBandCall({rule, rows, count, pool, RunRowBand, sizeof(RowBand), prepare, status,
                      destroy, alone, meanwhile, site});
}

int RunIndexed(const BandRule& rule, int count, FunctionRef<int(int)> task,
               const FunctionRef<int()>* meanwhile, ZolvicWorkerPool* pool, CallSite site) {
  // Rows equal the count here, so the equal split gives band i the rows i to i + 1 and its start
  // is the task's index.
  const auto band = [&](int start, int) { return task(start); };
  const auto each_alone = [&] {
    int status = ZOLVIC_OK;
    // A failure does not stop the loop; the later tasks still run, as they would on the pool, and
    // the first failure is kept.
    for (int i = 0; i < count; ++i) {
      const int result = Guarded([&] { return task(i); }, site);
      if (status == ZOLVIC_OK) status = result;
    }
    // Without a worker this begins only after the tasks have ended, so a task must not wait for
    // something that `meanwhile` does.
    if (meanwhile) {
      const int result = Guarded(*meanwhile, site);
      if (status == ZOLVIC_OK) status = result;
    }
    return status;
  };
  return RunRowBands(rule, count, count, band, each_alone, meanwhile, OwnPool(pool), site);
}

}  // namespace

ZolvicWorkerPool* BigPool() {
  const ZolvicWorkerPoolSet* pools = UtilsGetWorkerPool();
  return pools ? pools->big : nullptr;
}

BandPool ProcessPool() {
  const ZolvicWorkerPoolSet* pools = UtilsGetWorkerPool();
  return {pools != nullptr, pools ? pools->big : nullptr};
}

BandRows CutBand(const BandRule& rule, int rows, int count, int index) {
  // Bounds are computed in 64 bits and cut to `rows`, because a late band's index times its height
  // can pass the end.
  const auto clamp = [rows](int64_t row) { return static_cast<int>(std::min<int64_t>(row, rows)); };
  switch (rule.cut.split) {
    case BandSplit::kEqual: {
      // 10 rows in 4 bands with granule 4: 3 rounds up to 4, giving 0-4, 4-8, 8-10 and an empty
      // 10-10.
      const int64_t height = AlignUp(DivideUp(rows, count), std::max(rule.cut.granule, 1));
      return {clamp(index * height), clamp((index + 1) * height)};
    }
    case BandSplit::kProportional:
      // 10 rows in 4 bands give 0-2, 2-5, 5-7 and 7-10. Each end is the next start by the same
      // formula, so no row is lost.
      return {clamp(int64_t{index} * rows / count), clamp(int64_t{index + 1} * rows / count)};
    case BandSplit::kFirstTakesRest: {
      const int each = rows / count, rest = rows - each * count;
      // 10 rows in 4 bands: 2 each and 2 over, giving 0-4, 4-6, 6-8 and 8-10.
      return {index == 0 ? 0 : rest + index * each, rest + (index + 1) * each};
    }
    case BandSplit::kLastTakesRest: {
      const int granule = std::max(rule.cut.granule, 1);
      // 22 rows in 4 bands with granule 4 give 0-4, 4-8, 8-12 and 12-22. When the quotient is
      // below the granule, this is 0 and the last band takes everything.
      const int64_t each = rows / count / granule * granule;
      return {clamp(index * each), index + 1 == count ? rows : clamp((index + 1) * each)};
    }
    case BandSplit::kQuotientPlusOne: {
      // 8 rows in 4 bands: 3 each, giving 0-3, 3-6, 6-8 and an empty 8-8.
      const int64_t each = rows / count + 1;
      return {clamp(index * each), clamp((index + 1) * each)};
    }
    case BandSplit::kPairsLastTakesRest: {
      // 9 rows in 4 bands: 4 pairs make one pair each, giving 0-2, 2-4, 4-6 and 6-9, with the odd
      // row in the last band.
      const int64_t each = 2 * DivideUp(rows / 2, count);
      return {clamp(index * each), index + 1 == count ? rows : clamp((index + 1) * each)};
    }
  }
  return {0, 0};
}

int RunBandCall(const BandCall& call) {
  const BandRule& rule = call.rule;
  // Runs before the rule's name replaces the caller's, so a throw from `alone` is reported under
  // the caller.
  if (RunsAlone(call)) return Guarded(call.alone, call.site);
  const CallSite site(call.site.line, rule.func ? rule.func : call.site.func, call.site.file);
  const BandSetup& setup = rule.setup;
  const int setup_reset = setup.continues ? 0 : 1;

  // Owns only a token made here; one that came with the pool stays with its owner.
  TaskTokenPtr own_token;
  ZolvicTaskToken* token = call.pool.token;
  if (!token) {
    own_token.reset(ZolvicInitTaskToken());
    if (!own_token) {
      ZolvicSetError(setup.code, site.line, site.func, setup.no_token, setup_reset);
      return setup.status;
    }
    token = own_token.get();
  }
  // Just the records: what became of each band is known from its cut, the loop's end and its
  // record's status. The count is an int, so the size fits in 64 bits.
  const uint64_t count = static_cast<uint64_t>(call.count);
  Block<uint8_t[]> block;
  if (!call.records) {
    block.reset(static_cast<uint8_t*>(ZolvicAllocateHeap(count * call.record_size, site)));
    if (!block) {
      ZolvicSetError(setup.code, site.line, site.func, setup.no_records, setup_reset);
      return setup.status;
    }
  }
  uint8_t* const records = call.records ? static_cast<uint8_t*>(call.records) : block.get();
  // Used in both loops, so that a band left out when submitting is also left out when reading,
  // where its record was never constructed.
  const auto skipped = [&](const BandRows& band) {
    return band.start >= band.end && !rule.cut.submit_empty;
  };

  Outcome outcome(rule, site);
  int prepared = call.count;  // The bands past a refusal that stops are never prepared.
  for (int index = 0; index < call.count; ++index) {
    const BandRows band = CutBand(rule, call.rows, call.count, index);
    if (skipped(band)) continue;
    void* const record = records + index * call.record_size;
    const ZolvicTask task{call.callback, call.prepare(record, band.start, band.end), token};
    if (ZolvicWorkerPoolAddTask(call.pool.pool, &task) == ZOLVIC_OK) continue;
    // The band never runs, so nothing else writes its record.
    if (rule.refused.band_fails) {
      call.status(record) = ZOLVIC_ERR_UNKNOWN;
    } else {
      outcome.Refused();
    }
    Fail(rule.refused.code, rule.refused.text, site);
    if (rule.refused.stops) {
      // The refused band's record was prepared, so it counts. If band 2 of 8 is refused, records 0
      // to 2 are read and destroyed and 3 to 7 are left alone.
      prepared = index + 1;
      break;
    }
  }
  // Guarded because a throw here would unwind past the wait while workers still use the records.
  // Its status is folded before the bands', so with kFirstFailure it comes first.
  if (call.meanwhile) outcome.Band(Guarded(*call.meanwhile, site));
  // The statuses are complete only after this wait.
  ZolvicTaskTokenSyncWait(token);
  for (int index = 0; index < prepared; ++index) {
    if (skipped(CutBand(rule, call.rows, call.count, index))) continue;
    void* const record = records + index * call.record_size;
    outcome.Band(call.status(record));
    call.destroy(record);
  }
  return outcome.Result();
}

int RunBands(const BandRule& rule, int rows, int count, FunctionRef<int(int, int)> band,
             FunctionRef<int()> alone, BandPool pool, CallSite site) {
  return RunRowBands(rule, rows, count, band, alone, nullptr, pool, site);
}

int RunBands(const BandRule& rule, int rows, int count, FunctionRef<int(int, int)> band,
             BandPool pool, CallSite site) {
  const auto each_alone = [&] {
    Outcome outcome(rule, site);
    // At least one band, so a count of 0 runs all the rows as a single band. Otherwise the cut and
    // the folding are those of the pool.
    for (int index = 0; index < std::max(count, 1); ++index) {
      const BandRows rows_of = CutBand(rule, rows, std::max(count, 1), index);
      if (rows_of.start >= rows_of.end && !rule.cut.submit_empty) continue;
      outcome.Band(Guarded([&] { return band(rows_of.start, rows_of.end); }, site));
    }
    return outcome.Result();
  };
  return RunBands(rule, rows, count, band, each_alone, pool, site);
}

int RunTasks(int count, FunctionRef<int(int)> task, ZolvicWorkerPool* pool, CallSite site) {
  return RunIndexed(kTaskRule, count, task, nullptr, pool, site);
}

int RunOnWorker(FunctionRef<int()> task, ZolvicWorkerPool* pool, CallSite site) {
  constexpr auto kIdle = [] { return ZOLVIC_OK; };
  return RunBeside(task, kIdle, pool, site);
}

int RunBeside(FunctionRef<int()> task, FunctionRef<int()> meanwhile, ZolvicWorkerPool* pool,
              CallSite site) {
  BandRule rule = kTaskRule;
  // The task rule asks for two tasks before it uses the pool; with that, this single task would
  // run on the calling thread and not beside `meanwhile`.
  rule.cut.min_count = 1;
  const auto only_task = [&](int) { return task(); };
  return RunIndexed(rule, 1, only_task, &meanwhile, pool, site);
}

}  // namespace zolvic
