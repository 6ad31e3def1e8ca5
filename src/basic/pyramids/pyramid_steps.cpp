/*
 * Routes one pyramid step, down or up, to the back end that `impl` names, and holds the checks and
 * runs that CPU kernels share. The public calls choose a table of functions and view both operands
 * before the jump. A run checks operands, border and kernel size, makes a bordered copy of the
 * source where one is needed, and starts the kernel from its row table. That copy belongs to the
 * run and is freed when it returns.
 */
#include "basic/pyramids/pyramid_steps.h"

#include "basic/mat/core/operands.h"
#include "basic/pyramids/step_back_ends.h"

namespace zolvic {
namespace {

// The entries of one instance must all step in the same direction, because the dispatcher calls
// whichever one `impl` names without a further check.
struct BackEnds {
  PyramidStep* none;
  PyramidStep* neon;
  PyramidStepOpencl* opencl;
  PyramidStepCdsp* cdsp;
};

constexpr BackEnds kDown = {ZolvicPyramidDownNone, ZolvicPyramidDownNeon, ZolvicPyramidDownOpencl,
                            ZolvicPyramidDownCdsp};
constexpr BackEnds kUp = {ZolvicPyramidUpNone, ZolvicPyramidUpNeon, ZolvicPyramidUpOpencl,
                          ZolvicPyramidUpCdsp};

int Dispatch(const BackEnds& step, const void* src, void* dst, ZolvicBorderType border, int ksize,
             int impl, void* param, ZolvicBorderValue value, CallSite site = {}) {
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}, site));
  switch (impl) {
    // The default is NEON for a single step, whereas the pyramid builds default to the DSP.
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      return step.neon(&in, &out, border, ksize, value);
    case ZOLVIC_IMPL_NONE:
      return step.none(&in, &out, border, ksize, value);
    case ZOLVIC_IMPL_OPENCL:
      // OpenCL alone is given `param`, and it gets no border value.
      return step.opencl(&in, &out, border, ksize, /*tune=*/0, param);
    case ZOLVIC_IMPL_CDSP:
      return step.cdsp(&in, &out, border, ksize, value);
    default:
      return FailImpl(site);
  }
}

// `sizes_match` comes ready from the caller but is judged only after kind and type, which decides
// the error seen when several things are wrong. A null `size_info` returns the error without a
// report.
int CheckStepOperands(const ZolvicMat& src, const ZolvicMat& dst, bool sizes_match,
                      const char* size_info, CallSite site) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}, site));
  ZOLVIC_TRY(Require(src.type() == dst.type(), "bad mat param", site));
  if (!sizes_match)
    return size_info ? Fail(ZOLVIC_ERR_UNKNOWN, size_info, site) : ZOLVIC_ERR_UNKNOWN;
  if (src.channels() != 1 || dst.channels() != 1) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "only support single channel!\n", site);
  }
  return ZOLVIC_OK;
}

int FailBorder(CallSite site = {}) {
  return Fail(ZOLVIC_ERR_UNKNOWN, "Border Type not supported\n", site);
}

}  // namespace

int ZolvicPyramidDown(const void* src, void* dst, ZolvicBorderType border, int ksize,
                      ZolvicBorderValue value) {
  return ZolvicPyramidDownImpl(src, dst, border, ksize, ZOLVIC_IMPL_DEFAULT, nullptr, value);
}

int ZolvicPyramidUp(const void* src, void* dst, ZolvicBorderType border, int ksize,
                    ZolvicBorderValue value) {
  return ZolvicPyramidUpImpl(src, dst, border, ksize, ZOLVIC_IMPL_DEFAULT, nullptr, value);
}

int ZolvicPyramidDownImpl(const void* src, void* dst, ZolvicBorderType border, int ksize, int impl,
                          void* param, ZolvicBorderValue value) {
  return Dispatch(kDown, src, dst, border, ksize, impl, param, value);
}

