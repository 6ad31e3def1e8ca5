#include "basic/utils/bands.h"

#include <algorithm>
#include <cstdint>

#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

// Folds the band statuses in band order, as the rule says.
class Outcome {
 public:
  explicit Outcome(const BandRule& rule) : rule_(rule) {}

  void Refused() {
    refused_ = true;
    if (rule_.refused.band_fails) Band(ZOLVIC_ERR_UNKNOWN);
  }

  void Band(int status) {
    if (status == ZOLVIC_OK) return;
    if (rule_.failed.combine == BandCombine::kOr) {
      combined_ |= status;
    } else if (!failed_) {
      combined_ = status;
    }
    failed_ = true;
  }

  int Result(CallSite site) const {
    const BandFailure& failed = rule_.failed;
    if (failed_ && failed.text) {
      const int code = failed.code != ZOLVIC_OK ? failed.code : combined_;
      ZolvicSetError(code, site.line, site.func, failed.text, failed.continues ? 0 : 1);
    }
    const bool or_refusal = refused_ && !rule_.refused.band_fails;
    return combined_ | (or_refusal ? ZOLVIC_ERR_UNKNOWN : ZOLVIC_OK);
  }

 private:
  const BandRule& rule_;
  bool refused_ = false;
  bool failed_ = false;
  int combined_ = ZOLVIC_OK;
};

bool RunsAlone(const BandCall& call) {
  if (!call.pool.open || call.count < std::max(call.rule.cut.min_count, 1)) return true;
  // A worker that waited for its own pool could wait for ever.
  return call.pool.pool && IsWorkerOf(call.pool.pool);
}

// The record of the forms that take a band function.
struct RowBand {
  const FunctionRef<int(int, int)>* band;
  int start;
  int end;
  int status;
};

int RunRowBand(ZolvicTask* task) {
  auto& record = *static_cast<RowBand*>(task->arg);
  return FinishBand(*task, record,
                    Guarded([&] { return (*record.band)(record.start, record.end); }));
}

// Today's rule of the forms that run tasks by index.
constexpr BandRule kTaskRule = {
    nullptr,
    {BandSplit::kEqual, /*granule=*/1, /*min_count=*/2, /*submit_empty=*/false},
    {"ZolvicWorkerPoolAddTask failed", ZOLVIC_ERR_UNKNOWN, /*band_fails=*/true},
    {BandCombine::kFirstFailure, "task: error\n", ZOLVIC_OK, /*continues=*/true},
};

int RunIndexed(const BandRule& rule, int count, FunctionRef<int(int)> task,
               const FunctionRef<int()>* meanwhile, ZolvicWorkerPool* pool, CallSite site) {
  const auto band = [&](int start, int) { return task(start); };
  const FunctionRef<int(int, int)> band_ref = band;
  const auto each_alone = [&] {
    int status = ZOLVIC_OK;
    for (int i = 0; i < count; ++i) {
      const int result = Guarded([&] { return task(i); });
      if (status == ZOLVIC_OK) status = result;
    }
    if (meanwhile) {
      const int result = Guarded(*meanwhile);
      if (status == ZOLVIC_OK) status = result;
    }
    return status;
  };
  RowBand records[kBandsAtOnce]{};
  const auto prepare = [&](int slot, int start, int end) -> void* {
    records[slot] = {&band_ref, start, end, ZOLVIC_OK};
    return &records[slot];
  };
  const auto status = [&](int slot) { return records[slot].status; };
  return RunBandCall({rule, count, count, OwnPool(pool), RunRowBand, prepare, status, each_alone,
                      meanwhile, site});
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
  const auto clamp = [rows](int64_t row) { return static_cast<int>(std::min<int64_t>(row, rows)); };
  switch (rule.cut.split) {
    case BandSplit::kEqual: {
      const int64_t height = AlignUp(DivideUp(rows, count), std::max(rule.cut.granule, 1));
      return {clamp(index * height), clamp((index + 1) * height)};
    }
    case BandSplit::kProportional:
      return {clamp(int64_t{index} * rows / count), clamp(int64_t{index + 1} * rows / count)};
    case BandSplit::kFirstTakesRest: {
      const int each = rows / count, rest = rows - each * count;
      return {index == 0 ? 0 : rest + index * each, rest + (index + 1) * each};
    }
    case BandSplit::kLastTakesRest: {
      const int granule = std::max(rule.cut.granule, 1);
      const int64_t each = rows / count / granule * granule;
      return {clamp(index * each), index + 1 == count ? rows : clamp((index + 1) * each)};
    }
    case BandSplit::kQuotientPlusOne: {
      const int64_t each = rows / count + 1;
      return {clamp(index * each), clamp((index + 1) * each)};
    }
    case BandSplit::kPairsLastTakesRest: {
      const int64_t each = 2 * DivideUp(rows / 2, count);
      return {clamp(index * each), index + 1 == count ? rows : clamp((index + 1) * each)};
    }
  }
  return {0, 0};
}

