/*
 * Replaces each byte of a plane by the table entry that it indexes. The entry point that takes a
 * handle does the checking and then hands its planes to the plain loop, which checks nothing
 * itself and takes its size from the source.
 */
#include "algos/bokeh/none/lut.h"

#include "basic/mat/core/operands.h"

namespace zolvic {

void LookUpPlane(PlaneView<const uint8_t> src, const uint8_t* table, PlaneView<uint8_t> dst) {
  for (int y = 0; y < src.height; ++y) {
    // Each byte is read before its own place is written, which lets both planes be the same.
    std::transform(src.row(y), src.row(y) + src.width, dst.row(y),
                   [table](uint8_t value) { return table[value]; });
  }
}

int LUTNone(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* lut, ZolvicMat* dst) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !src || !lut || !dst) return FailNull(site);
  ZOLVIC_TRY(Require(src->channels() == 1 && lut->channels() == 1 && dst->channels() == 1,
                     "the channel not be 1!\n", site));
  ZOLVIC_TRY(Require(src->size() == dst->size(), "height or width not same!\n", site));
  ZOLVIC_TRY(Require(
      src->type() == ZOLVIC_MAT_U8 && lut->type() == ZOLVIC_MAT_U8 && dst->type() == ZOLVIC_MAT_U8,
      "type isn't U8", site));
  // A block of fewer than 256 bytes would be read past its end.
  const int64_t bytes =
      lut->empty() ? 0 : int64_t{lut->pitch} * (lut->height() - 1) + int64_t{lut->width()};
  // The last row counts without its padding: 16 rows of 16 at a pitch of 32 are 32 x 15 + 16 = 496
  // bytes.
  ZOLVIC_TRY(Require(bytes >= 256, "bad mat param", site));
  LookUpPlane(PlaneOf<uint8_t>(*src), lut->data, PlaneOf<uint8_t>(*dst));
  return ZOLVIC_OK;
}

}  // namespace zolvic
