#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

struct SplatLayout;

// One stripe of rows on the pool, which writes and sorts the pairs of its rows.
struct ThreadInitSplatTask {
  int status;  // The stripe's, once it has run.
  const SplatLayout* layout;
  int first, end;
  uint32_t* pairs;
  uint32_t* count;  // Of the pairs that it wrote.
};

// The pool task of one stripe; its argument is a ThreadInitSplatTask.
int ThreadInitSplatCallBack(ZolvicTask* task);

// One sorted run for each thread, but at most eight. No cell of the lattice spans two runs.
int ThreadInitSplatNeon(ZolvicBokehHandle* handle, uint32_t base, uint8_t base_field,
                        ZolvicSplatParam* param, uint32_t* pairs);

}  // namespace zolvic
