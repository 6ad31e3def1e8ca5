/*
 * Routes each public filter call to one back end. The plain functions forward to their Impl twins
 * with the default back end and a null `param`; the twins turn the untyped operands into matrix
 * views on the stack, then switch on `impl` and return the chosen back end's status unchanged.
 * Sizes, element types and border types are not examined here, so refusing them is left to the
 * back end. A new back end for a filter needs a declaration in back_ends.h and a case in that
 * filter's switch.
 */
#include "basic/filter/filter.h"

#include "basic/filter/back_ends.h"
#include "basic/mat/core/operands.h"

namespace zolvic {

int ZolvicGaussianBlur(const void* src, void* dst, int ksize, float sigma_x, float sigma_y,
                       ZolvicBorderType border, float border_value[4]) {
  return ZolvicGaussianBlurImpl(src, dst, ksize, sigma_x, sigma_y, border, border_value,
                                ZOLVIC_IMPL_DEFAULT, nullptr);
}

// `param` is untyped because its meaning depends on `impl`: the NEON case reads it as a pointer to
// the band count, the OpenCL case hands it on as `tune_param`, and the portable and DSP cases drop
// it. The caller must therefore change `param` together with `impl`.
int ZolvicGaussianBlurImpl(const void* src, void* dst, int ksize, float sigma_x, float sigma_y,
                           ZolvicBorderType border, float border_value[4], int impl, void* param) {
  ZolvicMat in, out;
  // The back ends receive the addresses of these two locals, so they must be done with both views
  // by the time they return.
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      // The NEON functions take the border as a ZolvicBorderValue, hence the conversion from the
      // caller's array; the other back ends are given the pointer itself.
      return ZolvicGaussianBlurNeon(&in, &out, ksize, sigma_x, sigma_y, border,
                                    BorderValueOf(border_value), static_cast<int*>(param));
    case ZOLVIC_IMPL_NONE:
      return ZolvicGaussianBlurNone(&in, &out, ksize, sigma_x, sigma_y, border, border_value);
    case ZOLVIC_IMPL_OPENCL:
      // The literal 0 is the `tune` argument, which together with `param` chooses the local sizes.
      return ZolvicGaussianBlurOpencl(&in, &out, ksize, sigma_x, sigma_y, border, border_value, 0,
                                      param);
    case ZOLVIC_IMPL_CDSP:
      return ZolvicGaussianBlurCdsp(&in, &out, ksize, sigma_x, sigma_y, border, border_value);
    default:
      // Reached only once the views were made, so with both a bad operand and an unknown `impl`
      // the operand's error is the one returned.
      return FailImpl();
  }
}

int ZolvicMedianFilter(const void* src, void* dst, int ksize) {
  return ZolvicMedianFilterImpl(src, dst, ksize, ZOLVIC_IMPL_DEFAULT, nullptr);
}

// `param` is unnamed since neither back end takes one. OpenCL and DSP requests end in FailImpl, as
// the switch has no case for them.
int ZolvicMedianFilterImpl(const void* src, void* dst, int ksize, int impl, void* /*param*/) {
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      return ZolvicMedianFilterNeon(&in, &out, ksize);
    case ZOLVIC_IMPL_NONE:
      return ZolvicMedianFilterNone(&in, &out, ksize);
    default:
      return FailImpl();
  }
}

int ZolvicMedianFilterYUV(const void* src, void* dst, int ksize, uint32_t format) {
  return ZolvicMedianFilterYUVImpl(src, dst, ksize, format, ZOLVIC_IMPL_DEFAULT, nullptr);
}

int ZolvicMedianFilterYUVImpl(const void* src, void* dst, int ksize, uint32_t format, int impl,
                              void* /*param*/) {
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      return ZolvicMedianFilterYUVNeon(&in, &out, ksize, format);
    case ZOLVIC_IMPL_NONE:
      return ZolvicMedianFilterYUVNone(&in, &out, ksize, format);
    default:
      return FailImpl();
  }
}

int ZolvicSobelFilter(const void* src, void* dst, int dx, int dy, int ksize,
                      ZolvicBorderType border, float scale, float border_value[4]) {
  return ZolvicSobelFilterImpl(src, dst, dx, dy, ksize, border, scale, border_value,
                               ZOLVIC_IMPL_DEFAULT, nullptr);
}

