#include "algos/bokeh/core/dyn_spot.h"

#include <cmath>

#include "basic/mat/core/operands.h"

namespace zolvic {
namespace {

constexpr float kMaxGain = 256;

int CheckImages(const ZolvicDynSpotImages& images, CallSite site) {
  const ZolvicImg& src = *images.src;
  const ZolvicImg& dst = *images.dst;
  const ZolvicImg& mask = *images.mask;
  const bool yuv = IsSemiPlanar(src);
  if (!src.data[0] || !dst.data[0] || (yuv && (!src.data[1] || !dst.data[1])))
    return FailNull(site);
  ZOLVIC_TRY(Require(src.width >= 0 && src.height >= 0, "bad mat param", site));
  // Any other format is read as three interleaved channels in its first plane, whose rows must
  // hold them. In place, later pixels would sample the ones that earlier pixels had already
  // raised, and the streaks would run on far past their arcs.
  const auto holds_three = [](const ZolvicImg& img) {
    return img.pitch[0] >= int64_t{3} * img.width;
  };
  return Require(
      (yuv ? src.width % 2 == 0 && src.height % 2 == 0 : holds_three(src) && holds_three(dst)) &&
          dst.format == src.format && SizeOf(src) == SizeOf(mask) && SizeOf(dst) == SizeOf(mask) &&
          src.data[0] != dst.data[0],
      "bad mat param", site);
}

}  // namespace

int BeginDynSpot(const ZolvicDynSpotParam& param, DynSpotSweep& sweep, CallSite site) {
  const ZolvicDynSpotImages& images = *param.images;
  // A larger gain takes so many samples for each pixel that the call never returns.
  ZOLVIC_TRY(Require(std::abs(param.gain) <= kMaxGain, "bad param", site));
  ZOLVIC_TRY(CheckImages(images, site));

  const auto or_middle = [](int at, int length) {
    return at >= 0 && at < length ? at : length / 2;
  };
  sweep.size = SizeOf(*images.mask);
  sweep.centre = {or_middle(param.center_x, sweep.size.w), or_middle(param.center_y, sweep.size.h)};
  sweep.spiral = param.ds_mode == 1;
  sweep.angle = static_cast<float>(std::fmod(double{param.angle}, 360) * 0.017453292519943295);
  sweep.stretch = param.frame_divisor == 0 ? 0 : images.frame / param.frame_divisor;

  if (images.frame == 0) {
    const bool yuv = IsSemiPlanar(*images.src);
    CopyPlane(PlaneOf(*images.src, yuv ? 1 : 3), PlaneOf(*images.dst, yuv ? 1 : 3));
    if (yuv) CopyPlane(ChromaPairsOf(*images.src), ChromaPairsOf(*images.dst));
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
