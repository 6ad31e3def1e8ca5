#include "algos/bokeh/none/hash_coord.h"

#include "algos/bokeh/core/plane_checks.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

// How many 32-bit words fit from the matrix's first element to its last.
int64_t DenseCapacity(MatRef mat) {
  if (ElemBytes(mat.elem_type) != 4 || mat.channels() != 1) return 0;
  return int64_t{mat.pitch} / 4 * (mat.height() - 1) + mat.width();
}

}  // namespace

uint32_t NumberCells(PlaneView<const uint8_t> src, int block_shift, int value_shift, uint32_t* keys,
                     uint32_t* cells) {
  const int side = 1 << block_shift;
  uint32_t count = 0;
  for (int by = 0; by < DivideUp(src.height, side); ++by) {
    for (int bx = 0; bx < DivideUp(src.width, side); ++bx) {
      const int left = bx * side;
      const int top = by * side;
      const auto block =
          src.window(left, top, std::min(side, src.width - left), std::min(side, src.height - top));
      bool occupied[256] = {};
      for (int y = 0; y < block.height; ++y) {
        for (int x = 0; x < block.width; ++x) occupied[block.row(y)[x] >> value_shift] = true;
      }
      uint32_t numbers[256];
      for (int bin = 0; bin < 256 >> value_shift; ++bin) {
        numbers[bin] = count;
        if (occupied[bin] && keys) keys[count] = (by & 255) << 16 | (bx & 255) << 8 | bin;
        count += occupied[bin];
      }
      for (int y = 0; cells && y < block.height; ++y) {
        uint32_t* out = TightPlane(cells, src.width, src.height).pixel(left, top + y);
        for (int x = 0; x < block.width; ++x) out[x] = numbers[block.row(y)[x] >> value_shift];
      }
    }
  }
  return count;
}

const char* HashCoordFault(MatRef src, uint32_t block_shift, uint32_t value_shift, MatRef keys,
                           MatRef cells) {
  if (src.channels() != 1) return "the channel should be 1!\n";
  if (src.type() != ZOLVIC_MAT_U8) return "type isn't U8";
  if (block_shift > 30 || value_shift > 8) return "bad param";
  const int64_t pixels = int64_t{src.width()} * src.height();
  if (DenseCapacity(cells) < pixels) return "bad mat param";
  const bool room = DenseCapacity(keys) >= pixels ||
                    DenseCapacity(keys) >= NumberCells(PlaneOf<uint8_t>(src), block_shift,
                                                       value_shift, nullptr, nullptr);
  return room ? nullptr : "bad mat param";
}

int CheckHashCoord(MatRef src, uint32_t block_shift, uint32_t value_shift, MatRef keys,
                   MatRef cells, CallSite site) {
  const char* fault = HashCoordFault(src, block_shift, value_shift, keys, cells);
  return fault ? Fail(ZOLVIC_ERR_BAD_ARG, fault, site) : ZOLVIC_OK;
}

int HashOrderedCoordNone(ZolvicBokehHandle& /*handle*/, MatRef src, uint32_t block_shift,
                         uint32_t value_shift, MatRef keys, uint32_t& cell_count, MatRef cells) {
  ZOLVIC_TRY(
      CheckHashCoord(src, block_shift, value_shift, keys, cells, CallSite(__LINE__, __func__)));
  cell_count += NumberCells(PlaneOf<uint8_t>(src), block_shift, value_shift,
                            PlaneOf<uint32_t>(keys).data, PlaneOf<uint32_t>(cells).data);
  return ZOLVIC_OK;
}

}  // namespace zolvic
