// OpenCL buffers that lie directly over a matrix in ION or shared virtual memory.
#pragma once

#include "basic/mat/core/mat.h"
#include "basic/runtime/opencl/engine.h"

namespace zolvic {

struct ZolvicClImageParam {
  uint32_t mem_flags;
  uint32_t channel_order;
  uint32_t channel_data_type;
  uint32_t width;
  uint32_t height;
  uint32_t depth;    // Of a 3D image; at least 2.
  uint32_t no_copy;  // 0: an image in a block of its own gets the matrix's content.
};

// The ION block that holds an image's pixels, at the pitches that the driver asks for.
struct ZolvicClImgHost {
  void* p_data;
  int32_t fd;
  size_t img_row_pitch;
  size_t img_slice_pitch;
};

enum ZolvicClMemKind : uint32_t {
  ZOLVIC_CL_KIND_NONE,
  ZOLVIC_CL_KIND_BUFFER,
  ZOLVIC_CL_KIND_IMAGE
};

// A buffer or an image. It starts zeroed, and its matrix must outlive it.
struct ZolvicClMem {
  uint32_t kind;
  const ZolvicMat* mat;
  ZolvicClImgHost host;
  cl_mem buffer;  // Also the one under an image over shared virtual memory.
  union {
    cl_mem image;           // Of an image.
    uint64_t buffer_bytes;  // Of a buffer: its size, the matrix's data bytes within its block.
  };
  uint64_t img_bytes;        // Of an image: the matrix's data bytes.
  ZolvicClImageParam param;  // Of a buffer, only `mem_flags`.
};

// The flags and the host pointer of an object over ION memory.
inline constexpr cl_mem_flags kClIonFlags = CL_MEM_USE_HOST_PTR | CL_MEM_EXT_HOST_PTR_QCOM;
inline cl_mem_ion_host_ptr ClIonHostPtr(int fd, void* address) {
  return {{CL_MEM_ION_HOST_PTR_QCOM, CL_MEM_HOST_IOCOHERENT_QCOM}, fd, address};
}

// -6 for a matrix on the heap.
int ZolvicInitClBuffer(ZolvicClEngine* engine, const ZolvicMat* mat, ZolvicClMem* mem,
                       const uint32_t* mem_flags);

// There is nothing to copy: kernels write the matrix itself.
inline int ZolvicCopyClBuffer2HostMat(ZolvicClEngine* /*engine*/, ZolvicClMem* /*mem*/,
                                      int /*sync*/) {
  return ZOLVIC_OK;
}

// Releases a record of any kind, also an empty or half-filled one.
int ZolvicUnitClBuffer(ZolvicClEngine* engine, ZolvicClMem* mem);
void ZolvicClImgDeAllocate(void** p_data);

}  // namespace zolvic
