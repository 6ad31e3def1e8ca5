#pragma once

#include <adreno/adreno_stand_in.h>

#include <cstddef>
#include <vector>

#include "algos/bokeh/core/block_matcher.h"
#include "algos/bokeh/core/bokeh.h"
#include "support/back_ends.h"
#include "support/report_cases.h"

namespace zolvic {

struct BokehDeleter {
  void operator()(ZolvicBokehHandle* handle) const { ZolvicBokehUnit(&handle); }
};
using BokehPtr = std::unique_ptr<ZolvicBokehHandle, BokehDeleter>;

inline BokehPtr StartBokeh(uint32_t target, uint32_t threads) {
  const ZolvicBokehInitParam param = {threads, target, 0};
  int status = 0;
  return BokehPtr(ZolvicBokehInit(&param, &status));
}

// The target that runs a back end of the shared harness.
inline BokehPtr StartBokehFor(int impl, uint32_t threads = 4) {
  if (impl == ZOLVIC_IMPL_NONE) return StartBokeh(ZOLVIC_BOKEH_TARGET_NONE, threads);
  if (impl == ZOLVIC_IMPL_NEON) return StartBokeh(ZOLVIC_BOKEH_TARGET_ARM, threads);
  return StartBokeh(ZOLVIC_BOKEH_TARGET_QCOM_SM8250, threads);
}

// Gives the GPU stand-in's kernels a work-group limit of `items`.
inline void SetWorkGroupLimit(size_t items) {
  stand_in::Gpu gpu = stand_in::GetGpu();
  gpu.work_group_size = items;
  stand_in::SetGpu(gpu);
}

// What a GPU operation reports when the device's limit refuses its kernel's fixed local size: the
// run's check, then each caller up to `operation`, which says "kernels run error".
inline ExpectedReports LocalSizeRefused(const char* runner, const char* operation) {
  return {{ZOLVIC_ERR_BAD_ARG, "CheckKernelLocalSize", "local work size is bigger than max"},
          {ZOLVIC_ERR_UNKNOWN, "ZolvicRunClKernel", "CheckKernelLocalSize fail"},
          {ZOLVIC_ERR_UNKNOWN, runner, "ZolvicRunClKernel fail"},
          {ZOLVIC_ERR_UNKNOWN, operation, "kernels run error"}};
}

// A row of a table of the targets' wrappers: the target, the wrapper's name and the text that it
// reports or records.
struct WrapperCase {
  uint32_t target;
  const char* wrapper;
  const char* text;
};

// A block matcher's work buffer for images of `height` rows, in as many stripes as a handle of
// `stripes` threads cuts them into. It holds no zeros, and is valid until the next call.
inline void* BMWorkBuffer(const ZolvicStereoBMParam& param, int height, int stripes = 4) {
  static thread_local std::vector<uint8_t> buffer;
  buffer.assign(StereoBMBufferBytes(param, height) * stripes, 0xA5);
  return buffer.data();
}

}  // namespace zolvic
