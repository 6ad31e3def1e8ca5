/*
 * Fills the caller's buffer with one pair per pixel, then sorts all rows as a single run; a failed
 * check returns early, before the sort and with the count unset.
 */
#include "algos/bokeh/none/splat.h"

#include "algos/bokeh/core/splat_keys.h"
#include "basic/mat/core/operands.h"

namespace zolvic {
namespace {

// Every pixel's pair at its own place, in row order.
int CalAndHashCoordNone(uint32_t base, uint8_t base_field, const ZolvicSplatParam& param,
                        uint32_t* pairs, SplatLayout& layout) {
  const CallSite site(__LINE__, __func__);
  ZOLVIC_TRY(Require(PresentSplatImages(param) >= 3, "Wrong segmentation channels", site));
  ZOLVIC_TRY(MakeSplatLayout(base, base_field, param, layout, site));
  // The rows lie without gaps, so the buffer must hold width times height pairs: at width 4, pixel
  // (1, 2) is pair 9.
  const auto out = TightPlane(reinterpret_cast<SplatPair*>(pairs), layout.size.w, layout.size.h);
  for (int y = 0; y < layout.size.h; ++y) {
    for (int x = 0; x < layout.size.w; ++x) out.row(y)[x] = layout.PairAt(x, y);
  }
  return ZOLVIC_OK;
}

}  // namespace

int ThreadInitSplatNone(ZolvicBokehHandle* handle, uint32_t base, uint8_t base_field,
                        ZolvicSplatParam* param, uint32_t* pairs) {
  if (!handle || !param || !pairs) return FailNull(CallSite(__LINE__, __func__));
  SplatLayout layout{};
  ZOLVIC_TRY(CalAndHashCoordNone(base, base_field, *param, pairs, layout));
  // Needs the layout and pairs that the call above filled; entries of counts after the first are
  // left as they came.
  param->counts[0] = SortSplatRows(layout, 0, layout.size.h, pairs);
  return ZOLVIC_OK;
}

}  // namespace zolvic
