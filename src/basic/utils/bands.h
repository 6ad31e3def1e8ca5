// Splitting work over a worker pool. Every form waits for all of it and allocates nothing: the band
// records live on the submitter's stack, at most kBandsAtOnce of them at a time.
//
// Each caller states its rule, a BandRule: how rows are cut, what a refused submission does and
// says, how the band statuses combine, and what is reported for a failed band. Without a pool, with
// fewer bands than the rule asks for, or on a worker of the pool itself, the caller's `alone` runs
// on the calling thread instead. Otherwise every band runs on the pool while the caller waits.
#pragma once

#include <cstddef>

#include "basic/utils/function_ref.h"
#include "basic/utils/status.h"
#include "basic/utils/worker_pool.h"

namespace zolvic {

// The process-wide pool on the big cores, or null.
ZolvicWorkerPool* BigPool();

// Where the bands go. A pool set without a big pool is open and refuses every band.
struct BandPool {
  bool open;
  ZolvicWorkerPool* pool;
  ZolvicTaskToken* token = nullptr;  // The caller's, shared with its other work; else the call's.
};

// The big pool of the process-wide set; closed while there is no set.
BandPool ProcessPool();

// A pool of the caller's own; closed when null.
inline BandPool OwnPool(ZolvicWorkerPool* pool, ZolvicTaskToken* token = nullptr) {
  return {pool != nullptr, pool, token};
}

enum class BandSplit {
  // Each band ceil(rows / count) rows rounded up to a multiple of the granule, the last shorter;
  // bands that start past the end are empty.
  kEqual,
  // Band i from floor(i * rows / count) to floor((i + 1) * rows / count).
  kProportional,
  // rows / count each, and the first band also the remainder.
  kFirstTakesRest,
  // rows / count rounded down to a multiple of the granule each, and the last band the rest.
  kLastTakesRest,
  // rows / count + 1 each, the last shorter; bands that start past the end are empty.
  kQuotientPlusOne,
  // 2 ceil((rows / 2) / count) each, and the last band the rest; the others may be empty.
  kPairsLastTakesRest,
};

enum class BandCombine {
  kOr,            // The bitwise OR of every band's status.
  kFirstFailure,  // The first status in band order that is not 0.
};

// How the rows are cut, and when the bands run on the pool.
struct BandCut {
  BandSplit split;
  int granule;    // Of kEqual.
  int min_count;  // With fewer bands, `alone` runs on the calling thread.
  bool submit_empty;
};

// A refused submission is reported with this text and status, its band never runs, and the loop
// goes on, or with `stops` no further band is submitted. Either the band counts as failed with -1,
// or the result is ORed with -1.
struct BandRefusal {
  const char* text;
  int code;
  bool band_fails;
  bool stops = false;
};

struct BandFailure {
  BandCombine combine;
  const char* text = nullptr;  // Reported once when some band failed, or null.
  int code = 0;                // The status of that report; 0 for the combined status.
  bool continues = false;      // Whether that report continues the bands' own error records.
};

struct BandRule {
  const char* func;  // The name that the splitter's own reports carry; null for the caller's.
  BandCut cut;
  BandRefusal refused;
  BandFailure failed;
};

// The most records that one call holds; more bands are run in rounds of this many.
inline constexpr int kBandsAtOnce = 16;

// One band's rows of a split. `index` is below `count`.
struct BandRows {
  int start;
  int end;
};
BandRows CutBand(const BandRule& rule, int rows, int count, int index);

// The untyped core of the forms below. `prepare` fills the record of slot `slot` (below
// kBandsAtOnce) for rows start to end and returns its address for the task; `status` reads it back
// after the wait. `meanwhile` runs on the calling thread between submitting and waiting.
struct BandCall {
  const BandRule& rule;
  int rows;
  int count;
  BandPool pool;
  int (*callback)(ZolvicTask* task);
  FunctionRef<void*(int slot, int start, int end)> prepare;
  FunctionRef<int(int slot)> status;
  FunctionRef<int()> alone;
  const FunctionRef<int()>* meanwhile;
  CallSite site;
};
int RunBandCall(const BandCall& call);

// Ends the task of a band: stores its status in its record, then counts it done, in that order so
// that the waiting submitter sees the status. Returns 0, as the callbacks do.
template <typename Record>
int FinishBand(const ZolvicTask& task, Record& record, int status) {
  record.status = status;
  ZolvicTaskTokenAtomicDec(task.token);
  return ZOLVIC_OK;
}

// A band record's status; a record that keeps it under another name has its own overload.
template <typename Record>
int BandStatusOf(const Record& record) {
  return record.status;
}

// Runs `count` bands of `rows` by the rule: `fill` makes the record of a band, which `callback`
// (a ZolvicTask callback that ends with FinishBand) gets as the task's argument. BandStatusOf reads
// a record's status.
template <typename Record, typename Fill>
int RunBands(const BandRule& rule, int rows, int count, int (*callback)(ZolvicTask*), Fill fill,
             FunctionRef<int()> alone, BandPool pool = ProcessPool(), CallSite site = {}) {
  Record records[kBandsAtOnce]{};
  const auto prepare = [&](int slot, int start, int end) -> void* {
    records[slot] = fill(start, end);
    return &records[slot];
  };
  const auto status = [&](int slot) { return BandStatusOf(records[slot]); };
  return RunBandCall({rule, rows, count, pool, callback, prepare, status, alone, nullptr, site});
}

// The same with one record for all callers: band(start, end) runs on the pool.
int RunBands(const BandRule& rule, int rows, int count, FunctionRef<int(int start, int end)> band,
             FunctionRef<int()> alone, BandPool pool = ProcessPool(), CallSite site = {});

// And with `alone` running every band in turn on the calling thread.
int RunBands(const BandRule& rule, int rows, int count, FunctionRef<int(int start, int end)> band,
             BandPool pool = ProcessPool(), CallSite site = {});

// Runs task(0) to task(count - 1) and returns the first failure in task order; a task that cannot
// be queued is one, and either is reported under the caller's name. They run on the calling thread
// when there is no pool or only one task.
int RunTasks(int count, FunctionRef<int(int index)> task, ZolvicWorkerPool* pool = BigPool(),
             CallSite site = {});

// Runs one task on a worker, which is pinned to its cores, or without a pool on the calling thread.
int RunOnWorker(FunctionRef<int()> task, ZolvicWorkerPool* pool = BigPool(), CallSite site = {});

// The same while the calling thread runs `meanwhile`. Returns the first failure of the two.
int RunBeside(FunctionRef<int()> task, FunctionRef<int()> meanwhile,
              ZolvicWorkerPool* pool = BigPool(), CallSite site = {});

// The band count behind a dispatcher's optional `int` argument.
inline int BandCount(const void* thread_num) {
  return thread_num ? *static_cast<const int*>(thread_num) : 0;
}

}  // namespace zolvic
