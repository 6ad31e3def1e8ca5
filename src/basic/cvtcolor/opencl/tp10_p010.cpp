// TP10 to P010. Both are image formats of the driver, which alone knows how TP10 is packed.
#include "basic/cvtcolor/cvtcolor.h"
#include "basic/cvtcolor/frame.h"
#include "basic/cvtcolor/opencl/tp10_p010.cl.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
#include "basic/runtime/opencl/cl_run.h"
#include "basic/utils/saturate.h"

#include <cstdio>

namespace zolvic {

namespace {

// Its output flag, 1, is not read.
constexpr ZolvicClKernelDescId kTp10ToP010 = {
    ZOLVIC_CVT_TP102P010, 1, {"cvtcolor_tp10_p010", kTp10P010Cl, "Tp102P010"}};
// The side in luma pixels of the square that one work item converts.
constexpr int kBlockSide = 4;
// Shared by the pitch queries and the padding query.
constexpr char kQueryFailed[] = "clGetDeviceImageInfoQCOM fail";

// The images of one run, and the block with the driver's pitches that the kernel writes.
struct Images {
  // The members are destroyed after this body, in reverse order of declaration: the images go
  // first and `block` later. Declaring `block` below the images would free the memory while images
  // over it still exist.
  ~Images() {
    ZolvicReleaseClEvent(engine, &event);
    ZolvicUnitClKernel(engine, &kernel);
    ZolvicUnitClSampler(engine, &sampler);
  }

  ZolvicClEngine* engine;
  Block<uint8_t[]> block{};
  // Views into `block`, valid as long as it is; their pitches are in bytes.
  PlaneView<const uint16_t> y_samples{}, uv_samples{};
  ClOwner<cl_mem> source{}, y{}, uv{};
  ZolvicClSampler sampler{};
  ZolvicClKernel kernel{};
  ZolvicClEvent event{};
};

// The driver's record of an ION block for the images here, which the host does not cache.
cl_mem_ion_host_ptr UncachedIon(int fd, void* address) {
  return {{CL_MEM_ION_HOST_PTR_QCOM, CL_MEM_HOST_UNCACHED_QCOM}, fd, address};
}

// The images are described to the driver by an ION file descriptor, so other memory types are
// refused.
int CheckIon(const ZolvicMat& mat, CallSite site) {
  return mat.mem_info.type == ZOLVIC_MEM_ION
             ? ZOLVIC_OK
             : Fail(ZOLVIC_ERR_UNKNOWN, "only support ion mem", site);
}

// A read-only image over `ion`, or a write-only plane of `whole`. Null on failure.
ClOwner<cl_mem> CreateImage(const ZolvicClEngine& engine, cl_channel_order order, ZolvicSize size,
                            cl_mem_ion_host_ptr* ion, cl_mem whole = nullptr) {
  const cl_image_format format = {order, kClUnorm10};
  // Zeroed, so the row pitch is left to the driver. That is why QueryPitch has to ask for it
  // before the samples can be addressed.
  cl_image_desc desc{};
  desc.image_type = CL_MEM_OBJECT_IMAGE2D;
  desc.image_width = size.w;
  desc.image_height = size.h;
  desc.buffer = whole;
  const cl_mem_flags flags = ion ? kClIonFlags | CL_MEM_READ_ONLY : CL_MEM_WRITE_ONLY;
  // No error code is requested; a failure shows as a null handle, which the callers test.
  return ClOwner<cl_mem>(
      clCreateImage(engine.context.context, flags, &format, &desc, ion, nullptr));
}

int QueryPitch(const ZolvicClEngine& engine, cl_channel_order order, ZolvicSize size, int& pitch,
               CallSite site = {}) {
  const cl_image_format format = {order, kClUnorm10};
  size_t bytes = 0;
  const cl_int error = clGetDeviceImageInfoQCOM(engine.device.id, size.w, size.h, &format,
                                                CL_IMAGE_ROW_PITCH, sizeof bytes, &bytes, nullptr);
  // Written even when the query fails, in which case it may be 0, so a caller must check the
  // result before using the pitch.
  pitch = static_cast<int>(bytes);
  return CheckCl(error, kQueryFailed, site);
}

// A channel-first matrix must have one channel, and either must be ION memory.
int CheckImageMat(const ZolvicMat& mat, CallSite site = {}) {
  if (mat.planar() && mat.channels() != 1) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "mat shape error for ZolvicInitClImage2D", site);
  }
  return CheckIon(mat, site);
}

