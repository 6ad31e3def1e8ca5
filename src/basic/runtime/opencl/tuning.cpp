/*
 * Resolves the local size that a caller's record asks for, and searches for the fastest one by
 * timing real runs. `ZolvicClTuneKernel` drives the search: it calls the record's `run` for each
 * candidate, and expects the run to leave its time, the next candidate and the state in the
 * record, which `ZolvicUpdateTuneParam` does. The record is the only state that the steps share,
 * so `tune_local_size` must stay the same through all runs of one candidate.
 */
#include "basic/runtime/opencl/tuning.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace zolvic {
namespace {

int FailParam(CallSite site = {}) { return Fail(ZOLVIC_ERR_BAD_ARG, "param invalid", site); }

bool HasTwoOrThreeDims(const ZolvicClWorkSize& size) { return size.dim == 2 || size.dim == 3; }

// From dimension `first` to the last of `dim`.
bool HasZero(const ZolvicClWorkSize& size, uint32_t first, uint32_t dim) {
  return std::count(size.size + first, size.size + dim, 0) > 0;
}

bool Equal(const ZolvicClWorkSize& a, const ZolvicClWorkSize& b) {
  // The dimensions are compared first, and the cap at 3 keeps the comparison inside the arrays.
  return a.dim == b.dim && std::equal(a.size, a.size + std::min(a.dim, 3U), b.size);
}

// Fills in `next` from dimension `axis` on. `on_current` says that the dimensions before it are
// the current candidate's, and `room` is what they leave of the work-group.
bool FindNext(const ZolvicClTuneParam& tune, const ZolvicClWorkSize& global, uint32_t axis,
              bool on_current, uint64_t room, ZolvicClWorkSize& next) {
  // A full set of sizes counts only if it differs from the current candidate, which makes the
  // search step forward.
  if (axis == next.dim) return !on_current;
  const size_t current = tune.tune_local_size.size[axis];
  const size_t limit = std::min<size_t>(room, global.size[axis]);
  // Sizes must not be zero here, since doubling would not move on. With global 8x4, minimum 1x1,
  // current 2x4 and room 16, x stays 2 and y has nothing after 4, so x becomes 4 and y begins
  // again at 1: the next candidate is 4x1.
  for (size_t n = on_current ? current : tune.min_local_size.size[axis]; n <= limit; n *= 2) {
    next.size[axis] = n;
    if (global.size[axis] % n == 0 &&
        FindNext(tune, global, axis + 1, on_current && n == current, room / n, next)) {
      return true;
    }
  }
  return false;
}

// Reports under the search's name: a failed run as passed on, no counted run as arising here.
int MeanTime(ZolvicClTuneParam& tune, double& mean, CallSite site) {
  double sum = 0;
  int counted = 0;
  for (int i = 0; i < tune.runs; ++i) {
    if (tune.run(&tune) != ZOLVIC_OK) return PassOn(ZOLVIC_ERR_UNKNOWN, "tune run fail", site);
    // Warm-up runs are part of `runs`: with 5 runs and 2 warm-ups, three times are summed and
    // divided by 3. If the warm-ups use up all runs, nothing is counted and the search fails.
    if (i < tune.warmup_runs) continue;
    sum += tune.last_time;
    ++counted;
  }
  if (counted == 0) return Fail(ZOLVIC_ERR_UNKNOWN, "tune run fail", site);
  mean = sum / counted;
  return ZOLVIC_OK;
}

}  // namespace

int LocalSizeOrLimit(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                     uint32_t tune, const void* tune_param, uint64_t& limit, CallSite site) {
  if (!engine || !kernel || !out) return FailNull(site);
  if (tune_param) {
    return CheckStep(ZolvicGetLwsWithParam(kernel, out, tune, tune_param),
                     "ZolvicGetLwsWithParam fail", site);
  }
  return CheckStep(ZolvicClGetKernelWorkGroupSize(engine, kernel, &limit),
                   "ZolvicClGetKernelWorkGroupSize fail", site);
}

