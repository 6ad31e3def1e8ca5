#include "basic/resize/resize.h"

#include "basic/mat/core/operands.h"
#include "basic/utils/bands.h"

namespace zolvic {
namespace {

int CheckImpl(int impl, ZolvicImpl last, CallSite site = {}) {
  return impl >= ZOLVIC_IMPL_DEFAULT && impl <= last ? ZOLVIC_OK : FailImpl(site);
}

// An empty destination passes: the caller has nothing to do then.
int CheckResize(const ZolvicMat& src, const ZolvicMat& dst, int dst_type, int dst_channels) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  ZOLVIC_TRY(Require(dst.type() == dst_type && !src.empty()));
  ZOLVIC_TRY(Require(dst.width() >= 0 && dst.height() >= 0));
  // No table has a row for a planar source.
  return Require(src.planar() || (dst.layout() == src.layout() && dst.channels() == dst_channels));
}

int CheckFrames(const ZolvicMat& src, const ZolvicMat& dst) {
  ZOLVIC_TRY(CheckResize(src, dst, src.type(), 1));
  return Require(src.planar() || src.channels() == 1);
}

int CheckNormalising(const ZolvicMat& src, const ZolvicMat& dst, int dst_channels, float divisor) {
  ZOLVIC_TRY(CheckResize(src, dst, ZOLVIC_MAT_F32, dst_channels));
  return Require(divisor != 0, "divisor is 0");
}

int CheckChroma(const ZolvicMat& uv) {
  ZOLVIC_TRY(CheckImageKind({&uv}));
  return Require(uv.type() == ZOLVIC_MAT_U8 && !uv.planar() && uv.channels() == 2 && !uv.empty());
}

bool IsCopy(const ZolvicMat& src, const ZolvicMat& dst) {
  return !src.empty() && HasShape(dst, src.size(), src.channels()) && src.pitch == dst.pitch &&
         src.data_bytes == dst.data_bytes;
}

}  // namespace

int ZolvicResize(const void* src, void* dst, int method) {
  return ZolvicResizeImpl(src, dst, method, ZOLVIC_IMPL_DEFAULT, nullptr);
}

int ZolvicResizeYUV(const void* src, void* dst, uint32_t method, uint32_t format) {
  return ZolvicResizeYUVImpl(src, dst, method, format, ZOLVIC_IMPL_DEFAULT, nullptr);
}

int ZolvicResizeYUVRoi(const void* src, void* dst, uint32_t method, uint32_t format,
                       ZolvicPoint origin, ZolvicSize size) {
  return ZolvicResizeYUVRoiImpl(src, dst, method, format, origin, size, ZOLVIC_IMPL_DEFAULT,
                                nullptr);
}

int ZolvicResizeNorm(const void* src, void* dst, int method, float divisor) {
  return ZolvicResizeNormImpl(src, dst, method, divisor, ZOLVIC_IMPL_DEFAULT, nullptr);
}

int ZolvicResizeYuvNorm(const void* y, const void* uv, void* dst, uint32_t chroma_order,
                        float divisor) {
  return ZolvicResizeYuvNormImpl(y, uv, dst, chroma_order, divisor, ZOLVIC_IMPL_DEFAULT, nullptr);
}

int ZolvicResizeImpl(const void* src, void* dst, int method, int impl, void* param) {
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  if (IsCopy(in, out)) return ZolvicCopyMat(&in, &out, {0, 0});
  ZOLVIC_TRY(CheckImpl(impl, ZOLVIC_IMPL_CDSP));
  ZOLVIC_TRY(CheckResize(in, out, in.type(), in.channels()));
  if (out.empty()) return ZOLVIC_OK;
  switch (impl) {
    case ZOLVIC_IMPL_NONE:
      return ZolvicResizeNone(in, out, method);
    case ZOLVIC_IMPL_OPENCL:
      return ZolvicResizeOpencl(in, out, method, /*tune=*/0, param);
    case ZOLVIC_IMPL_CDSP:
      return ZolvicResizeCdsp(in, out, method);
    default:
      return ZolvicResizeNeon(in, out, method, BandCount(param));
  }
}

int ZolvicResizeYUVImpl(const void* src, void* dst, uint32_t method, uint32_t format, int impl,
                        void* param) {
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  ZOLVIC_TRY(CheckImpl(impl, ZOLVIC_IMPL_OPENCL));
  ZOLVIC_TRY(CheckFrames(in, out));
  if (out.empty()) return ZOLVIC_OK;
  switch (impl) {
    case ZOLVIC_IMPL_NONE:
      return ZolvicResizeYUVNone(in, out, method, format);
    case ZOLVIC_IMPL_OPENCL:
      return ZolvicResizeYUVOpencl(in, out, method, format, /*tune=*/0, param);
    default:
      return ZolvicResizeYUVNeon(in, out, method, format);
  }
}

int ZolvicResizeYUVRoiImpl(const void* src, void* dst, uint32_t method, uint32_t format,
                           ZolvicPoint origin, ZolvicSize size, int impl, void* /*param*/) {
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  ZOLVIC_TRY(CheckImpl(impl, ZOLVIC_IMPL_NEON));
  ZOLVIC_TRY(CheckFrames(in, out));
  if (out.empty()) return ZOLVIC_OK;
  return impl == ZOLVIC_IMPL_NONE ? ZolvicResizeYUVRoiNone(in, out, method, format, origin, size)
                                  : ZolvicResizeYUVRoiNeon(in, out, method, format, origin, size);
}

int ZolvicResizeNormImpl(const void* src, void* dst, int method, float divisor, int impl,
                         void* param) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(Require(method == ZOLVIC_RESIZE_NEAREST, "method not support"));
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  ZOLVIC_TRY(CheckImpl(impl, ZOLVIC_IMPL_OPENCL));
  ZOLVIC_TRY(CheckNormalising(in, out, in.channels(), divisor));
  if (out.empty()) return ZOLVIC_OK;
  switch (impl) {
    case ZOLVIC_IMPL_OPENCL:
      return ZolvicResizeNormOpencl(in, out, method, /*tune=*/0, param, divisor);
    case ZOLVIC_IMPL_NONE:
      return ZolvicResizeNormNone(in, out, method, divisor);
    default:
      return ZolvicResizeNormNeon(in, out, method, divisor);
  }
}

int ZolvicResizeYuvNormImpl(const void* y, const void* uv, void* dst, uint32_t chroma_order,
                            float divisor, int impl, void* /*param*/) {
  ZolvicMat luma, chroma, out;
  ZOLVIC_TRY(ViewOperands({{y, luma}, {uv, chroma}, {dst, out}}));
  ZOLVIC_TRY(CheckImpl(impl, ZOLVIC_IMPL_NEON));
  ZOLVIC_TRY(CheckNormalising(luma, out, 3, divisor));
  ZOLVIC_TRY(CheckChroma(chroma));
  if (out.empty()) return ZOLVIC_OK;
  return ResizeYuvNormNone(luma, chroma, out, chroma_order, divisor);
}

}  // namespace zolvic
