/*
 * Runs a single pyramid step, down or up, on the DSP. Each entry point refuses null matrices, then
 * borders and kernel sizes it does not take, then sizes that do not match, and only then lets
 * CallStep pack the parameters and choose the DSP function by the source's element type.
 */
#include "basic/mat/core/operands.h"
#include "basic/pyramids/cdsp/params.h"
#include "basic/pyramids/step_back_ends.h"
#include "basic/runtime/hexagon/basic_cdsp.h"

namespace zolvic {
namespace {

using Names = PyramidCdspNameRow[2];

constexpr Names kDownNames = {{{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 5}, "pyramid_down5x5u8"},
                              {{ZOLVIC_MAT_U16, ZOLVIC_LAYOUT_CH_LAST, 5}, "pyramid_down5x5u16"}};
constexpr Names kUpNames = {{{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 5}, "pyramid_up5x5u8"},
                            {{ZOLVIC_MAT_U16, ZOLVIC_LAYOUT_CH_LAST, 5}, "pyramid_up5x5u16"}};

int CallStep(const Names& names, const ZolvicMat& src, ZolvicMat& dst, ZolvicBorderType border,
             CallSite site = {}) {
  // The values follow the field order of the block, with the destination's pitch before the
  // source's. The kernel size can be a fixed 5 because both callers have refused any other.
  const ZolvicPyramidCdspParam param{dst.pitch, src.pitch, src.size(), dst.size(), 5, border, 0};
  return RunOnCdspRegisteredFirst(CdspInputs(&src), {&dst}, "pyramid",
                                  FindByElemType(names, src.type()), param, {}, site);
}

}  // namespace

// The border value is left unnamed: replicate and reflect-101 take their border pixels from the
// image itself, so no constant is needed.
int ZolvicPyramidDownCdsp(const ZolvicMat* src, ZolvicMat* dst, ZolvicBorderType border, int ksize,
                          ZolvicBorderValue /*value*/) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(Require(border == ZOLVIC_BORDER_REPLICATE || border == ZOLVIC_BORDER_REFLECT_101,
                     "border type only support replicate and reflect 101"));
  ZOLVIC_TRY(Require(ksize == 5, "kernal size only support 5"));
  ZOLVIC_TRY(CheckPyramidDown(*src, *dst));
  return CallStep(kDownNames, *src, *dst, border);
}

int ZolvicPyramidUpCdsp(const ZolvicMat* src, ZolvicMat* dst, ZolvicBorderType border, int ksize,
                        ZolvicBorderValue /*value*/) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(Require(border == ZOLVIC_BORDER_REFLECT_101, "border type only support reflect 101"));
  ZOLVIC_TRY(Require(ksize == 5, "kernal size only support 5"));
  ZOLVIC_TRY(CheckPyramidUp(*src, *dst));
  // The DSP's step up reads the reflect-101 border, the only one the step up takes.
  return CallStep(kUpNames, *src, *dst, ZOLVIC_BORDER_REFLECT_101);
}

}  // namespace zolvic
