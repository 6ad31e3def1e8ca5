#include "algos/bokeh/none/splat.h"

#include "algos/bokeh/core/splat_keys.h"

namespace zolvic {
namespace {

void CalAndHashCoordNone(const SplatLayout& layout, int y, SplatPair* out) {
  for (int x = 0; x < layout.size.w; ++x) out[x] = layout.PairAt(x, y);
}

}  // namespace

int ThreadInitSplatNone(ZolvicBokehHandle& /*handle*/, uint32_t base, uint8_t base_field,
                        ZolvicSplatParam& param, uint32_t* pairs) {
  SplatLayout layout{};
  ZOLVIC_TRY(
      MakeSplatLayout(base, base_field, param, layout, CallSite(__LINE__, "CalAndHashCoordNone")));
  param.counts[0] = SplatSortedRun(layout, CalAndHashCoordNone, 0, layout.size.h, pairs);
  return ZOLVIC_OK;
}

}  // namespace zolvic
