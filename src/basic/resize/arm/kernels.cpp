// The named kernels of the NEON tables.
#include "basic/resize/kernels.h"

#include "basic/resize/area.h"
#include "basic/resize/arm/area_rows.h"
#include "basic/resize/arm/enlarge_rows.h"
#include "basic/resize/arm/mean_rows.h"
#include "basic/resize/arm/tap_rows.h"
#include "basic/resize/yuv.h"

namespace zolvic {
namespace {

constexpr int kNeon = ZOLVIC_IMPL_NEON;

template <typename T>
using Downscale = int(const T*, T*, int, int, int, int, int, int);

// The steps, each named for its reports.
#define AREA_STEP(name, T, ...) \
  int name(PlaneView<const T> src, PlaneView<T> dst) { return __VA_ARGS__(src, dst); }
AREA_STEP(ResizeAreaU8C1NeonUpscale, uint8_t, ResizeAreaUpscale<kNeon, uint8_t>)
AREA_STEP(ResizeAreaU16C1NeonUpscale, uint16_t, ResizeAreaUpscale<kNeon, uint16_t>)
AREA_STEP(ResizeAreaS16C1NeonUpscale, int16_t, ResizeAreaUpscale<kNeon, int16_t>)
AREA_STEP(ResizeU8C1FastAreaDownscaleNeonX4Y4, uint8_t, ShrinkByMeans<kNeon, 4, 4, 1, uint8_t>)
AREA_STEP(ResizeU8C1FastAreaDownscaleNeonX8Y8, uint8_t, ShrinkByMeans<kNeon, 8, 8, 1, uint8_t>)
AREA_STEP(ResizeU16C1FastAreaDownscaleNeonX8Y8, uint16_t, ShrinkByMeans<kNeon, 8, 8, 1, uint16_t>)
AREA_STEP(ResizeS16C1FastAreaDownscaleNeonX8Y8, int16_t, ShrinkByMeans<kNeon, 8, 8, 1, int16_t>)
#undef AREA_STEP

// Its blocks are 8 destination pixels or more.
int ResizeU8C1FastAreaDownscaleNeonX2Y2(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst) {
  if (dst.width < 8) {
    Fail(ZOLVIC_ERR_UNKNOWN, "not support dst width smaller than 8");
    return ZOLVIC_ERR_BAD_ARG;
  }
  return ShrinkByMeans<kNeon, 2, 2, 1, uint8_t>(src, dst);
}

// Hands a horizontal factor above 7 to the portable decimation.
template <typename T>
int NeonDownscale(PlaneView<const T> src, PlaneView<T> dst, Downscale<T>* portable,
                  CallSite site = {}) {
  if (AreaFitsSlots(src.size(), dst.size())) return ResizeAreaDownscale<kNeon>(src, dst, site);
  const int unit = sizeof(T) == 1 ? 1 : static_cast<int>(sizeof(T));
  return portable(src.data, dst.data, src.width, src.height, src.pitch / unit, dst.width,
                  dst.height, dst.pitch / unit);
}

int ResizeAreaU8C1NeonDownscale(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst) {
  return NeonDownscale(src, dst, ResizeAreaU8C1Downscale);
}

int ResizeAreaU16C1NeonDownscale(PlaneView<const uint16_t> src, PlaneView<uint16_t> dst) {
  return NeonDownscale(src, dst, ResizeAreaU16C1Downscale);
}

int ResizeAreaS16C1NeonDownscale(PlaneView<const int16_t> src, PlaneView<int16_t> dst) {
  return NeonDownscale(src, dst, ResizeAreaS16C1Downscale);
}

template <typename T>
struct AreaSteps {
  int (*upscale)(PlaneView<const T>, PlaneView<T>);
  int (*by_4)(PlaneView<const T>, PlaneView<T>);
  int (*by_2)(PlaneView<const T>, PlaneView<T>);
  int (*by_8)(PlaneView<const T>, PlaneView<T>);
  int (*downscale)(PlaneView<const T>, PlaneView<T>);
};

template <typename T>
int AreaComm(const ZolvicMat& src_mat, const ZolvicMat& dst_mat, const AreaSteps<T>& steps,
             const char* type_text, CallSite site = {}) {
  ZOLVIC_TRY(CheckAreaOperands(src_mat, dst_mat, kElemTypeOf<T>, type_text, site));
  const auto src = PlaneOf<const T>(src_mat);
  const auto dst = PlaneOf<T>(dst_mat);
  const ZolvicSize from = src.size(), to = dst.size();
  if (AreaGrows(from, to)) return steps.upscale(src, dst);
  if (IsMultiple(from, to, 4)) return steps.by_4(src, dst);
  if (IsMultiple(from, to, 2)) return steps.by_2(src, dst);
  if (IsMultiple(from, to, 8)) return steps.by_8(src, dst);
  return steps.downscale(src, dst);
}

}  // namespace

int ResizeAreaU8C1NeonComm(const ZolvicMat& src, const ZolvicMat& dst) {
  return AreaComm<uint8_t>(src, dst,
                           {ResizeAreaU8C1NeonUpscale, ResizeU8C1FastAreaDownscaleNeonX4Y4,
                            ResizeU8C1FastAreaDownscaleNeonX2Y2,
                            ResizeU8C1FastAreaDownscaleNeonX8Y8, ResizeAreaU8C1NeonDownscale},
                           "only support u8 elem type");
}

int ResizeAreaU16C1NeonComm(const ZolvicMat& src, const ZolvicMat& dst) {
  return AreaComm<uint16_t>(src, dst,
                            {ResizeAreaU16C1NeonUpscale, ShrinkByMeans<kNeon, 4, 4, 1, uint16_t>,
                             ShrinkByMeans<kNeon, 2, 2, 1, uint16_t>,
                             ResizeU16C1FastAreaDownscaleNeonX8Y8, ResizeAreaU16C1NeonDownscale},
                            "only support u16 elem type");
}

int ResizeAreaS16C1NeonComm(const ZolvicMat& src, const ZolvicMat& dst) {
  return AreaComm<int16_t>(src, dst,
                           {ResizeAreaS16C1NeonUpscale, ShrinkByMeans<kNeon, 4, 4, 1, int16_t>,
                            ShrinkByMeans<kNeon, 2, 2, 1, int16_t>,
                            ResizeS16C1FastAreaDownscaleNeonX8Y8, ResizeAreaS16C1NeonDownscale},
                           "only support s16 elem type");
}

int Yuv420BilinearScaleYNeon(const uint8_t* src, uint8_t* dst, int sw, int sh, int src_pitch,
                             int dw, int dh, int dst_pitch, double /*scale_x*/,
                             double /*scale_y*/) {
  return ScaleFramePlane<kNeon, 1>(src, dst, sw, sh, src_pitch, dw, dh, dst_pitch);
}

int Yuv444BilinearScaleYNeon(const uint8_t* src, uint8_t* dst, int sw, int sh, int src_pitch,
                             int dw, int dh, int dst_pitch, double /*scale_x*/,
                             double /*scale_y*/) {
  return ScaleFramePlane<kNeon, 1>(src, dst, sw, sh, src_pitch, dw, dh, dst_pitch);
}

int Yuv420BilinearScaleUVNeon(const uint8_t* src, uint8_t* dst, int sw, int sh, int src_pitch,
                              int dw, int dh, int dst_pitch, double /*scale_x*/,
                              double /*scale_y*/) {
  return ScaleFramePlane<kNeon, 2>(src, dst, sw, sh, src_pitch, dw, dh, dst_pitch);
}

int Yuv420BilinearScaleU8Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return Yuv420Scale<Yuv420Bilinear<Yuv420BilinearScaleYNeon, Yuv420BilinearScaleUVNeon>>(src, dst);
}

int Yuv420BilinearScaleRoiU8Neon(const ZolvicMat& src, ZolvicPoint origin, ZolvicSize size,
                                 const ZolvicMat& dst) {
  return Yuv420ScaleRoi<Yuv420Bilinear<Yuv420BilinearScaleYNeon, Yuv420BilinearScaleUVNeon>>(
      src, origin, size, dst);
}

int Yuv444BilinearScaleU8Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return kOnMats<Yuv444Bilinear<Yuv444BilinearScaleYNeon>>(src, dst);
}

}  // namespace zolvic
