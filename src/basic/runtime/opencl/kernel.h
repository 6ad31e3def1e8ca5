// Kernel objects, their launch, and events. A back end uses these through ClRun, in cl_run.h.
#pragma once

#include <vector>

#include "basic/runtime/opencl/program.h"

namespace zolvic {

// For one run on one thread.
struct ZolvicClKernel {
  uint32_t inited;
  char name[64];  // Set by the caller before the init.
  ZolvicClProgram* program;
  cl_kernel kernel;
};

struct ZolvicClKernelArg {
  uint64_t size;
  const void* value;
};
using ClKernelArgs = std::vector<ZolvicClKernelArg>;

struct ZolvicClWorkSize {
  uint32_t dim;    // 2 or 3.
  size_t size[3];  // The third is 0 in two dimensions.
};

struct ZolvicClEvent {
  uint32_t valid;
  cl_event event;
};

struct ZolvicClSampler {
  uint32_t inited;
  cl_sampler sampler;
};

int ZolvicInitClKernel(ZolvicClEngine* engine, const ZolvicClProgramDesc* desc,
                       ZolvicClKernel* kernel);
int ZolvicUnitClKernel(ZolvicClEngine* engine, ZolvicClKernel* kernel);
int ZolvicSetClKernelArg(ZolvicClEngine* engine, ZolvicClKernel* kernel, const ClKernelArgs* args);
int ZolvicClGetKernelWorkGroupSize(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                                   uint64_t* out);

// Rounds `global` up to whole work-groups where the device needs that. `local` may be null.
int CheckKernelLocalSize(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                         ZolvicClWorkSize* global, const ZolvicClWorkSize* local);

// Enqueue without waiting. `offset`, `local` and `wait` may be null.
int ZolvicRunClKernel(ZolvicClEngine* engine, ZolvicClKernel* kernel, const ClKernelArgs* args,
                      ZolvicClWorkSize* global, const ZolvicClWorkSize* local,
                      const std::vector<ZolvicClEvent>* wait, ZolvicClEvent* out);
int ZolvicRunClKernelWithOffset(ZolvicClEngine* engine, ZolvicClKernel* kernel,
                                const ClKernelArgs* args, const ZolvicClWorkSize* offset,
                                ZolvicClWorkSize* global, const ZolvicClWorkSize* local,
                                const std::vector<ZolvicClEvent>* wait, ZolvicClEvent* out);

int ZolvicWaitClEvent(ZolvicClEngine* engine, const ZolvicClEvent* ev);
int ZolvicReleaseClEvent(ZolvicClEngine* engine, ZolvicClEvent* ev);

// Gives a command's event to `ev`, or without one waits for it and releases it.
void KeepOrAwaitClEvent(ZolvicClEngine* engine, cl_event event, ZolvicClEvent* ev);

// In milliseconds: queued to submitted, submitted to started, started to ended.
int ZolvicGetClEventProfiling(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                              const ZolvicClEvent* ev, float times[3], int print);

int ZolvicInitClSampler(ZolvicClEngine* engine, ZolvicClSampler* s, uint32_t normalized_coords,
                        uint32_t addressing_mode, uint32_t filter_mode);
int ZolvicUnitClSampler(ZolvicClEngine* engine, ZolvicClSampler* s);

}  // namespace zolvic
