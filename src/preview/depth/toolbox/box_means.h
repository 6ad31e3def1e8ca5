// Box means by running sums. The preview's jobs do not use them.
#pragma once

#include "preview/depth/depth_common.h"

namespace zolvic {

// Each of `length` values, `step` bytes apart, becomes in `out` (apart from `in`) the mean of those
// within `radius` of it.
// A window stops at the line's ends and its mean rounds, as the domain-transform filter's do.
void BoxLinePass(const uint8_t* in, ptrdiff_t in_step, int length, int radius, uint8_t* out,
                 ptrdiff_t out_step);

// Along the rows, then along the columns. `dst` may be `src`.
int BoxFilter(PlaneView<const uint8_t> src, int radius, PlaneView<uint8_t> dst);

// The box filter and then `repeats` more times on its result, as the mask's blur is repeated.
int RepeatedBoxFilter(PlaneView<const uint8_t> src, int radius, int repeats,
                      PlaneView<uint8_t> dst);

}  // namespace zolvic
