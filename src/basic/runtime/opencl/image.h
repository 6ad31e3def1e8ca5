// OpenCL images of matrices, released by ZolvicUnitClBuffer. A 2D image lies directly over shared
// virtual memory; an ION matrix is copied into a block that has the driver's pitches.
#pragma once

#include "basic/runtime/opencl/buffer.h"
#include "basic/runtime/opencl/kernel.h"

namespace zolvic {

int ZolvicInitClImage2D(ZolvicClEngine* engine, const ZolvicMat* mat, ZolvicClMem* mem,
                        const ZolvicClImageParam* param);
// The planes of a planar ION matrix are the slices.
int ZolvicInitClImage3D(ZolvicClEngine* engine, const ZolvicMat* mat, ZolvicClMem* mem,
                        const ZolvicClImageParam* param);

int ZolvicClImgAllocateImpl(ZolvicClEngine* engine, const ZolvicClImageParam* param,
                            ZolvicClImgHost* host, uint32_t mem_type);
int ZolvicClImgAllocateIon(ZolvicClEngine* engine, const ZolvicClImageParam* param,
                           ZolvicClImgHost* host);

// Direction 0 is from the matrix to the image, any other back. Only what both have is copied:
// the matrix's rows, each within the image's row pitch.
int ZolvicClImage2DCopy(ZolvicClEngine* engine, ZolvicClMem* mem, int direction);
int ZolvicClImage3DCopy(ZolvicClEngine* engine, ZolvicClMem* mem, int direction);

// They wait unless `event` is there to take the command's event.
void* ZolvicMapClImage2D(ZolvicClEngine* engine, ZolvicClMem* mem, size_t* row_pitch,
                         ZolvicClEvent* event);
void* ZolvicMapClImage3D(ZolvicClEngine* engine, ZolvicClMem* mem, size_t* row_pitch,
                         size_t* slice_pitch, ZolvicClEvent* event);
int ZolvicUnmapClImage2D(ZolvicClEngine* engine, ZolvicClMem* mem, void* mapped,
                         ZolvicClEvent* event);
int ZolvicUnmapClImage3D(ZolvicClEngine* engine, ZolvicClMem* mem, void* mapped,
                         ZolvicClEvent* event);

}  // namespace zolvic