// The TP10 image over the source's own memory.
int InitClImage2DWithIonMemTp10(const ZolvicMat& src, ZolvicSize size, Images& images) {
  cl_mem_ion_host_ptr ion = UncachedIon(src.mem_info.fd, src.data);
  // Nothing is copied: the kernel reads the source's own memory, which must stay allocated until
  // the run has finished.
  images.source = CreateImage(*images.engine, kClOrderTp10, size, &ion);
  return images.source ? ZOLVIC_OK : Fail(ZOLVIC_ERR_UNKNOWN, "clCreateImage fail");
}

int InitClImage2DTp10(const ZolvicMat& src, ZolvicSize size, Images& images) {
  // The source image is the first thing a run creates, so this check also covers the later steps
  // that use the engine.
  if (!images.engine) return FailNull();
  ZOLVIC_TRY(CheckImageMat(src));
  return InitClImage2DWithIonMemTp10(src, size, images);
}

// The P010 image over a block of its own with the driver's pitches, and its two planes.
int InitClImage2DWithIonMemP010(ZolvicSize size, Images& images) {
  const ZolvicClEngine& engine = *images.engine;
  int pitch = 0;
  size_t padding = 0;
  const CallSite site;
  ZOLVIC_TRY(QueryPitch(engine, kClOrderP010, size, pitch, site));
  ZOLVIC_TRY(CheckCl(clGetDeviceInfo(engine.device.id, CL_DEVICE_EXT_MEM_PADDING_IN_BYTES_QCOM,
                                     sizeof padding, &padding, nullptr),
                     kQueryFailed, site));

  // The luma takes whole aligned rows, and the chroma half as much again. With a pitch of 4096 and
  // an aligned height of 1088, luma_bytes is 4456448 and both planes need 6684672 bytes, to which
  // the driver's padding is added.
  const size_t luma_bytes = static_cast<size_t>(pitch) * AlignUp(size.h, kClP010RowAlign);
  images.block.reset(static_cast<uint8_t*>(ZolvicAllocateIon(luma_bytes * 3 / 2 + padding)));
  uint8_t* block = images.block.get();
  ZolvicMemInfo info;
  // The allocator returned just an address; the image record also needs the file descriptor behind
  // it.
  ZOLVIC_TRY(CheckStep(ZolvicGetMemInfo(block, &info), "ZolvicGetMemInfo fail"));

  cl_mem_ion_host_ptr ion = UncachedIon(info.fd, block);
  // The parent of the two plane images. The kernel gets the planes, not this image, so the handle
  // is local.
  const ClOwner<cl_mem> whole = CreateImage(engine, kClOrderP010, size, &ion);
  if (!whole) return Fail(ZOLVIC_ERR_UNKNOWN, "clCreateImage fail");
  images.y = CreateImage(engine, kClOrderP010Y, size, nullptr, whole.get());
  if (!images.y)
    return Fail(ZOLVIC_ERR_UNKNOWN, "with clCreateImage for destination image y plane");
  // The chroma plane is created with the full frame size, like the luma plane, although it holds
  // half as many rows.
  images.uv = CreateImage(engine, kClOrderP010Uv, size, nullptr, whole.get());
  if (!images.uv)
    return Fail(ZOLVIC_ERR_UNKNOWN, "with clCreateImage for destination image uv plane");

  images.y_samples = {reinterpret_cast<uint16_t*>(block), size.w, size.h};
  // The chroma starts after the aligned luma rows, not after size.h rows. Each row has size.w
  // samples, as U and V alternate: 1920 samples are 960 pairs.
  images.uv_samples = {reinterpret_cast<uint16_t*>(block + luma_bytes), size.w, size.h / 2};
  // Each plane's pitch is queried for its own format, not assumed equal to the pitch of the whole
  // image.
  ZOLVIC_TRY(QueryPitch(engine, kClOrderP010Y, size, images.y_samples.pitch, site));
  return QueryPitch(engine, kClOrderP010Uv, size, images.uv_samples.pitch, site);
}