int ZolvicSobelFilterImpl(const void* src, void* dst, int dx, int dy, int ksize,
                          ZolvicBorderType border, float scale, float border_value[4], int impl,
                          void* param) {
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      return ZolvicSobelFilterNeon(&in, &out, dx, dy, ksize, border, scale,
                                   BorderValueOf(border_value));
    case ZOLVIC_IMPL_NONE:
      return ZolvicSobelFilterNone(&in, &out, dx, dy, ksize, border, scale, border_value);
    case ZOLVIC_IMPL_OPENCL:
      // `in` must stay a non-const local: this back end takes its source through a non-const
      // pointer, unlike the other Sobel ones.
      return ZolvicSobelFilterOpencl(&in, &out, dx, dy, ksize, border, scale, border_value, 0,
                                     param);
    case ZOLVIC_IMPL_CDSP:
      return ZolvicSobelFilterCdsp(&in, &out, dx, dy, ksize, border, scale, border_value);
    default:
      return FailImpl();
  }
}

int ZolvicBoxFilter(const void* src, void* dst, int ksize, ZolvicBorderType border,
                    float border_value[4]) {
  return ZolvicBoxFilterImpl(src, dst, ksize, border, border_value, ZOLVIC_IMPL_DEFAULT, nullptr);
}

int ZolvicBoxFilterImpl(const void* src, void* dst, int ksize, ZolvicBorderType border,
                        float border_value[4], int impl, void* param) {
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      return ZolvicBoxFilterNeon(&in, &out, ksize, border, BorderValueOf(border_value));
    case ZOLVIC_IMPL_NONE:
      return ZolvicBoxFilterNone(&in, &out, ksize, border, border_value);
    case ZOLVIC_IMPL_OPENCL:
      return ZolvicBoxFilterOpencl(&in, &out, ksize, border, border_value, 0, param);
    case ZOLVIC_IMPL_CDSP:
      // The DSP looks its function up by source type, border and size together. U8 of size 5 needs
      // the replicated border, while U16 of size 5 is listed only with REFLECT_101.
      return ZolvicBoxFilterCdsp(&in, &out, ksize, border, border_value);
    default:
      return FailImpl();
  }
}

int ZolvicLaplacian(const void* src, void* dst, int ksize, uint8_t scale_abs,
                    ZolvicBorderType border, float border_value[4]) {
  return ZolvicLaplacianImpl(src, dst, ksize, scale_abs, border, border_value, ZOLVIC_IMPL_DEFAULT,
                             nullptr);
}

int ZolvicLaplacianImpl(const void* src, void* dst, int ksize, uint8_t scale_abs,
                        ZolvicBorderType border, float border_value[4], int impl, void* param) {
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      return ZolvicLaplacianNeon(&in, &out, ksize, scale_abs, border, BorderValueOf(border_value));
    case ZOLVIC_IMPL_NONE:
      return ZolvicLaplacianNone(&in, &out, ksize, scale_abs, border, border_value);
    case ZOLVIC_IMPL_OPENCL:
      return ZolvicLaplacianOpencl(&in, &out, ksize, scale_abs, border, border_value, 0, param);
    case ZOLVIC_IMPL_CDSP:
      return ZolvicLaplacianCdsp(&in, &out, ksize, scale_abs, border, border_value);
    default:
      return FailImpl();
  }
}

int ZolvicFilter2D(const void* src, void* dst, int ksize, const float* kernel,
                   ZolvicBorderType border, float border_value[4]) {
  return ZolvicFilter2DImpl(src, dst, ksize, kernel, border, border_value, ZOLVIC_IMPL_DEFAULT,
                            nullptr);
}

int ZolvicFilter2DImpl(const void* src, void* dst, int ksize, const float* kernel,
                       ZolvicBorderType border, float border_value[4], int impl, void* param) {
  // The taps are not among the operands passed to ViewOperands, so they are tested separately, and
  // a null `kernel` is reported ahead of any fault in the images.
  if (!kernel) return FailNull();
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      return Filter2DNeon(&in, &out, ksize, kernel, border, BorderValueOf(border_value));
    case ZOLVIC_IMPL_NONE:
      return Filter2DNone(&in, &out, ksize, kernel, border, border_value);
    case ZOLVIC_IMPL_OPENCL:
      return ZolvicFilter2DOpencl(&in, &out, ksize, kernel, border, border_value, 0, param);
    // ZOLVIC_IMPL_CDSP lands here too, because this filter has no DSP back end.
    default:
      return FailImpl();
  }
}

}  // namespace zolvic
