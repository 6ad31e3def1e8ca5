/*
 * Fills a pyramid by repeated steps down, each reading the level that the one before wrote. Both
 * back ends share the loop and differ only in the name that failures are reported under.
 */
#include "basic/opticalflow/flow.h"
#include "basic/pyramids/pyramid_steps.h"

namespace zolvic {
namespace {

int BuildPyramid(ZolvicMat* level0, ZolvicMat** levels, int max_level, ZolvicBorderType border,
                 const float value[4], CallSite site) {
  if (!level0 || !levels) return FailNull(site);
  ZolvicBorderValue constant{};
  // A null `value` leaves the border constant at zero.
  if (value) std::copy_n(value, 4, constant.value);
  levels[0] = level0;
  // With a max_level of 3 the steps are 0 to 1, 1 to 2 and 2 to 3; with 0 only levels[0] is set.
  for (int i = 0; i < max_level; ++i) {
    if (ZolvicPyramidDown(levels[i], levels[i + 1], border, 5, constant) != ZOLVIC_OK) {
      return PassOn(ZOLVIC_ERR_NULL_PTR, "ZolvicPyramidDown fail...", site);
    }
  }
  return ZOLVIC_OK;
}

}  // namespace

int BuildOpticalFlowPyramidNoneU8C1(ZolvicMat* level0, ZolvicMat** levels, int max_level,
                                    ZolvicBorderType border, const float value[4]) {
  return BuildPyramid(level0, levels, max_level, border, value,
                      {__LINE__, "BuildOpticalFlowPyramidNoneU8C1"});
}

int BuildOpticalFlowPyramidNeonU8C1(ZolvicMat* level0, ZolvicMat** levels, int max_level,
                                    ZolvicBorderType border, const float value[4]) {
  return BuildPyramid(level0, levels, max_level, border, value,
                      {__LINE__, "BuildOpticalFlowPyramidNeonU8C1"});
}

}  // namespace zolvic