int InitClImage2DP010(const ZolvicMat& dst, ZolvicSize size, Images& images) {
  // The destination is just checked here. The kernel writes to the block, and the run copies the
  // result into the destination afterwards.
  ZOLVIC_TRY(CheckImageMat(dst));
  return InitClImage2DWithIonMemP010(size, images);
}

int CvtTp10ToP010ClKernelRunImg(const ZolvicClKernelDescId* row, ZolvicMat* src, ZolvicMat* dst,
                                uint32_t tune, void* extra) {
  if (AnyNull(row, src, dst)) return FailNull();
  const ZolvicClKernelDesc& desc = row->desc;
  const ZolvicSize size = cvt::LumaOf(*src).size();
  // Rounds up so that partial blocks at the right and bottom edges get a work item: a height of
  // 1082 gives 271 rows of blocks, the last one covering two pixel rows.
  const ZolvicSize grid = {DivideUp(size.w, kBlockSide), DivideUp(size.h, kBlockSide)};
  Images images{ZolvicGetClEngine()};
  ZolvicClEngine* const engine = images.engine;
  ZOLVIC_TRY(CheckStep(InitClImage2DTp10(*src, size, images), "ZolvicInitClImage2D fail"));
  ZOLVIC_TRY(CheckTuneMode(desc, static_cast<int>(tune)));
  const ZolvicClProgramDesc program{desc.program, desc.source, nullptr, desc.build_mode};
  std::snprintf(images.kernel.name, sizeof images.kernel.name, "%s", desc.kernel);
  ZolvicClKernel& kernel = images.kernel;
  if (ZolvicInitClKernel(engine, &program, &kernel) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicInitClKernel fail");
  }
  // CL_FALSE selects pixel coordinates instead of 0 to 1, and the nearest filter returns stored
  // samples without blending. Clamping makes a read past the edge repeat the edge sample, which
  // matters for partial blocks.
  ZOLVIC_TRY(CheckStep(ZolvicInitClSampler(engine, &images.sampler, CL_FALSE,
                                           CL_ADDRESS_CLAMP_TO_EDGE, CL_FILTER_NEAREST),
                       "ZolvicInitClSampler fail"));
  ZOLVIC_TRY(CheckStep(InitClImage2DP010(*dst, size, images), "ZolvicInitClImage2D fail"));

  // Plain copies of the handles, because the arguments are passed by address. Ownership stays with
  // `images`.
  const cl_mem source = images.source.get(), y = images.y.get(), uv = images.uv.get();
  const ClKernelArgs args = {{sizeof source, &source},
                             {sizeof y, &y},
                             {sizeof uv, &uv},
                             {sizeof images.sampler.sampler, &images.sampler.sampler}};
  if (ZolvicSetClKernelArg(engine, &kernel, &args) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicSetClKernelArg fail");
  }
  // One work item for each 4 x 4 block of luma pixels.
  ZolvicClWorkSize global = {2, {static_cast<size_t>(grid.w), static_cast<size_t>(grid.h)}};
  ZolvicClWorkSize local{};
  if (RowsOfLocalSize(engine, &kernel, &local, tune, extra, 32, {__LINE__, "Tp102P010ClGetLws"}) !=
      ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "SetKernelWorkSize fail");
  }
  if (ZolvicRunClKernel(engine, &kernel, &args, &global, &local, nullptr, &images.event) !=
      ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicRunClKernel fail");
  }
  if (ZolvicWaitClEvent(engine, &images.event) != ZOLVIC_OK) {
    clFinish(engine->queue.queue);  // The images are released next.
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicWaitClEvent fail");
  }
  // Timings are read after the wait, when the event has completed. A nonzero `tune` also needs
  // `extra` to point to a ZolvicClTuneParam.
  if (desc.profiling && engine->profiling) {
    float times[3] = {};
    ZolvicGetClEventProfiling(engine, &kernel, &images.event, times, 1);
    if (tune != 0 &&
        ZolvicUpdateTuneParam(engine, &kernel, &global, static_cast<ZolvicClTuneParam*>(extra),
                              times) != ZOLVIC_OK) {
      return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicUpdateTuneParam fail");
    }
  }
  // The h luma rows and h / 2 chroma rows of 2w bytes each, at the destination's pitch.
  uint8_t* const out = dst->data;
  // Copied row by row because the driver's pitch and aligned height can differ from the
  // destination's layout. This must follow the wait, or the block could still be incomplete.
  CopyPlane(images.y_samples,
            PlaneView<uint16_t>{reinterpret_cast<uint16_t*>(out), size.w, size.h, 1, dst->pitch});
  // In the destination the chroma follows the luma rows directly: for 1920 x 1080 at a pitch of
  // 3840 it starts at byte 4147200. The cast to ptrdiff_t keeps that product from being computed
  // in int.
  CopyPlane(images.uv_samples,
            PlaneView<uint16_t>{
                reinterpret_cast<uint16_t*>(out + static_cast<ptrdiff_t>(size.h) * dst->pitch),
                size.w, size.h / 2, 1, dst->pitch});
  return ZOLVIC_OK;
}

