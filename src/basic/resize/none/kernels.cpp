// The named kernels of the portable tables, and those that the NEON tables share.
#include "basic/resize/kernels.h"

#include "basic/resize/area.h"
#include "basic/resize/none/nearest.h"
#include "basic/resize/none/rows.h"
#include "basic/resize/yuv.h"

namespace zolvic {
namespace {

template <typename T>
PlaneView<const T> ConstPlane(const T* data, int width, int height, int pitch_bytes) {
  return {data, width, height, 1, pitch_bytes};
}

template <typename T>
int AreaComm(const ZolvicMat& src, const ZolvicMat& dst,
             int (*downscale)(const T*, T*, int, int, int, int, int, int), const char* type_text,
             CallSite site = {}) {
  ZOLVIC_TRY(CheckAreaOperands(src, dst, kElemTypeOf<T>, type_text, site));
  const auto in = PlaneOf<const T>(src);
  const auto out = PlaneOf<T>(dst);
  if (AreaGrows(in.size(), out.size())) return ResizeAreaUpscale<ZOLVIC_IMPL_NONE>(in, out);
  const int unit = sizeof(T) == 1 ? 1 : static_cast<int>(sizeof(T));
  return downscale(in.data, out.data, in.width, in.height, in.pitch / unit, out.width, out.height,
                   out.pitch / unit);
}

template <typename T>
int AreaDownscale(const T* src, T* dst, int sw, int sh, int src_pitch, int dw, int dh,
                  int dst_pitch, CallSite site = {}) {
  const int unit = sizeof(T) == 1 ? 1 : static_cast<int>(sizeof(T));
  return AreaDecimate<T>(ConstPlane(src, sw, sh, src_pitch * unit),
                         PlaneView<T>{dst, dw, dh, 1, dst_pitch * unit}, site);
}

}  // namespace

int ResizeNearestU8C1Comm(const ZolvicMat& src, const ZolvicMat& dst) {
  return kOnMats<ResizeNearest<uint8_t, 1>>(src, dst);
}

int ResizeNearestU8C3Comm(const ZolvicMat& src, const ZolvicMat& dst) {
  return kOnMats<ResizeNearest<uint8_t, 3>>(src, dst);
}

int ResizeNearestU16C1Comm(const ZolvicMat& src, const ZolvicMat& dst) {
  return kOnMats<ResizeNearest<uint16_t, 1>>(src, dst);
}

int ResizeNearestS16C1Comm(const ZolvicMat& src, const ZolvicMat& dst) {
  return kOnMats<ResizeNearest<int16_t, 1>>(src, dst);
}

int ResizeAreaU8C1Downscale(const uint8_t* src, uint8_t* dst, int sw, int sh, int src_pitch, int dw,
                            int dh, int dst_pitch) {
  return AreaDownscale(src, dst, sw, sh, src_pitch, dw, dh, dst_pitch);
}

int ResizeAreaU16C1Downscale(const uint16_t* src, uint16_t* dst, int sw, int sh, int src_pitch,
                             int dw, int dh, int dst_pitch) {
  return AreaDownscale(src, dst, sw, sh, src_pitch, dw, dh, dst_pitch);
}

int ResizeAreaS16C1Downscale(const int16_t* src, int16_t* dst, int sw, int sh, int src_pitch,
                             int dw, int dh, int dst_pitch) {
  return AreaDownscale(src, dst, sw, sh, src_pitch, dw, dh, dst_pitch);
}

int ResizeAreaU8C1Comm(const ZolvicMat& src, const ZolvicMat& dst) {
  return AreaComm<uint8_t>(src, dst, ResizeAreaU8C1Downscale, "only support u8 elem type");
}

int ResizeAreaU16C1Comm(const ZolvicMat& src, const ZolvicMat& dst) {
  return AreaComm<uint16_t>(src, dst, ResizeAreaU16C1Downscale, "only support u16 elem type");
}

int ResizeAreaS16C1Comm(const ZolvicMat& src, const ZolvicMat& dst) {
  return AreaComm<int16_t>(src, dst, ResizeAreaS16C1Downscale, "only support s16 elem type");
}

int Yuv420BilinearScaleY(const uint8_t* src, uint8_t* dst, int sw, int sh, int src_pitch, int dw,
                         int dh, int dst_pitch, double /*scale_x*/, double /*scale_y*/) {
  return ScaleFramePlane<ZOLVIC_IMPL_NONE, 1>(src, dst, sw, sh, src_pitch, dw, dh, dst_pitch);
}

int Yuv444BilinearScaleY(const uint8_t* src, uint8_t* dst, int sw, int sh, int src_pitch, int dw,
                         int dh, int dst_pitch, double /*scale_x*/, double /*scale_y*/) {
  return ScaleFramePlane<ZOLVIC_IMPL_NONE, 1>(src, dst, sw, sh, src_pitch, dw, dh, dst_pitch);
}

int Yuv420BilinearScaleUV(const uint8_t* src, uint8_t* dst, int sw, int sh, int src_pitch, int dw,
                          int dh, int dst_pitch, double scale_x, double scale_y) {
  const Block<uint16_t[]> weights = AllocateEntries<uint16_t>(2 * dw + dh);
  const Block<int32_t[]> offsets = AllocateEntries<int32_t>(2 * dw + 2 * dh);
  if (!weights || !offsets) return FailHeap(ZOLVIC_ERR_UNKNOWN);
  Yuv420BilinearUVTable(sw, sh, src_pitch, dw, dh, scale_x, scale_y, weights.get(), offsets.get());
  constexpr uint32_t kUnit = 1 << kWeightBits, kHalf = 1 << (2 * kWeightBits - 1);
  for (int r = 0; r < dh; ++r) {
    const uint8_t* top = src + offsets[2 * dw + 2 * r];
    const uint8_t* bottom = src + offsets[2 * dw + 2 * r + 1];
    const uint32_t down = weights[2 * dw + r];
    uint8_t* out = dst + static_cast<ptrdiff_t>(r) * dst_pitch;
    for (int i = 0; i < dw; ++i) {
      const int left = 2 * i, right = left + 1;  // The slots of this byte of its pair.
      const auto across = [&](const uint8_t* row) {
        return weights[left] * uint32_t{row[offsets[left]]} +
               weights[right] * uint32_t{row[offsets[right]]};
      };
      const uint32_t sum = across(top) * (kUnit - down) + across(bottom) * down + kHalf;
      out[i] = static_cast<uint8_t>(std::min<uint32_t>(sum >> (2 * kWeightBits), 255));
    }
  }
  return ZOLVIC_OK;
}

int Yuv420NearestScaleU8(const ZolvicMat& src, const ZolvicMat& dst) {
  return Yuv420Scale<Yuv420Nearest>(src, dst);
}

int Yuv420NearestScaleRoiU8(const ZolvicMat& src, ZolvicPoint origin, ZolvicSize size,
                            const ZolvicMat& dst) {
  return Yuv420ScaleRoi<Yuv420Nearest>(src, origin, size, dst);
}

int Yuv420BilinearScaleU8(const ZolvicMat& src, const ZolvicMat& dst) {
  return Yuv420Scale<Yuv420Bilinear<Yuv420BilinearScaleY, Yuv420BilinearScaleUV>>(src, dst);
}

int Yuv420BilinearScaleRoiU8(const ZolvicMat& src, ZolvicPoint origin, ZolvicSize size,
                             const ZolvicMat& dst) {
  return Yuv420ScaleRoi<Yuv420Bilinear<Yuv420BilinearScaleY, Yuv420BilinearScaleUV>>(src, origin,
                                                                                     size, dst);
}

int Yuv444BilinearScaleU8(const ZolvicMat& src, const ZolvicMat& dst) {
  return kOnMats<Yuv444Bilinear<Yuv444BilinearScaleY>>(src, dst);
}

}  // namespace zolvic
