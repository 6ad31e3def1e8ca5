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
  // A table of fewer than 256 entries would be read past its end.
  return Require(int64_t{lut.width()} * lut.height() >= 256, "bad mat param", site);
}

int LookUp(MatRef src, MatRef lut, MatRef dst, CallSite site) {
  ZOLVIC_TRY(CheckLut(src, lut, dst, site));
  uint8_t table[256];
  for (int i = 0; i < 256; ++i)
    table[i] = PlaneOf<uint8_t>(lut).row(i / lut.width())[i % lut.width()];
  LookUpPlane(PlaneOf<uint8_t>(src), table, PlaneOf<uint8_t>(dst));
  return ZOLVIC_OK;
}

}  // namespace zolvic
