#include "algos/bokeh/core/dyn_spot.h"

#include <cmath>

#include "algos/bokeh/opencl/dyn_spot.cl.h"
#include "basic/mat/core/operands.h"
#include "basic/runtime/opencl/cl_run.h"

namespace zolvic {
namespace {

constexpr ZolvicClKernelDesc kSpin = {"dyn_spot_buffer", kDynSpotCl, "DynSpotSpinkernelBuffer"};
constexpr ZolvicClKernelDesc kSpiral = {"dyn_spot_buffer", kDynSpotCl, "DynSpotSpiralkernelBuffer"};

// As the kernels' record of the same name.
struct SpotArgs {
  ZolvicSize size;
  int32_t src_pitch, mask_pitch, dst_pitch;
  ZolvicPoint centre;
  int32_t stretch;
  int32_t mask_threshold, sample_threshold;
  float angle, gain;
  std::array<int16_t, 33> sine;
};
static_assert(sizeof(SpotArgs) == 116);

// The kernels reach both planes through one buffer and one pitch.
bool HasChromaUnderLuma(const ZolvicImg& img) {
  return IsSemiPlanar(img) && img.pitch[1] == img.pitch[0] &&
         img.data[1] == PlaneOf(img).row(img.height);
}

// The mask may be the source itself.
int DynSpotClKernelRunBuffer(const ZolvicClKernelDesc& row, MatRef src, MatRef mask, MatRef dst,
                             const SpotArgs& args, int tune, void* tune_param) {
  const ClRunTexts texts = {CallSite(__LINE__, __func__)};
  ClRun run(tune, tune_param);
  run.ReportAs(texts);
  cl_mem in = run.Read(src);
  run.Launch(row, {args.size.w / 2, args.size.h / 2}, {16, 16}, in,
             &mask == &src ? in : run.Read(mask), run.ReadWrite(dst), args);
  return run.Finish();
}

}  // namespace

float DynSpotKernelRadians(float degree) { return std::fmod(degree, 360.0F) * 3.14159F / 180; }

int DynSpotOpencl(const ZolvicDynSpotParam& param, int tune, void* tune_param) {
  const ZolvicDynSpotImages& images = *param.images;
  // Without a mask the source stands in for it, under thresholds that admit everything.
  const bool masked = images.mask->data[0] != nullptr;
  ZolvicMat src, mask, dst;
  ZOLVIC_TRY(ViewOperands(
      {{images.src, src}, {masked ? images.mask : images.src, mask}, {images.dst, dst}}));
  ZOLVIC_TRY(Require(HasChromaUnderLuma(*images.src) && HasChromaUnderLuma(*images.dst) &&
                     !Overlap(src, dst)));
  DynSpotSweep sweep{};
  ZOLVIC_TRY(BeginDynSpot(param, sweep, CallSite(__LINE__, __func__)));
  if (!IsDynSpotMode(param)) {
    Fail(ZOLVIC_ERR_BAD_ARG, "unsupport ds_mode", CallSite(__LINE__, __func__));
    return ZOLVIC_OK;  // The frame is the source's copy, or what the last one drew.
  }
  sweep.angle = DynSpotKernelRadians(param.angle);

  const SpotArgs args = {sweep.size,
                         src.pitch,
                         mask.pitch,
                         dst.pitch,
                         sweep.centre,
                         sweep.stretch,
                         masked ? param.mask_threshold : 0,
                         masked ? param.sample_threshold : 0,
                         sweep.angle,
                         param.gain,
                         DynSpotSineQ15};
  return CheckStep(DynSpotClKernelRunBuffer(sweep.spiral ? kSpiral : kSpin, src,
                                            masked ? mask : src, dst, args, tune, tune_param),
                   "kernels run error", CallSite(__LINE__, __func__));
}

}  // namespace zolvic