int ZolvicGetLwsWithParam(const ZolvicClKernel* kernel, ZolvicClWorkSize* out, uint32_t tune,
                          const void* param) {
  if (!kernel || !out || !param) return FailNull();
  uint32_t record_size = 0;
  // Both record types begin with their size, so it can be read before the type is settled. A size
  // that does not match the type chosen by `tune` is refused before the rest is read.
  std::memcpy(&record_size, param, sizeof record_size);
  if (record_size != (tune ? sizeof(ZolvicClTuneParam) : sizeof(ZolvicClLwsParam))) {
    return FailParam();
  }

  ZolvicClWorkSize local;
  if (tune) {
    // The candidate as the search left it; a zero in it is refused by the kernel's run.
    local = static_cast<const ZolvicClTuneParam*>(param)->tune_local_size;
    if (!HasTwoOrThreeDims(local)) {
      return Fail(ZOLVIC_ERR_BAD_ARG, "tune_param->tune_local_size.dim only suppose 2/3");
    }
  } else {
    const auto& fixed = *static_cast<const ZolvicClLwsParam*>(param);
    local = {
        fixed.dim,
        {static_cast<size_t>(fixed.x), static_cast<size_t>(fixed.y), static_cast<size_t>(fixed.z)}};
    if (!HasTwoOrThreeDims(local) || HasZero(local, 0, local.dim)) return FailParam();
  }
  // A two-dimensional size goes out with z cleared, so 8x4 with a leftover 7 becomes 8, 4, 0.
  if (local.dim == 2) local.size[2] = 0;
  *out = local;
  return ZOLVIC_OK;
}

int ZolvicUpdateTuneParam(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                          const ZolvicClWorkSize* global, ZolvicClTuneParam* tune_param,
                          const float times[3]) {
  if (!engine || !kernel || !global || !tune_param || !times) return FailNull();
  ZolvicClTuneParam& tune = *tune_param;
  // Checked before the first write, so a record of another size is left unchanged.
  if (tune.size != sizeof tune) return FailParam();
  tune.last_time = times[1] + (times[0] + times[2]);
  uint64_t room = 0;
  ZOLVIC_TRY(CheckStep(ZolvicClGetKernelWorkGroupSize(engine, kernel, &room),
                       "ZolvicClGetKernelWorkGroupSize fail"));

  ZolvicClWorkSize next{tune.tune_local_size.dim, {}};
  if (!HasTwoOrThreeDims(next)) return Fail(ZOLVIC_ERR_BAD_ARG, "size dim is error");
  // These checks keep zeros out of the doubling in `FindNext`. The minimum x is left out because x
  // goes on from the current candidate and does not begin again.
  if (HasZero(tune.tune_local_size, 0, next.dim) || HasZero(tune.min_local_size, 1, next.dim)) {
    return FailParam();
  }
  const bool found = FindNext(tune, *global, 0, true, room, next);
  // When nothing is left, `next_local_size` keeps its value and only the state tells the end.
  if (found) tune.next_local_size = next;
  tune.state = found ? ZOLVIC_CL_TUNE_SEARCHING : ZOLVIC_CL_TUNE_DONE;
  return ZOLVIC_OK;
}

int ZolvicClTuneKernel(ZolvicClTuneParam* tune_param) {
  if (!tune_param) return FailNull();
  ZolvicClTuneParam& tune = *tune_param;
  // A finished record returns at once with its earlier result; a caller that wants a new search
  // must reset the state first.
  if (tune.state == ZOLVIC_CL_TUNE_DONE) return ZOLVIC_OK;
  if (tune.runs < 1) return Fail(ZOLVIC_ERR_UNKNOWN, "tune run fail");
  if (!tune.run) return FailNull();
  // Taken here so that failures inside `MeanTime` are reported under this function.
  const CallSite here;

  for (double best = FLT_MAX;; tune.tune_local_size = tune.next_local_size) {
    // No new candidate yet, so that a round that finds none shows, the first one too.
    tune.next_local_size = tune.tune_local_size;
    double mean = 0;
    ZOLVIC_TRY(MeanTime(tune, mean, here));
    // Strictly less, so the earlier of two equally fast candidates is kept. Starting from FLT_MAX
    // lets the first ordinary mean win.
    if (mean < best) {
      tune.best_time = best = mean;
      tune.best_local_size = tune.tune_local_size;
    }
    if (tune.state == ZOLVIC_CL_TUNE_DONE) {
      tune.tune_local_size = tune.next_local_size;
      return ZOLVIC_OK;
    }
    // The run neither finished the search nor moved the candidate on. Going round again would time
    // the same size without end.
    if (Equal(tune.next_local_size, tune.tune_local_size)) {
      return Fail(ZOLVIC_ERR_UNKNOWN, "invalid tune size");
    }
  }
}

}  // namespace zolvic
