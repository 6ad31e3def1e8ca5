/*
 * Allocates and frees shared virtual memory blocks through the process-wide engine, and hands them
 * between host and kernels by queueing maps and unmaps. The allocator pair at the end of the
 * unnamed namespace is offered as `kEngineSvmAllocator`; a new block leaves it mapped, ready for
 * the host. On a fine-grained device, map and unmap succeed without queueing or recording
 * anything.
 */
#include "basic/runtime/opencl/svm.h"

#include "basic/utils/log.h"

namespace zolvic {
namespace {

int RecordStatus(const void* ptr, uint32_t status) {
  return CheckStep(UtilsSetClMemStatus(ptr, status), "UtilsSetClMemStatus fail");
}

int UtilsAllocClMemBlock(uint64_t size, void** address) {
  ZolvicClEngine* engine = ZolvicGetClEngine();
  const uint32_t svm = engine->device.svm;
  if (svm == ZOLVIC_CL_SVM_NONE) return Fail(ZOLVIC_ERR_BAD_OP, "do not support svm");
  const cl_svm_mem_flags grain = svm == ZOLVIC_CL_SVM_FINE ? CL_MEM_SVM_FINE_GRAIN_BUFFER : 0;
  *address = clSVMAlloc(engine->context.context, CL_MEM_READ_WRITE | grain, size, 0);
  if (!*address) return Fail(ZOLVIC_ERR_NO_MEM, "clSVMAlloc fail");
  // The default means no tracking for a map, so the new block's status is neither read nor written
  // here.
  if (ZolvicClMapSvmMem(engine, *address, size, ZOLVIC_CL_TRACK_DEFAULT, nullptr) == ZOLVIC_OK) {
    return ZOLVIC_OK;
  }
  clSVMFree(engine->context.context, *address);
  return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicClMapSvmMem fail");
}

void UtilsDeAllocClMemBlock(void* address, bool mapped) {
  ZolvicClEngine* engine = ZolvicGetClEngine();
  // Tracking is off because the caller already says whether the block is mapped. A failed unmap is
  // only logged, and the block is still freed.
  if (mapped && ZolvicClUnmapSvmMem(engine, address, ZOLVIC_CL_TRACK_OFF, nullptr) != ZOLVIC_OK) {
    LOG_ERROR_HERE(kBasicTag, "ZolvicClUnmapSvmMem fail\n");
  }
  clSVMFree(engine->context.context, address);
}

}  // namespace

const SvmAllocator kEngineSvmAllocator = {UtilsAllocClMemBlock, UtilsDeAllocClMemBlock};

int ZolvicClMapSvmMem(ZolvicClEngine* engine, void* ptr, uint64_t size, int track,
                      ZolvicClEvent* ev) {
  if (!engine || !ptr) return FailNull();
  if (engine->device.svm == ZOLVIC_CL_SVM_FINE) return ZOLVIC_OK;
  const bool tracked = track == ZOLVIC_CL_TRACK_ON;
  if (tracked && UtilsGetClMemStatus(ptr) != ZOLVIC_CL_MEM_UNMAP) {
    return Fail(ZOLVIC_ERR_BAD_OP, "duplicate map cl mem");
  }
  cl_event event = nullptr;
  // The map is not blocking, so the event marks its end. A caller that takes it in `ev` must wait
  // for it before touching the block, although the status already says mapped.
  ZOLVIC_TRY(CheckCl(clEnqueueSVMMap(engine->queue.queue, CL_FALSE, CL_MAP_READ | CL_MAP_WRITE, ptr,
                                     size, 0, nullptr, &event),
                     "clEnqueueSVMMap fail"));
  KeepOrAwaitClEvent(engine, event, ev);
  return tracked ? RecordStatus(ptr, ZOLVIC_CL_MEM_MAP) : ZOLVIC_OK;
}

int ZolvicClUnmapSvmMem(ZolvicClEngine* engine, void* ptr, int track, ZolvicClEvent* ev) {
  if (!engine || !ptr) return FailNull();
  if (engine->device.svm == ZOLVIC_CL_SVM_FINE) return ZOLVIC_OK;
  // Unlike the map, the default counts as tracked here: a block whose status is not mapped is
  // refused before anything is queued.
  const bool tracked = track != ZOLVIC_CL_TRACK_OFF;
  if (tracked && UtilsGetClMemStatus(ptr) != ZOLVIC_CL_MEM_MAP) {
    return Fail(ZOLVIC_ERR_BAD_OP, "cl mem has not map");
  }
  cl_event event = nullptr;
  ZOLVIC_TRY(CheckCl(clEnqueueSVMUnmap(engine->queue.queue, ptr, 0, nullptr, &event),
                     "clEnqueueSVMUnmap fail"));
  KeepOrAwaitClEvent(engine, event, ev);
  return tracked ? RecordStatus(ptr, ZOLVIC_CL_MEM_UNMAP) : ZOLVIC_OK;
}

}  // namespace zolvic
