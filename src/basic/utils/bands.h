// Splitting work over a worker pool. Every form waits for all of it. A call that goes to the pool
// takes a task token (unless its pool brings one) and one heap block of the memory manager for all
// its band records (unless its caller brings one), submits every band, waits once, and frees what
// it took.
//
// Each caller states its rule, a BandRule: how rows are cut, what a refused submission does and
// says, how the band statuses combine, what is reported for a failed band, and what a missing
// token or record block says. Without a pool, with fewer bands than the rule asks for, or on a
// worker of the pool itself, the caller's `alone` runs on the calling thread instead and nothing
// is allocated. Otherwise every band runs on the pool while the caller waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "basic/utils/function_ref.h"
#include "basic/utils/status.h"
#include "basic/utils/worker_pool.h"

namespace zolvic {

// The process-wide pool on the big cores, or null.
ZolvicWorkerPool* BigPool();

// Where the bands go. A pool set without a big pool is open and refuses every band. A pool may
// come with a token of its owner's, which the bands then share; else each call makes its own.
struct BandPool {
  bool open;
  ZolvicWorkerPool* pool;
  ZolvicTaskToken* token = nullptr;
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
  bool each = false;           // Reported for every failed band, in band order, not once.
};

// No task token, or no block for the band records: the text of each is reported with `code`, and
// the call returns `status` before any band is submitted. A band count too large to allocate
// records for ends here too.
struct BandSetup {
  const char* no_token = "ZolvicInitTaskToken fail";
  const char* no_records = "ZolvicAllocateHeap fail";
  int code = ZOLVIC_ERR_NULL_PTR;
  bool continues = false;  // Whether both reports continue the allocator's error record.
  int status = ZOLVIC_ERR_UNKNOWN;
};

struct BandRule {
  const char* func;  // The name that the splitter's own reports carry; null for the caller's.
  BandCut cut;
  BandRefusal refused;
  BandFailure failed;
  BandSetup setup = {};
};

// One band's rows of a split. `index` is below `count`.
struct BandRows {
  int start;
  int end;
};
BandRows CutBand(const BandRule& rule, int rows, int count, int index);

// The untyped core of the forms below. The records are `record_size` bytes each, one after another
// in the call's block: `prepare` constructs the record of a band at `record` for rows start to end
// and returns the task's argument; `status` is the prepared record's status, which the call reads
// after the wait and sets itself when a refused band fails, and `destroy` ends every prepared
// record. `meanwhile` runs on the calling thread between submitting and waiting. `records`, when
// not null, is a block of BandBlockBytes that the caller allocated for the call (and may reuse for
// the next), in place of the call's own.
struct BandCall {
  const BandRule& rule;
  int rows;
  int count;
  BandPool pool;
  int (*callback)(ZolvicTask* task);
  size_t record_size;
  FunctionRef<void*(void* record, int start, int end)> prepare;
  FunctionRef<int&(void* record)> status;
  FunctionRef<void(void* record)> destroy;
  FunctionRef<int()> alone;
  const FunctionRef<int()>* meanwhile;
  CallSite site;
  void* records = nullptr;
};
int RunBandCall(const BandCall& call);

// The heap block's alignment, which every record type must keep within.
inline constexpr size_t kBandRecordAlign = 32;

// The bytes of a record block for `count` bands of `Record`.
template <typename Record>
constexpr uint64_t BandBlockBytes(int count) {
  return static_cast<uint64_t>(count) * sizeof(Record);
}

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
int& BandStatusOf(Record& record) {
  return record.status;
}

// What a band record holds beyond the call, such as crops, which go after the wait on the
// submitting thread; a record that holds any has its own overload.
template <typename Record>
void ReleaseBand(Record& /*record*/) {}

// Runs `count` bands of `rows` by the rule: `fill` makes the record of a band, which `callback`
// (a ZolvicTask callback that ends with FinishBand) gets as the task's argument. BandStatusOf gives
// a record's status. `records` is the caller's block of BandBlockBytes<Record>(count), or null.
template <typename Record, typename Fill>
int RunBands(const BandRule& rule, int rows, int count, int (*callback)(ZolvicTask*), Fill fill,
             FunctionRef<int()> alone, BandPool pool = ProcessPool(), CallSite site = {},
             void* records = nullptr) {
  static_assert(alignof(Record) <= kBandRecordAlign);
  const auto prepare = [&](void* record, int start, int end) -> void* {
    return new (record) Record(fill(start, end));
  };
  const auto status = [](void* record) -> int& {
    return BandStatusOf(*static_cast<Record*>(record));
  };
  const auto destroy = [](void* record) {
    ReleaseBand(*static_cast<Record*>(record));
    static_cast<Record*>(record)->~Record();
  };
  return RunBandCall({rule, rows, count, pool, callback, sizeof(Record), prepare, status, destroy,
                      alone, nullptr, site, records});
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