int RunBandCall(const BandCall& call) {
  const BandRule& rule = call.rule;
  if (RunsAlone(call)) return Guarded(call.alone);
  const CallSite site(call.site.line, rule.func ? rule.func : call.site.func, call.site.file);
  Outcome outcome(rule);
  ZolvicTaskToken own_token;
  ZolvicTaskToken* const token = call.pool.token ? call.pool.token : &own_token;
  bool stopped = false;
  for (int first = 0; first < call.count && !stopped; first += kBandsAtOnce) {
    const int last = std::min(call.count, first + kBandsAtOnce);
    bool queued[kBandsAtOnce] = {};
    for (int index = first; index < last && !stopped; ++index) {
      const BandRows band = CutBand(rule, call.rows, call.count, index);
      if (band.start >= band.end && !rule.cut.submit_empty) continue;
      const ZolvicTask task{call.callback, call.prepare(index - first, band.start, band.end),
                            token};
      queued[index - first] = ZolvicWorkerPoolAddTask(call.pool.pool, &task) == ZOLVIC_OK;
      if (queued[index - first]) continue;
      Fail(rule.refused.code, rule.refused.text, site);
      outcome.Refused();
      stopped = rule.refused.stops;
    }
    if (first == 0 && call.meanwhile) outcome.Band(Guarded(*call.meanwhile));
    ZolvicTaskTokenSyncWait(token);
    for (int index = first; index < last; ++index) {
      if (queued[index - first]) outcome.Band(call.status(index - first));
    }
  }
  return outcome.Result(site);
}

int RunBands(const BandRule& rule, int rows, int count, FunctionRef<int(int, int)> band,
             FunctionRef<int()> alone, BandPool pool, CallSite site) {
  RowBand records[kBandsAtOnce]{};
  const auto prepare = [&](int slot, int start, int end) -> void* {
    records[slot] = {&band, start, end, ZOLVIC_OK};
    return &records[slot];
  };
  const auto status = [&](int slot) { return records[slot].status; };
  return RunBandCall({rule, rows, count, pool, RunRowBand, prepare, status, alone, nullptr, site});
}

int RunBands(const BandRule& rule, int rows, int count, FunctionRef<int(int, int)> band,
             BandPool pool, CallSite site) {
  const auto each_alone = [&] {
    Outcome outcome(rule);
    for (int index = 0; index < std::max(count, 1); ++index) {
      const BandRows rows_of = CutBand(rule, rows, std::max(count, 1), index);
      if (rows_of.start >= rows_of.end && !rule.cut.submit_empty) continue;
      outcome.Band(Guarded([&] { return band(rows_of.start, rows_of.end); }));
    }
    return outcome.Result(site);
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
  rule.cut.min_count = 1;
  const auto only_task = [&](int) { return task(); };
  return RunIndexed(rule, 1, only_task, &meanwhile, pool, site);
}

}  // namespace zolvic
