#include "algos/bokeh/none/lut.h"

#include "algos/bokeh/core/plane_checks.h"

namespace zolvic {

void LookUpPlane(PlaneView<const uint8_t> src, const uint8_t* table, PlaneView<uint8_t> dst) {
  for (int y = 0; y < src.height; ++y) {
    std::transform(src.row(y), src.row(y) + src.width, dst.row(y),
                   [table](uint8_t value) { return table[value]; });
  }
}

int CheckLut(MatRef src, MatRef lut, MatRef dst, CallSite site) {
  ZOLVIC_TRY(Require(src.channels() == 1 && lut.channels() == 1 && dst.channels() == 1,
                     "the channel not be 1!\n", site));
  ZOLVIC_TRY(CheckPlanes({{src, ZOLVIC_MAT_U8}, {dst, ZOLVIC_MAT_U8}}, "type isn't U8", site));
  ZOLVIC_TRY(CheckPlanes({{lut, ZOLVIC_MAT_U8}}, "type isn't U8", site));
  // A block of fewer than 256 bytes would be read past its end.
  const int64_t bytes =
      lut.empty() ? 0 : int64_t{lut.pitch} * (lut.height() - 1) + int64_t{lut.width()};
  return Require(bytes >= 256, "bad mat param", site);
}

int LookUp(MatRef src, MatRef lut, MatRef dst, CallSite site) {
  ZOLVIC_TRY(CheckLut(src, lut, dst, site));
  uint8_t table[256];  // A copy, which stays whole where dst shares bytes with the table.
  std::copy_n(lut.data, 256, table);
  LookUpPlane(PlaneOf<uint8_t>(src), table, PlaneOf<uint8_t>(dst));
  return ZOLVIC_OK;
}

}  // namespace zolvic
