#include "basic/runtime/opencl/kernel.h"

#include <utility>

#include "basic/runtime/opencl/device.h"
#include "basic/utils/log.h"
#include "basic/utils/saturate.h"

namespace zolvic {

int ZolvicInitClKernel(ZolvicClEngine* engine, const ZolvicClProgramDesc* desc,
                       ZolvicClKernel* kernel) {
  if (!engine || !desc || !kernel) return FailNull();
  ZOLVIC_TRY(CheckNotInited(kernel->inited));
  kernel->program = ZolvicGetClProgram(engine, desc);
  if (!kernel->program) return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicGetClProgram fail");
  cl_int error = CL_SUCCESS;
  kernel->kernel = clCreateKernel(kernel->program->program.get(), kernel->name, &error);
  ZOLVIC_TRY(CheckCl(error, "clCreateKernel fail"));
  kernel->inited = 1;
  return ZOLVIC_OK;
}

int ZolvicUnitClKernel(ZolvicClEngine* engine, ZolvicClKernel* kernel) {
  if (!engine || !kernel || !kernel->inited) return ZOLVIC_OK;
  kernel->inited = 0;
  kernel->program = nullptr;
  clReleaseKernel(std::exchange(kernel->kernel, nullptr));
  return ZOLVIC_OK;
}

int ZolvicSetClKernelArg(ZolvicClEngine* engine, ZolvicClKernel* kernel, const ClKernelArgs* args) {
  if (!engine || !kernel || !args) return FailNull();
  if (args->empty()) return Fail(ZOLVIC_ERR_UNKNOWN, "arg list is empty");
  cl_uint index = 0;
  for (const ZolvicClKernelArg& arg : *args) {
    ZOLVIC_TRY(CheckCl(clSetKernelArg(kernel->kernel, index++, arg.size, arg.value),
                       "clSetKernelArg fail"));
  }
  return ZOLVIC_OK;
}

int ZolvicClGetKernelWorkGroupSize(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                                   uint64_t* out) {
  if (out) *out = 0;
  if (!engine || !kernel || !kernel->inited || !out) return FailNull();
  return CheckCl(clGetKernelWorkGroupInfo(kernel->kernel, engine->device.id,
                                          CL_KERNEL_WORK_GROUP_SIZE, sizeof *out, out, nullptr),
                 "clGetKernelWorkGroupInfo fail");
}

int CheckKernelLocalSize(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                         ZolvicClWorkSize* global, const ZolvicClWorkSize* local) {
  if (!engine || !kernel || !global) return FailNull();
  uint64_t room = 0;
  ZOLVIC_TRY(CheckStep(ZolvicClGetKernelWorkGroupSize(engine, kernel, &room),
                       "ZolvicClGetKernelWorkGroupSize fail"));
  if (global->dim != 2 && global->dim != 3) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "global work size dim error");
  }
  if (!local) return ZOLVIC_OK;
  if (local->dim != global->dim) {
    return Fail(ZOLVIC_ERR_BAD_ARG,
                "global work size and local work size have different dimensions");
  }
  for (uint32_t i = 0; i < local->dim; ++i) {
    if (local->size[i] == 0) return Fail(ZOLVIC_ERR_BAD_ARG, "local work size is 0");
    room /= local->size[i];  // Unlike the sizes' product, this cannot overflow.
  }
  if (room == 0) return Fail(ZOLVIC_ERR_BAD_ARG, "local work size is bigger than max");

  if (ZolvicClIsAdreno6xx(engine)) return ZOLVIC_OK;
  for (uint32_t i = 0; i < local->dim; ++i) {
    global->size[i] = AlignUp(global->size[i], local->size[i]);
  }
  return ZOLVIC_OK;
}

namespace {

// Both runs, each reporting under its own name.
int RunKernel(ZolvicClEngine* engine, ZolvicClKernel* kernel, const ClKernelArgs* args,
              const ZolvicClWorkSize* offset, ZolvicClWorkSize* global,
              const ZolvicClWorkSize* local, const std::vector<ZolvicClEvent>* wait,
              ZolvicClEvent* out, CallSite site) {
  if (!engine || !kernel || !args || !global || !out) return FailNull(site);
  ZOLVIC_TRY(CheckStep(CheckKernelLocalSize(engine, kernel, global, local),
                       "CheckKernelLocalSize fail", site));

  // The wait list: the handles of the records, in order. Without a block for them the driver
  // refuses the list, and the enqueue reports it.
  const size_t wait_count = wait ? wait->size() : 0;
  const Block<cl_event[]> events = wait_count ? AllocateArray<cl_event>(wait_count) : nullptr;
  for (size_t i = 0; events && i < wait_count; ++i) events[i] = (*wait)[i].event;

  cl_event event = nullptr;
  ZOLVIC_TRY(CheckCl(
      clEnqueueNDRangeKernel(engine->queue.queue, kernel->kernel, global->dim,
                             offset ? offset->size : nullptr, global->size,
                             local ? local->size : nullptr, wait_count, events.get(), &event),
      "clEnqueueNDRangeKernel fail", site));
  *out = {1, event};
  return ZOLVIC_OK;
}

}  // namespace

