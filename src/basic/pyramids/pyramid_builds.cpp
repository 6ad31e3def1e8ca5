/*
 * Runs the Gaussian and Laplacian pyramid builds on the DSP or the portable back end. Each build
 * wraps its DSP call in a lambda and passes it, with its portable function, to one dispatcher,
 * which validates the operands, gives images a matrix view per level and then picks by `impl`. A
 * separate check walks the chain of halved level sizes from the source down.
 */
#include "basic/mat/core/operands.h"
#include "basic/pyramids/build_back_ends.h"
#include "basic/pyramids/pyramid_steps.h"
#include "basic/utils/function_ref.h"
#include "basic/utils/memory.h"

namespace zolvic {
namespace {

// `cdsp` gets the source as it came.
int Dispatch(PyramidBuild* none, FunctionRef<int(const void* src, const LevelList* levels)> cdsp,
             const void* src, const ZolvicPyramid* pyramid, int ksize, ZolvicBorderType border,
             int impl, float sigma, float border_value[4], CallSite site = {}) {
  if (!pyramid || !pyramid->levels) return FailNull(site);
  ZolvicMat in;
  ZOLVIC_TRY(ViewOperands({{src, in}}, site));
  if (pyramid->kind != ZOLVIC_PYRAMID_MAT && pyramid->kind != ZOLVIC_PYRAMID_IMG) {
    Fail(ZOLVIC_ERR_NULL_PTR, "unknown pyr format", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  ZOLVIC_TRY(Require(pyramid->level_count > 0, "bad mat param", site));

  // Matrices serve as they are; images lend a matrix view of each level for the call.
  Block<void*[]> pointers;
  // Both arrays are declared outside the image branch because `views` points into them until the
  // back end returns.
  Block<ZolvicMat[]> headers;
  void* const* views = pyramid->levels;
  if (pyramid->kind == ZOLVIC_PYRAMID_IMG) {
    pointers = AllocateArray<void*>(pyramid->level_count);
    headers = AllocateArray<ZolvicMat>(pyramid->level_count);
    ZOLVIC_TRY(Require(pointers && headers, "Allocate mat buffer faile", site));
    // Every level is viewed, and each that has no view with data is reported.
    bool viewed = true;
    for (int i = 0; i < pyramid->level_count; ++i) {
      const ZolvicMat* view =
          pyramid->levels[i] ? ZolvicGetMat(pyramid->levels[i], &headers[i]) : nullptr;
      if (view && view->data) {
        // The header is kept by value, whatever address the call returned, and the level's pointer
        // refers to that copy.
        headers[i] = *view;
        pointers[i] = &headers[i];
        continue;
      }
      Fail(ZOLVIC_ERR_UNKNOWN, "mat ZolvicGetMat error", site);
      viewed = false;
    }
    if (!viewed) return ZOLVIC_ERR_UNKNOWN;
    views = pointers.get();
  }

  const bool on_dsp = impl == ZOLVIC_IMPL_DEFAULT || impl == ZOLVIC_IMPL_CDSP;
  // `impl` is judged only after the views are made, so a bad level is reported ahead of an unknown
  // back end.
  if (!on_dsp && impl != ZOLVIC_IMPL_NONE) return FailImpl(site);
  const LevelList levels = {*pyramid, views};
  if (on_dsp) return cdsp(src, &levels);
  return none(&in, &levels, ksize, border, sigma, border_value);
}

}  // namespace

int ZolvicBuildGaussPyramid(const void* src, ZolvicPyramid* pyramid, int ksize,
                            ZolvicBorderType border, float sigma, float border_value[4]) {
  return ZolvicBuildGaussPyramidImpl(src, pyramid, ksize, border, ZOLVIC_IMPL_DEFAULT, sigma,
                                     border_value);
}

int ZolvicBuildGaussPyramidImpl(const void* src, ZolvicPyramid* pyramid, int ksize,
                                ZolvicBorderType border, int impl, float sigma,
                                float border_value[4]) {
  const auto cdsp = [&](const void* source, const LevelList* levels) {
    // The first border value is read only when this lambda runs, so the array must not be null on
    // the DSP path; the portable back end gets the pointer itself.
    return ZolvicBuildGaussPyramidCdsp(source, levels, ksize, border, sigma, border_value[0]);
  };
  return Dispatch(ZolvicBuildGaussPyramidNone, cdsp, src, pyramid, ksize, border, impl, sigma,
                  border_value);
}

int ZolvicBuildLaplacianPyramid(const void* src, ZolvicPyramid* pyramid, int ksize,
                                ZolvicBorderType border, float sigma, float border_value[4]) {
  return ZolvicBuildLaplacianPyramidImpl(src, pyramid, ksize, border, ZOLVIC_IMPL_DEFAULT, sigma,
                                         border_value);
}

int ZolvicBuildLaplacianPyramidImpl(const void* src, ZolvicPyramid* pyramid, int ksize,
                                    ZolvicBorderType border, int impl, float sigma,
                                    float border_value[4]) {
  const auto cdsp = [&](const void* source, const LevelList* levels) {
    // The border value is not passed on here, while the portable back end still receives the
    // array.
    return ZolvicBuildLaplaPyramidCdsp(source, levels, ksize, border, sigma);
  };
  return Dispatch(ZolvicBuildLaplaPyramidNone, cdsp, src, pyramid, ksize, border, impl, sigma,
                  border_value);
}

// Level 0 must match the source, and each later level is half the one before, rounded up: a 5x3
// source asks for 5x3, 3x2, 2x1.
int CheckLevels(const ZolvicMat& src, const LevelList& levels, int least_count,
                ZolvicBorderType border, CallSite site) {
  ZOLVIC_TRY(Require(levels.count() >= least_count, "bad mat param", site));
  // Reflect-101 mirrors about the edge pixel without repeating it, so a side to be filtered needs
  // a second pixel.
  const int least_side = border == ZOLVIC_BORDER_REFLECT_101 ? 2 : 1;
  ZolvicSize size = src.size();
  for (int i = 0; i < levels.count(); ++i, size = HalfSize(size)) {
    const ZolvicMat& level = levels[i];
    ZOLVIC_TRY(
        Require(HasShape(level, size, 1) && level.type() == src.type(), "bad mat param", site));
    const bool is_last = i + 1 == levels.count();
    // The last level is not reduced further and may be smaller. With reflect-101, a 5x3 source
    // passes with three levels, as 2x1 comes last, but fails with four, where 2x1 would have to be
    // reduced again.
    ZOLVIC_TRY(Require(is_last || std::min(size.w, size.h) >= least_side, "bad mat param", site));
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
