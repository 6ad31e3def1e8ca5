// Local sizes that a caller fixes, or has searched for. The last argument of an OpenCL back end is
// null, a ZolvicClLwsParam or, with its tune switch set, a ZolvicClTuneParam.
#pragma once

#include "basic/runtime/opencl/kernel.h"

namespace zolvic {

struct ZolvicClLwsParam {
  uint32_t size;  // Of this record.
  uint32_t dim;
  int32_t x, y, z;
};

enum ZolvicClTuneState : uint32_t { ZOLVIC_CL_TUNE_SEARCHING = 1, ZOLVIC_CL_TUNE_DONE = 3 };

struct ZolvicClTuneParam {
  uint32_t size;                   // Of this record.
  int32_t runs;                    // Of each candidate.
  int32_t warmup_runs;             // Leading runs that do not count.
  int (*run)(ZolvicClTuneParam*);  // Runs the operation once, tuning with this record.
  void* user;
  ZolvicClWorkSize min_local_size;   // Where y and z begin again.
  float last_time;                   // Milliseconds, as is `best_time`.
  ZolvicClWorkSize tune_local_size;  // The candidate; the caller sets the first.
  ZolvicClWorkSize next_local_size;
  uint32_t state;
  double best_time;
  ZolvicClWorkSize best_local_size;
};

static_assert(sizeof(ZolvicClLwsParam) == 20 && sizeof(ZolvicClTuneParam) == 184);

int ZolvicGetLwsWithParam(const ZolvicClKernel* kernel, ZolvicClWorkSize* out, uint32_t tune,
                          const void* param);

// The first step of the back ends' local-size functions: with a record, the local size that it
// gives, in `out`, and `limit` untouched; without one, the kernel's work-group limit in `limit`,
// for the caller to shape. Null operands and failures are reported under `site`'s name.
int LocalSizeOrLimit(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                     uint32_t tune, const void* tune_param, uint64_t& limit, CallSite site);

// Records a run's time and finds the next candidate: sizes double, the last fastest, and only
// those that divide `global` and fit the kernel count.
int ZolvicUpdateTuneParam(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                          const ZolvicClWorkSize* global, ZolvicClTuneParam* tune_param,
                          const float times[3]);

// The whole search; it leaves the fastest candidate in `best_local_size`.
int ZolvicClTuneKernel(ZolvicClTuneParam* tune_param);

}  // namespace zolvic
