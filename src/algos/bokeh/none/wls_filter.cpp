#include "algos/bokeh/none/wls_filter.h"

#include "algos/bokeh/core/plane_checks.h"
#include "basic/mat/transpose.h"

namespace zolvic {

float WlsWeight(int index) {
  return static_cast<float>(std::exp((std::clamp(index, 0, 999) - 999) / 100.0));
}

WlsCouplings MakeWlsCouplings(uint8_t lambda, float sigma) {
  WlsCouplings couplings;
  for (int difference = 0; difference < 256; ++difference) {
    const int hundredths = Saturate<int>(1 / sigma * static_cast<float>(-difference) * 100);
    couplings[difference] = static_cast<float>(lambda) * WlsWeight(std::min(hundredths, 0) + 1000);
  }
  return couplings;
}

int WlsSpatialFilter(MatRef input, MatRef guide, MatRef output,
                     FunctionRef<int(PlaneView<uint8_t>, PlaneView<const uint8_t>)> solve_columns,
                     CallSite site, const char* no_room) {
  ZOLVIC_TRY(CheckPlanes({{input, ZOLVIC_MAT_U8}, {guide, ZOLVIC_MAT_U8}, {output, ZOLVIC_MAT_U8}},
                         "bad element type \n", site));
  ZOLVIC_TRY(Require(input.width() >= 2 && input.height() >= 2, "bad img size \n", site));

  const ZolvicSize turned = {input.height(), input.width()};
  const MatPtr rows = CreateScratchMat(turned, 1, ZOLVIC_MAT_U8);
  const MatPtr guide_rows = CreateScratchMat(turned, 1, ZOLVIC_MAT_U8);
  // Not the output, which may be the guide.
  const MatPtr columns = CreateScratchMat(input.size(), 1, ZOLVIC_MAT_U8);
  if (!rows || !guide_rows || !columns) {
    Fail(ZOLVIC_ERR_NULL_PTR, no_room, site);
    return ZOLVIC_ERR_UNKNOWN;
  }

  ZOLVIC_TRY(ZolvicTranspose(&input, rows.get()));
  ZOLVIC_TRY(ZolvicTranspose(&guide, guide_rows.get()));
  ZOLVIC_TRY(solve_columns(BytesOf(*rows), BytesOf(*guide_rows)));
  ZOLVIC_TRY(ZolvicTranspose(rows.get(), columns.get()));
  ZOLVIC_TRY(solve_columns(BytesOf(*columns), BytesOf(guide)));
  CopyPlane(BytesOf(*columns), BytesOf(output));
  return ZOLVIC_OK;
}

int WlsSpatialFilterNone(MatRef input, MatRef guide, MatRef output, uint8_t lambda, float sigma) {
  const WlsCouplings couplings = MakeWlsCouplings(lambda, sigma);
  const CallSite site(__LINE__, __func__);
  return WlsSpatialFilter(
      input, guide, output,
      [&](auto image, auto edges) {
        return WlsSpatialFilterVertical<WlsScalar>(image, edges, 0, image.width, couplings, &site);
      },
      site, "ZolvicAllocate fail...\n");
}

}  // namespace zolvic
