#include "algos/bokeh/core/dyn_spot.h"

#include "algos/bokeh/opencl/dyn_spot.cl.h"
#include "basic/mat/core/operands.h"
#include "basic/runtime/opencl/cl_run.h"
#include "basic/runtime/opencl/engine.h"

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

// Of an image whose chroma lies under its luma: from its first row to its last chroma row's end.
bool ImagesOverlap(const ZolvicImg& a, const ZolvicImg& b) {
  const auto end = [](const ZolvicImg& img) {
    return img.data[1] + ptrdiff_t{img.pitch[1]} * (img.height / 2);
  };
  return a.data[0] < end(b) && b.data[0] < end(a);
}

int DynSpotClKernelRunBuffer(const ZolvicClKernelDesc* row, const ZolvicMat* src,
                             const ZolvicMat* mask, ZolvicMat* dst, const ZolvicDynSpotParam* param,
                             uint32_t tune, void* tune_param) {
  const CallSite site(__LINE__, __func__);
  if (!src || !mask || !dst || !param || !param->images) return FailNull(site);
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail", site);
  // The caller names the failed run. The output is copied back, and handed back to the host when
  // it is shared memory, before the times are read and the tuning fed.
  ClRunTexts texts = {site};
  texts.init_buffer = "ZolvicInitClBuffer fail";
  texts.report_kernel = false;
  texts.times_last = true;
  ClRun run(static_cast<int>(tune), tune_param);
  run.ReportAs(texts);
  const ZolvicDynSpotImages& images = *param->images;
  const int height = images.src->height, width = src->width();
  const cl_mem in = run.Read(*src), admitted = run.Read(*mask), out = run.ReadWrite(*dst);
  run.Launch(*row, {width >> 1, height >> 1}, {16, 16}, in, admitted, out, param->angle,
             param->gain, cl_ushort{param->frame_divisor}, cl_uchar{param->mask_threshold},
             cl_uchar{param->sample_threshold}, param->center_x, param->center_y,
             static_cast<cl_ushort>(images.frame), height, width, src->pitch);
  if (run.CopyBack(out, site) != ZOLVIC_OK) return ZOLVIC_ERR_UNKNOWN;
  run.Finish("ZolvicCopyClBuffer2HostMat fail");
  return run.TakeTimes();
}

}  // namespace

int DynSpotOpencl(ZolvicBokehHandle* handle, ZolvicDynSpotParam* param, uint32_t tune,
                  void* tune_param) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !param) return FailNull(site);
  // Without its images the record names nothing to draw, and the copy would read through null.
  const ZolvicDynSpotImages* images = param->images;
  if (!images || !images->src || !images->mask || !images->dst) return FailNull(site);
  // The frame's first write is the copy: the layout is checked before it. A mask without data
  // passes here, and is refused when its view is taken.
  const ZolvicImg &src = *images->src, &dst = *images->dst, &mask = *images->mask;
  const int pitch = src.pitch[0];
  ZOLVIC_TRY(Require(!src.data[0] || !dst.data[0] ||
                         (HasChromaUnderLuma(src, pitch) && HasChromaUnderLuma(dst, pitch) &&
                          (!mask.data[0] || mask.pitch[0] == pitch) && !ImagesOverlap(src, dst)),
                     "bad mat param", site));
  DynSpotSweep sweep{};
  ZOLVIC_TRY(BeginDynSpot(*param, sweep, site));
  if (!IsDynSpotMode(*param)) {
    Fail(ZOLVIC_ERR_BAD_ARG, "unsupport ds_mode", site);
    return ZOLVIC_OK;  // The frame is the source's copy, or what the last one drew.
  }

  ZolvicMat dst_view, src_view, mask_view;
  if (!ZolvicGetMat(images->dst, &dst_view) || !ZolvicGetMat(images->src, &src_view) ||
      !ZolvicGetMat(images->mask, &mask_view)) {
    Fail(ZOLVIC_ERR_NO_MEM, "ZolvicGetMat error", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  return CheckStep(DynSpotClKernelRunBuffer(sweep.spiral ? &kSpiral : &kSpin, &src_view, &mask_view,
                                            &dst_view, param, tune, tune_param),
                   "kernels run error", site);
}

}  // namespace zolvic
