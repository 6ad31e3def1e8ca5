// A search of an OpenCL kernel's local size that a test drives through its own call.
#pragma once

#include <functional>
#include <utility>

#include "basic/runtime/opencl/tuning.h"

namespace zolvic {

// Two runs a candidate, the first to warm up, from a local size of (1, 1); each run is `run`, which
// passes the record on to the operation under test.
struct TuningSearch {
  explicit TuningSearch(std::function<int(ZolvicClTuneParam*)> each) : run(std::move(each)) {
    tune.size = sizeof tune;
    tune.runs = 2;
    tune.warmup_runs = 1;
    tune.user = this;
    tune.min_local_size = tune.tune_local_size = {2, {1, 1}};
    tune.run = [](ZolvicClTuneParam* param) {
      return static_cast<TuningSearch*>(param->user)->run(param);
    };
  }
  TuningSearch(const TuningSearch&) = delete;
  TuningSearch& operator=(const TuningSearch&) = delete;

  std::function<int(ZolvicClTuneParam*)> run;
  ZolvicClTuneParam tune{};
};

}  // namespace zolvic
