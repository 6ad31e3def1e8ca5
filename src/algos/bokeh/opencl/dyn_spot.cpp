#include "algos/bokeh/core/dyn_spot.h"

#include "algos/bokeh/opencl/dyn_spot.cl.h"
#include "basic/mat/core/operands.h"
#include "basic/runtime/opencl/cl_run.h"

namespace zolvic {
namespace {

constexpr ZolvicClKernelDesc kSpin = {"dyn_spot_buffer", kDynSpotCl, "DynSpotSpinkernelBuffer"};
constexpr ZolvicClKernelDesc kSpiral = {"dyn_spot_buffer", kDynSpotCl, "DynSpotSpiralkernelBuffer"};

// The kernels reach both planes through one buffer, and all three images through the source's
// pitch: any other layout would take them past the buffers.
bool HasChromaUnderLuma(const ZolvicImg& img, int pitch) {
  return IsSemiPlanar(img) && img.pitch[0] == pitch && img.pitch[1] == pitch &&
         img.data[1] == PlaneOf(img).row(img.height);
}

int DynSpotClKernelRunBuffer(const ZolvicClKernelDesc& row, MatRef src, MatRef mask, MatRef dst,
                             const ZolvicDynSpotParam& param, int tune, void* tune_param) {
  // The caller names the failed run; bringing the output back is the copy to the host.
  ClRunTexts texts = {CallSite(__LINE__, __func__)};
  texts.report_kernel = false;
  ClRun run(tune, tune_param);
  run.ReportAs(texts);
  const ZolvicDynSpotImages& images = *param.images;
  const int height = images.src->height, width = src.width();
  run.Launch(row, {width / 2, height / 2}, {16, 16}, run.Read(src), run.Read(mask),
             run.ReadWrite(dst), param.angle, param.gain, cl_ushort{param.frame_divisor},
             cl_uchar{param.mask_threshold}, cl_uchar{param.sample_threshold}, param.center_x,
             param.center_y, static_cast<cl_ushort>(images.frame), height, width, src.pitch);
  return run.Finish("ZolvicCopyClBuffer2HostMat fail");
}

}  // namespace

int DynSpotOpencl(const ZolvicDynSpotParam& param, int tune, void* tune_param) {
  const ZolvicDynSpotImages& images = *param.images;
  ZolvicMat src, dst;
  ZOLVIC_TRY(ViewOperands({{images.src, src}, {images.dst, dst}}));
  if (!images.mask) return FailNull();
  // The mask's view comes after the first frame's copy; its pitch is checked before it.
  const bool mask_pitch = !images.mask->data[0] || images.mask->pitch[0] == src.pitch;
  ZOLVIC_TRY(Require(HasChromaUnderLuma(*images.src, src.pitch) &&
                     HasChromaUnderLuma(*images.dst, src.pitch) && mask_pitch &&
                     !Overlap(src, dst)));
  DynSpotSweep sweep{};
  ZOLVIC_TRY(BeginDynSpot(param, sweep, CallSite(__LINE__, __func__)));
  if (!IsDynSpotMode(param)) {
    Fail(ZOLVIC_ERR_BAD_ARG, "unsupport ds_mode", CallSite(__LINE__, __func__));
    return ZOLVIC_OK;  // The frame is the source's copy, or what the last one drew.
  }
  // An image without data, a missing mask among them, has no view.
  ZolvicMat mask_view;
  const ZolvicMat* mask = ZolvicGetMat(images.mask, &mask_view);
  if (!mask) {
    Fail(ZOLVIC_ERR_NO_MEM, "ZolvicGetMat error", CallSite(__LINE__, __func__));
    return ZOLVIC_ERR_UNKNOWN;
  }
  return CheckStep(DynSpotClKernelRunBuffer(sweep.spiral ? kSpiral : kSpin, src, *mask, dst, param,
                                            tune, tune_param),
                   "kernels run error", CallSite(__LINE__, __func__));
}

}  // namespace zolvic
