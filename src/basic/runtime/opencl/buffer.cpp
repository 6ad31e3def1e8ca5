#include "basic/runtime/opencl/buffer.h"

#include <utility>

#include "basic/mat/core/operands.h"

namespace zolvic {
namespace {

// Reports under the name of the variant that calls it.
int InitClBuffer(const ZolvicClEngine& engine, const ZolvicMat& mat, uint32_t mem_flags,
                 cl_mem_flags host_flags, void* host_ptr, ZolvicClMem& mem, CallSite site = {}) {
  // A crop right of column 0 that holds its source's last row reaches past the block with whole
  // pitches; the buffer ends where the block does.
  const uint64_t bytes = BytesInBlock(mat);
  cl_int error = CL_SUCCESS;
  cl_mem buffer =
      clCreateBuffer(engine.context.context, mem_flags | host_flags, bytes, host_ptr, &error);
  ZOLVIC_TRY(CheckCl(error, "clCreateBuffer fail", site));
  mem.kind = ZOLVIC_CL_KIND_BUFFER;
  mem.mat = &mat;
  mem.buffer = buffer;
  mem.buffer_bytes = bytes;
  mem.param.mem_flags = mem_flags;
  return ZOLVIC_OK;
}

// The variants take what ZolvicInitClBuffer has checked.
int InitClBufferWithHeapMem(ZolvicClEngine* /*engine*/, const ZolvicMat* /*mat*/,
                            ZolvicClMem* /*mem*/, const uint32_t* /*mem_flags*/) {
  return Fail(ZOLVIC_ERR_BAD_OP, "qcom does not support init clbuffer from heap mem");
}

int InitClBufferWithIonMem(ZolvicClEngine* engine, const ZolvicMat* mat, ZolvicClMem* mem,
                           const uint32_t* mem_flags) {
  cl_mem_ion_host_ptr ion = ClIonHostPtr(mat->mem_info.fd, mat->data);
  return InitClBuffer(*engine, *mat, *mem_flags, kClIonFlags, &ion, *mem);
}

int InitClBufferWithSvmMem(ZolvicClEngine* engine, const ZolvicMat* mat, ZolvicClMem* mem,
                           const uint32_t* mem_flags) {
  return InitClBuffer(*engine, *mat, *mem_flags, CL_MEM_USE_HOST_PTR, mat->data, *mem);
}

}  // namespace

int ZolvicInitClBuffer(ZolvicClEngine* engine, const ZolvicMat* mat, ZolvicClMem* mem,
                       const uint32_t* mem_flags) {
  if (!engine || !mat || !mem || !mem_flags) return FailNull();
  switch (mat->mem_info.type) {
    case ZOLVIC_MEM_HEAP:
      return InitClBufferWithHeapMem(engine, mat, mem, mem_flags);
    case ZOLVIC_MEM_ION:
      return InitClBufferWithIonMem(engine, mat, mem, mem_flags);
    case ZOLVIC_MEM_CL:
      return InitClBufferWithSvmMem(engine, mat, mem, mem_flags);
    default:
      return Fail(ZOLVIC_ERR_UNKNOWN, "only support ion mem");
  }
}

int ZolvicUnitClBuffer(ZolvicClEngine* engine, ZolvicClMem* mem) {
  if (!engine || !mem) return ZOLVIC_OK;
  if (mem->kind == ZOLVIC_CL_KIND_IMAGE) {
    if (mem->image) clReleaseMemObject(std::exchange(mem->image, nullptr));
    if (mem->buffer) clReleaseMemObject(std::exchange(mem->buffer, nullptr));
    mem->img_bytes = 0;
  } else if (mem->kind == ZOLVIC_CL_KIND_BUFFER) {
    if (mem->buffer) clReleaseMemObject(std::exchange(mem->buffer, nullptr));
    mem->buffer_bytes = 0;
  }
  ZolvicClImgDeAllocate(&mem->host.p_data);
  mem->mat = nullptr;
  mem->kind = ZOLVIC_CL_KIND_NONE;
  return ZOLVIC_OK;
}

void ZolvicClImgDeAllocate(void** p_data) {
  if (p_data) ZolvicFree(std::exchange(*p_data, nullptr));
}

}  // namespace zolvic
