#include "basic/runtime/opencl/image.h"

#include <algorithm>
#include <cstring>

#include "basic/mat/core/operands.h"

namespace zolvic {
namespace {

cl_image_format FormatOf(const ZolvicClImageParam& param) {
  return {param.channel_order, param.channel_data_type};
}

// These helpers report under their caller's name.
int QueryPitch(const ZolvicClEngine& engine, const ZolvicClImageParam& param, cl_uint name,
               size_t& pitch, CallSite site = {}) {
  const cl_image_format format = FormatOf(param);
  const cl_int error = clGetDeviceImageInfoQCOM(engine.device.id, param.width, param.height,
                                                &format, name, sizeof pitch, &pitch, nullptr);
  ZOLVIC_TRY(CheckCl(error, "clGetDeviceImageInfoQCOM fail", site));
  // A pitch of 0 would make the block too small for the rows, and fails as the query does.
  return pitch != 0 ? ZOLVIC_OK : Fail(ZOLVIC_ERR_UNKNOWN, "clGetDeviceImageInfoQCOM fail", site);
}

void FillRecord(const ZolvicMat& mat, const ZolvicClImageParam& param, cl_mem image,
                ZolvicClMem& mem) {
  mem.kind = ZOLVIC_CL_KIND_IMAGE;
  mem.mat = &mat;
  mem.image = image;
  mem.img_bytes = mat.data_bytes;
  mem.param = param;
}

int InitClImage2DWithSvmMem(ZolvicClEngine* engine, const ZolvicMat* mat, ZolvicClMem* mem,
                            const ZolvicClImageParam* param) {
  if (!engine || !mat || !mem || !param) return FailNull();
  const uint32_t align = engine->device.image_pitch_align;
  ZOLVIC_TRY(Require(align != 0 && mat->pitch % align == 0,
                     "mat pitch do not align to image_pitch_align"));
  // The buffer that an SVM buffer would be, reported as this image's own step.
  cl_int error = CL_SUCCESS;
  ClOwner<cl_mem> buffer(clCreateBuffer(engine->context.context,
                                        param->mem_flags | CL_MEM_USE_HOST_PTR, BytesInBlock(*mat),
                                        mat->data, &error));
  ZOLVIC_TRY(CheckCl(error, "clCreateBuffer fail"));

  const cl_image_format format = FormatOf(*param);
  cl_image_desc desc{};
  desc.image_type = CL_MEM_OBJECT_IMAGE2D;
  desc.image_width = param->width;
  desc.image_height = param->height;
  desc.image_row_pitch = mat->pitch;
  desc.buffer = buffer.get();
  cl_mem image =
      clCreateImage(engine->context.context, param->mem_flags, &format, &desc, nullptr, &error);
  ZOLVIC_TRY(CheckCl(error, "clCreateImage fail"));
  mem->buffer = buffer.release();
  FillRecord(*mat, *param, image, *mem);
  return ZOLVIC_OK;
}

// A `depth` of 1 makes a 2D image. A block that the record already has is used as it is. Reports
// under the name of the variant that calls it.
int InitClImageWithIonMem(ZolvicClEngine& engine, const ZolvicMat& mat, ZolvicClMem& mem,
                          const ZolvicClImageParam& param, uint32_t depth, CallSite site) {
  ZolvicClImgHost& host = mem.host;
  if (!host.p_data) {
    ZolvicClImageParam block = param;
    block.depth = depth;
    if (ZolvicClImgAllocateIon(&engine, &block, &host) != ZOLVIC_OK) {
      // The 3D variant reports its failure as a new one.
      return depth == 1 ? PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicClImgAllocate fail", site)
                        : Fail(ZOLVIC_ERR_UNKNOWN, "ZolvicClImagAllocate fail", site);
    }
  }

  cl_context context = engine.context.context;
  const cl_mem_flags flags = param.mem_flags | kClIonFlags;
  const cl_image_format format = FormatOf(param);
  cl_mem_ion_host_ptr ion = ClIonHostPtr(host.fd, host.p_data);
  cl_int error = CL_SUCCESS;
  cl_mem image = depth == 1
                     ? clCreateImage2D(context, flags, &format, param.width, param.height,
                                       host.img_row_pitch, &ion, &error)
                     : clCreateImage3D(context, flags, &format, param.width, param.height, depth,
                                       host.img_row_pitch, host.img_slice_pitch, &ion, &error);
  if (error != CL_SUCCESS) {
    ZolvicClImgDeAllocate(&host.p_data);
    return Fail(ZOLVIC_ERR_UNKNOWN, "clCreateImage fail", site);
  }
  FillRecord(mat, param, image, mem);
  if (depth == 1) mem.buffer = nullptr;  // A 2D image over ION has no buffer; a 3D one leaves it.
  if (param.no_copy) return ZOLVIC_OK;
  if (depth > 1) return ZolvicClImage3DCopy(&engine, &mem, 0);
  ZolvicClImage2DCopy(&engine, &mem, 0);  // A 2D image stands whether its copy is made or not.
  return ZOLVIC_OK;
}

int CopyImage(const ZolvicClMem& mem, uint32_t depth, bool to_image) {
  const ZolvicMat& mat = *mem.mat;
  if (!mem.host.p_data) return FailNull();
  if (ElemBytes(mat.elem_type) == 0) return Fail(ZOLVIC_ERR_UNKNOWN, "get elem type fail");

  // The matrix's rows, but no more rows, slices or bytes of a row than the block holds.
  const int rows = std::min<int64_t>(mat.height(), mem.param.height);
  const int bytes = std::min(BytesOf(mat).row_bytes(), mem.host.img_row_pitch);
  for (int z = 0; z < std::min<int64_t>(PlaneCount(mat), depth); ++z) {
    const PlaneView<uint8_t> plane{BytesOf(mat, z).data, bytes, rows, 1, mat.pitch};
    const PlaneView<uint8_t> slice{
        static_cast<uint8_t*>(mem.host.p_data) + z * mem.host.img_slice_pitch, bytes, rows, 1,
        static_cast<int>(mem.host.img_row_pitch)};
    to_image ? CopyPlane(plane, slice) : CopyPlane(slice, plane);
  }
  return ZOLVIC_OK;
}

void* MapImage(ZolvicClEngine& engine, const ZolvicClMem& mem, size_t depth, size_t* row_pitch,
               size_t* slice_pitch, ZolvicClEvent* ev, CallSite site) {
  const size_t origin[3] = {};
  const size_t region[3] = {mem.param.width, mem.param.height, depth};
  cl_event event = nullptr;
  cl_int error = CL_SUCCESS;
  void* mapped =
      clEnqueueMapImage(engine.queue.queue, mem.image, CL_FALSE, CL_MAP_READ | CL_MAP_WRITE, origin,
                        region, row_pitch, slice_pitch, 0, nullptr, &event, &error);
  if (error != CL_SUCCESS) return FailWithNull(ZOLVIC_ERR_UNKNOWN, "clEnqueueMapImage fail", site);
  KeepOrAwaitClEvent(&engine, event, ev);
  return mapped;
}

int UnmapImage(ZolvicClEngine* engine, ZolvicClMem* mem, void* mapped, ZolvicClEvent* event,
               CallSite site) {
  if (!engine || !mem || !mapped) return FailNull(site);
  cl_event done = nullptr;
  ZOLVIC_TRY(
      CheckCl(clEnqueueUnmapMemObject(engine->queue.queue, mem->image, mapped, 0, nullptr, &done),
              "clEnqueueUnmapMemObject fail", site));
  KeepOrAwaitClEvent(engine, done, event);
  return ZOLVIC_OK;
}

int InitClImage2DWithIonMem(ZolvicClEngine* engine, const ZolvicMat* mat, ZolvicClMem* mem,
                            const ZolvicClImageParam* param) {
  if (!engine || !mat || !mem || !param) return FailNull();
  return InitClImageWithIonMem(*engine, *mat, *mem, *param, 1, {});
}

// Takes what ZolvicInitClImage3D has checked.
int InitClImage3DWithIonMem(ZolvicClEngine* engine, const ZolvicMat* mat, ZolvicClMem* mem,
                            const ZolvicClImageParam* param) {
  return InitClImageWithIonMem(*engine, *mat, *mem, *param, param->depth, {});
}

}  // namespace

int ZolvicInitClImage2D(ZolvicClEngine* engine, const ZolvicMat* mat, ZolvicClMem* mem,
                        const ZolvicClImageParam* param) {
  if (!engine || !mat || !mem || !param) return FailNull();
  ZOLVIC_TRY(Require(PlaneCount(*mat) == 1, "mat shape error for ZolvicInitClImage2D"));
  switch (mat->mem_info.type) {
    case ZOLVIC_MEM_CL:
      return InitClImage2DWithSvmMem(engine, mat, mem, param);
    case ZOLVIC_MEM_ION:
      return InitClImage2DWithIonMem(engine, mat, mem, param);
    default:
      return Fail(ZOLVIC_ERR_UNKNOWN, "only support ion mem");
  }
}

int ZolvicInitClImage3D(ZolvicClEngine* engine, const ZolvicMat* mat, ZolvicClMem* mem,
                        const ZolvicClImageParam* param) {
  if (!engine || !mat || !mem || !param) return FailNull();
  ZOLVIC_TRY(Require(mat->planar(), "mat shape error for ZolvicInitClImage3D"));
  if (param->depth <= 1) return Fail(ZOLVIC_ERR_NULL_PTR, "param->depth must greater 1");
  if (mat->mem_info.type != ZOLVIC_MEM_ION) return Fail(ZOLVIC_ERR_UNKNOWN, "only support ion mem");
  return InitClImage3DWithIonMem(engine, mat, mem, param);
}

int ZolvicClImgAllocateImpl(ZolvicClEngine* engine, const ZolvicClImageParam* param,
                            ZolvicClImgHost* host, uint32_t mem_type) {
  if (mem_type != ZOLVIC_MEM_ION) return Fail(ZOLVIC_ERR_UNKNOWN, "only suppose ion mem type");
  return ZolvicClImgAllocateIon(engine, param, host);
}

int ZolvicClImgAllocateIon(ZolvicClEngine* engine, const ZolvicClImageParam* param,
                           ZolvicClImgHost* host) {
  if (!engine || !param || !host) return FailNull();
  ZOLVIC_TRY(Require(!host->p_data, "p_data must be null ptr"));
  ZOLVIC_TRY(QueryPitch(*engine, *param, CL_IMAGE_ROW_PITCH, host->img_row_pitch));
  size_t padding = 0;
  ZOLVIC_TRY(CheckCl(clGetDeviceInfo(engine->device.id, CL_DEVICE_EXT_MEM_PADDING_IN_BYTES_QCOM,
                                     sizeof padding, &padding, nullptr),
                     "clGetDeviceImageInfoQCOM fail"));

  size_t bytes = host->img_row_pitch * param->height;
  if (param->depth > 1) {
    ZOLVIC_TRY(QueryPitch(*engine, *param, CL_IMAGE_SLICE_PITCH, host->img_slice_pitch));
    if (host->img_slice_pitch % host->img_row_pitch != 0) {
      return Fail(ZOLVIC_ERR_UNKNOWN, "img_row_pitch must be divisible by img_slice_pitch");
    }
    bytes = host->img_slice_pitch * param->depth;
  }

  Block<void> block(ZolvicAllocateIon(bytes + padding));
  if (!block) return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicAllocateIon fail");
  ZolvicMemInfo info;
  ZOLVIC_TRY(CheckStep(ZolvicGetMemInfo(block.get(), &info), "ZolvicGetMemInfo fail"));
  host->p_data = block.release();
  host->fd = info.fd;
  return ZOLVIC_OK;
}

int ZolvicClImage2DCopy(ZolvicClEngine* engine, ZolvicClMem* mem, int direction) {
  if (!engine || !mem || !mem->mat) return FailNull();
  if (mem->mat->mem_info.type != ZOLVIC_MEM_ION) return ZOLVIC_OK;
  return CopyImage(*mem, 1, direction == 0);
}

int ZolvicClImage3DCopy(ZolvicClEngine* engine, ZolvicClMem* mem, int direction) {
  if (!engine || !mem || !mem->mat) return FailNull();
  return CopyImage(*mem, mem->param.depth, direction == 0);
}

void* ZolvicMapClImage2D(ZolvicClEngine* engine, ZolvicClMem* mem, size_t* row_pitch,
                         ZolvicClEvent* event) {
  if (!engine || !mem || !row_pitch) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  return MapImage(*engine, *mem, 1, row_pitch, nullptr, event, {});
}

void* ZolvicMapClImage3D(ZolvicClEngine* engine, ZolvicClMem* mem, size_t* row_pitch,
                         size_t* slice_pitch, ZolvicClEvent* event) {
  if (!engine || !mem || !row_pitch || !slice_pitch) {
    return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  }
  return MapImage(*engine, *mem, mem->param.depth, row_pitch, slice_pitch, event, {});
}

int ZolvicUnmapClImage2D(ZolvicClEngine* engine, ZolvicClMem* mem, void* mapped,
                         ZolvicClEvent* event) {
  return UnmapImage(engine, mem, mapped, event, {});
}

int ZolvicUnmapClImage3D(ZolvicClEngine* engine, ZolvicClMem* mem, void* mapped,
                         ZolvicClEvent* event) {
  return UnmapImage(engine, mem, mapped, event, {});
}

}  // namespace zolvic
