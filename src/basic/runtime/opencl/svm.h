// Shared virtual memory. Unless the device has it fine-grained, a block is either mapped, for the
// host, or unmapped, for kernels.
#pragma once

#include "basic/runtime/opencl/kernel.h"

namespace zolvic {

// Whether the memory manager's map status is checked and updated. By default an unmap does that
// and a map does not.
enum ZolvicClTrack : int { ZOLVIC_CL_TRACK_DEFAULT, ZOLVIC_CL_TRACK_ON, ZOLVIC_CL_TRACK_OFF };

// `ptr` is the start of a block. They wait unless `ev` is there to take the event.
int ZolvicClMapSvmMem(ZolvicClEngine* engine, void* ptr, uint64_t size, int track,
                      ZolvicClEvent* ev);
int ZolvicClUnmapSvmMem(ZolvicClEngine* engine, void* ptr, int track, ZolvicClEvent* ev);

// Draws on the process-wide engine.
extern const SvmAllocator kEngineSvmAllocator;

}  // namespace zolvic
