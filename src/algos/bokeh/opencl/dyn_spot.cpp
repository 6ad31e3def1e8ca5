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

// The mask may be the source itself.
int DynSpotClKernelRunBuffer(const ZolvicClKernelDesc& row, MatRef src, MatRef mask, MatRef dst,
                             const ZolvicDynSpotParam& param, int tune, void* tune_param) {
  const ClRunTexts texts = {CallSite(__LINE__, __func__)};
  ClRun run(tune, tune_param);
  run.ReportAs(texts);
  const ZolvicDynSpotImages& images = *param.images;
  // Without a mask the source stands in for it, under thresholds that admit everything.
  const bool masked = &mask != &src;
  const int height = images.src->height, width = src.width();
  cl_mem in = run.Read(src);
  run.Launch(row, {width / 2, height / 2}, {16, 16}, in, masked ? run.Read(mask) : in,
             run.ReadWrite(dst), param.angle, param.gain, cl_ushort{param.frame_divisor},
             cl_uchar{masked ? param.mask_threshold : uint8_t{0}},
             cl_uchar{masked ? param.sample_threshold : uint8_t{0}}, param.center_x, param.center_y,
             static_cast<cl_ushort>(images.frame), height, width, src.pitch);
  return run.Finish();
}

}  // namespace

int DynSpotOpencl(const ZolvicDynSpotParam& param, int tune, void* tune_param) {
  const ZolvicDynSpotImages& images = *param.images;
  const bool masked = images.mask->data[0] != nullptr;
  ZolvicMat src, mask, dst;
  ZOLVIC_TRY(ViewOperands(
      {{images.src, src}, {masked ? images.mask : images.src, mask}, {images.dst, dst}}));
  ZOLVIC_TRY(Require(HasChromaUnderLuma(*images.src, src.pitch) &&
                     HasChromaUnderLuma(*images.dst, src.pitch) && mask.pitch == src.pitch &&
                     !Overlap(src, dst)));
  DynSpotSweep sweep{};
  ZOLVIC_TRY(BeginDynSpot(param, sweep, CallSite(__LINE__, __func__)));
  if (!IsDynSpotMode(param)) {
    Fail(ZOLVIC_ERR_BAD_ARG, "unsupport ds_mode", CallSite(__LINE__, __func__));
    return ZOLVIC_OK;  // The frame is the source's copy, or what the last one drew.
  }
  return CheckStep(DynSpotClKernelRunBuffer(sweep.spiral ? kSpiral : kSpin, src,
                                            masked ? mask : src, dst, param, tune, tune_param),
                   "kernels run error", CallSite(__LINE__, __func__));
}

}  // namespace zolvic
