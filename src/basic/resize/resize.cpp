/*
 * Turns untyped operands into matrix headers and hands them to the back end that `impl` selects.
 * The short entry points pass ZOLVIC_IMPL_DEFAULT and a null `param` to their Impl counterparts,
 * which do the work. ViewOperands fills headers local to the call, so a back end must be done with
 * those pointers before it returns. ZOLVIC_TRY leaves at the first failed step, so no back end
 * runs after one.
 */
#include "basic/resize/resize.h"

#include "basic/mat/core/operands.h"

namespace zolvic {
namespace {

// Tests a closed range, so it relies on the order of the enumerators: ZOLVIC_IMPL_DEFAULT lowest,
// and `last` the highest that the calling dispatcher accepts.
int CheckImpl(int impl, ZolvicImpl last, CallSite site = {}) {
  return impl >= ZOLVIC_IMPL_DEFAULT && impl <= last ? ZOLVIC_OK : FailImpl(site);
}

// Pitch and byte count must agree too, so an image of the same size with other row padding still
// goes through the resize.
bool IsCopy(const ZolvicMat& src, const ZolvicMat& dst) {
  return HasShape(dst, src.size(), src.channels()) && src.pitch == dst.pitch &&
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
  // Decided before `method` and `impl` are looked at, so a matching pair is copied whichever back
  // end was asked for.
  if (IsCopy(in, out)) return ZolvicCopyMat(&in, &out, {0, 0});
  switch (impl) {
    case ZOLVIC_IMPL_NONE:
      return ZolvicResizeNone(&in, &out, method);
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      // The default shares this branch, so its `param` is taken as a pointer to int as well; the
      // cast cannot check that.
      return ZolvicResizeNeon(&in, &out, method, static_cast<int*>(param));
    case ZOLVIC_IMPL_OPENCL:
      return ZolvicResizeOpencl(&in, &out, method, /*tune=*/0, param);
    case ZOLVIC_IMPL_CDSP:
      return ZolvicResizeCdsp(&in, &out, method);
    default:
      return FailImpl();
  }
}

int ZolvicResizeYUVImpl(const void* src, void* dst, uint32_t method, uint32_t format, int impl,
                        void* param) {
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  // The switch sends every value it does not name to NEON, so a number out of range has to be
  // stopped here.
  ZOLVIC_TRY(CheckImpl(impl, ZOLVIC_IMPL_OPENCL));
  switch (impl) {
    case ZOLVIC_IMPL_NONE:
      return ZolvicResizeYUVNone(&in, &out, method, format);
    case ZOLVIC_IMPL_OPENCL:
      return ZolvicResizeYUVOpencl(&in, &out, method, format, /*tune=*/0, param);
    default:
      return ZolvicResizeYUVNeon(&in, &out, method, format);
  }
}

int ZolvicResizeYUVRoiImpl(const void* src, void* dst, uint32_t method, uint32_t format,
                           ZolvicPoint origin, ZolvicSize size, int impl, void* /*param*/) {
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  // NEON is the last value accepted for regions, and the default joins it in the second branch
  // below.
  ZOLVIC_TRY(CheckImpl(impl, ZOLVIC_IMPL_NEON));
  return impl == ZOLVIC_IMPL_NONE ? ZolvicResizeYUVRoiNone(&in, &out, method, format, origin, size)
                                  : ZolvicResizeYUVRoiNeon(&in, &out, method, format, origin, size);
}

int ZolvicResizeNormImpl(const void* src, void* dst, int method, float divisor, int impl,
                         void* param) {
  // Null is reported ahead of a wrong method, and a wrong method ahead of whatever ViewOperands
  // finds.
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(Require(method == ZOLVIC_RESIZE_NEAREST, "method not support"));
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  ZOLVIC_TRY(CheckImpl(impl, ZOLVIC_IMPL_OPENCL));
  switch (impl) {
    case ZOLVIC_IMPL_OPENCL:
      return ZolvicResizeNormOpencl(&in, &out, method, /*tune=*/0, param, divisor);
    case ZOLVIC_IMPL_NONE:
      return ZolvicResizeNormNone(&in, &out, method, divisor);
    default:
      return ZolvicResizeNormNeon(&in, &out, method, divisor);
  }
}

int ZolvicResizeYuvNormImpl(const void* y, const void* uv, void* dst, uint32_t chroma_order,
                            float divisor, int impl, void* /*param*/) {
  ZolvicMat luma, chroma, out;
  ZOLVIC_TRY(ViewOperands({{y, luma}, {uv, chroma}, {dst, out}}));
  ZOLVIC_TRY(CheckImpl(impl, ZOLVIC_IMPL_NEON));
  // `impl` has been checked but does not change the kernel.
  return ResizeYuvNormNone(&luma, &chroma, &out, chroma_order, divisor);
}

}  // namespace zolvic