int ZolvicPyramidUpImpl(const void* src, void* dst, ZolvicBorderType border, int ksize, int impl,
                        void* param, ZolvicBorderValue value) {
  return Dispatch(kUp, src, dst, border, ksize, impl, param, value);
}

int CheckPyramidDown(const ZolvicMat& src, const ZolvicMat& dst, CallSite site) {
  // The down step's size has no text of its own.
  return CheckStepOperands(src, dst, dst.size() == HalfSize(src.size()), nullptr, site);
}

int CheckPyramidUp(const ZolvicMat& src, const ZolvicMat& dst, CallSite site) {
  // A source 2^30 wide would need a width of 2^31, beyond an int; in 64 bits the comparison just
  // fails.
  const bool doubled =
      dst.width() == int64_t{2} * src.width() && dst.height() == int64_t{2} * src.height();
  ZOLVIC_TRY(CheckStepOperands(
      src, dst, doubled, "dst size(height & width) should satisfy: dst_size = src_size * 2 \n",
      site));
  // A kernel may read `src` itself while it writes `dst`, so shared memory could change pixels
  // still to be read.
  return Require(!Overlap(src, dst), "bad mat param", site);
}

namespace {

// The source at (p, p) of a copy with a tight pitch, in the source's memory as its flag word says.
int MakeBorderedCopy(const ZolvicMat& src, int p, ZolvicBorderType border, ZolvicBorderValue value,
                     MatPtr& copy, CallSite site) {
  // The margin goes on all four sides: an 8x6 source with p = 2 makes a 12x10 copy.
  copy = CreateMat({src.width() + 2 * p, src.height() + 2 * p}, 1, src.elem_type, src.flag);
  if (!copy) return Fail(ZOLVIC_ERR_NO_MEM, "ZolvicCreateMat fail...\n", site);
  if (ZolvicMakeBorder(&src, copy.get(), p, p, p, p, border, value.value[0], value.value[1],
                       value.value[2], value.value[3]) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicMatMakeBorder fail...\n", site);
  }
  return ZOLVIC_OK;
}

}  // namespace

int RunPyramidDown(const PyramidRow* row, const ZolvicMat& src, ZolvicMat& dst,
                   ZolvicBorderType border, int ksize, ZolvicBorderValue value, CallSite site) {
  ZOLVIC_TRY(CheckPyramidDown(src, dst, site));
  if (border == 0) return FailBorder(site);
  if (ksize != 3 && ksize != 5) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "kernal size can only be 3 or 5!\n", site);
  }
  MatPtr copy;
  // A centred kernel reaches ksize / 2 pixels past the edge, 1 for 3 taps and 2 for 5. All checks
  // come first, so a refused call makes no copy.
  ZOLVIC_TRY(MakeBorderedCopy(src, ksize / 2, border, value, copy, site));
  return RunKernel(row, {"get func fail", site}, copy.get(), &dst);
}

int RunPyramidUp(const PyramidRow* row, const ZolvicMat& src, ZolvicMat& dst,
                 ZolvicBorderType border, bool bordered, const int* ksize, CallSite site) {
  ZOLVIC_TRY(CheckPyramidUp(src, dst, site));
  if (border != ZOLVIC_BORDER_REFLECT_101) return FailBorder(site);
  if (ksize && *ksize != 3 && *ksize != 5) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "kernal size can only be 3 or 5!\n", site);
  }
  MatPtr copy;
  // Only reflect-101 gets this far, and it fills the margin from source pixels, so the empty
  // border value has no effect.
  if (bordered) ZOLVIC_TRY(MakeBorderedCopy(src, 1, border, {}, copy, site));
  // `copy` stays null unless `bordered` was set, and the kernel then has to handle the edges
  // itself.
  return RunKernel(row, {"get func fail", site}, copy ? copy.get() : &src, &dst);
}

}  // namespace zolvic