int ZolvicCvtTp102P010Opencl(ZolvicMat* src, ZolvicMat* dst, ZolvicCvtCode code, uint32_t tune,
                             void* extra) {
  if (AnyNull(src, dst)) return FailNull();
  ZOLVIC_TRY(CheckImageKind({src, dst}));
  ZOLVIC_TRY(Require(src->size() == dst->size(), "mat size is invalid\n"));
  // The table lookup matches the code already, but this function also takes it as an argument, and
  // just one conversion exists here.
  if (code != ZOLVIC_CVT_TP102P010) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
  return CheckStep(CvtTp10ToP010ClKernelRunImg(&kTp10ToP010, src, dst, tune, extra),
                   kTp10ToP010.desc.kernel);
}

// The key is element type, layout, conversion code and a zero. The RGB conversions take three
// matrices and do not fit this signature, so they have an entry point of their own.
constexpr ZolvicKernelRow4<decltype(ZolvicCvtTp102P010Opencl)> kRows[] = {
    {{ZOLVIC_MAT_U16, ZOLVIC_LAYOUT_CH_LAST, ZOLVIC_CVT_TP102P010, 0},
     ZolvicCvtTp102P010Opencl,
     "Convert tp10 to p010 neon impl"},
};

}  // namespace

int ZolvicCvtcolorOpenCL(ZolvicMat* src, ZolvicMat* dst, ZolvicCvtCode code, uint32_t tune,
                         void* extra) {
  if (AnyNull(src, dst)) return FailNull();
  ZOLVIC_TRY(CheckImageKind({src, dst}));
  // The lookup below uses the source's type alone, so equal types make the row hold for the
  // destination too.
  ZOLVIC_TRY(Require(src->type() == dst->type()));
  // A type, layout or code without a row ends in "get func fail" before a kernel is built.
  return RunKernel(FindRow(kRows, {src->type(), src->layout(), code, 0}), "get func fail", src, dst,
                   code, tune, extra);
}

}  // namespace zolvic