int ZolvicRunClKernel(ZolvicClEngine* engine, ZolvicClKernel* kernel, const ClKernelArgs* args,
                      ZolvicClWorkSize* global, const ZolvicClWorkSize* local,
                      const std::vector<ZolvicClEvent>* wait, ZolvicClEvent* out) {
  return RunKernel(engine, kernel, args, nullptr, global, local, wait, out, {});
}

int ZolvicRunClKernelWithOffset(ZolvicClEngine* engine, ZolvicClKernel* kernel,
                                const ClKernelArgs* args, const ZolvicClWorkSize* offset,
                                ZolvicClWorkSize* global, const ZolvicClWorkSize* local,
                                const std::vector<ZolvicClEvent>* wait, ZolvicClEvent* out) {
  return RunKernel(engine, kernel, args, offset, global, local, wait, out, {});
}

int ZolvicWaitClEvent(ZolvicClEngine* engine, const ZolvicClEvent* ev) {
  if (!engine || !ev || !ev->event || ev->valid != 1) return FailNull();
  return CheckCl(clWaitForEvents(1, &ev->event), "clWaitForEvents fail");
}

int ZolvicReleaseClEvent(ZolvicClEngine* engine, ZolvicClEvent* ev) {
  if (engine && ev && ev->event && ev->valid == 1) {
    clReleaseEvent(std::exchange(ev->event, nullptr));
  }
  return ZOLVIC_OK;
}

void KeepOrAwaitClEvent(ZolvicClEngine* engine, cl_event event, ZolvicClEvent* ev) {
  if (ev) {
    ev->event = event;
    return;
  }
  ZolvicClEvent own{1, event};
  ZolvicWaitClEvent(engine, &own);
  ZolvicReleaseClEvent(engine, &own);
}

int ZolvicGetClEventProfiling(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                              const ZolvicClEvent* ev, float times[3], int print) {
  static constexpr cl_profiling_info kStages[] = {
      CL_PROFILING_COMMAND_QUEUED, CL_PROFILING_COMMAND_SUBMIT, CL_PROFILING_COMMAND_START,
      CL_PROFILING_COMMAND_END};
  if (!engine || !kernel || !ev || !times || !ev->event) return FailNull();
  cl_ulong nanoseconds[4] = {};
  for (int i = 0; i < 4; ++i) {
    ZOLVIC_TRY(CheckCl(
        clGetEventProfilingInfo(ev->event, kStages[i], sizeof(cl_ulong), &nanoseconds[i], nullptr),
        "clGetEventProfilingInfo fail"));
  }
  for (int i = 0; i < 3; ++i) {
    times[i] = static_cast<float>(static_cast<double>(nanoseconds[i + 1] - nanoseconds[i]) * 1e-6);
  }
  if (!print) return ZOLVIC_OK;
  LOG_DEBUG(kBasicTag, "kernel(%s) profiling\n", kernel->name);
  LOG_DEBUG(kBasicTag, "    queued->submit : %.2fms\n", times[0]);
  LOG_DEBUG(kBasicTag, "    submit->start  : %.2fms\n", times[1]);
  LOG_DEBUG(kBasicTag, "    start->end     : %.2fms\n", times[2]);
  return ZOLVIC_OK;
}

int ZolvicInitClSampler(ZolvicClEngine* engine, ZolvicClSampler* s, uint32_t normalized_coords,
                        uint32_t addressing_mode, uint32_t filter_mode) {
  if (!engine || !s) return FailNull();
  // The flag is not asked: a record is filled anew, also one that a release left flagged.
  const cl_sampler_properties props[] = {CL_SAMPLER_NORMALIZED_COORDS,
                                         normalized_coords,
                                         CL_SAMPLER_ADDRESSING_MODE,
                                         addressing_mode,
                                         CL_SAMPLER_FILTER_MODE,
                                         filter_mode,
                                         0};
  cl_int error = CL_SUCCESS;
  cl_sampler sampler = clCreateSamplerWithProperties(engine->context.context, props, &error);
  ZOLVIC_TRY(CheckCl(error, "clCreateSamplerWithProperties fail"));
  *s = {1, sampler};
  return ZOLVIC_OK;
}

// Only the handle is cleared; the flag stays as it was.
int ZolvicUnitClSampler(ZolvicClEngine* engine, ZolvicClSampler* s) {
  if (engine && s && s->sampler && s->inited == 1) {
    clReleaseSampler(std::exchange(s->sampler, nullptr));
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
