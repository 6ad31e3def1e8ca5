#pragma once

#include <vector>

#include "algos/bokeh/core/block_matcher.h"
#include "algos/bokeh/core/bokeh.h"
#include "support/back_ends.h"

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
