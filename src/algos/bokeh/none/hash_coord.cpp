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

// A counting sort: the block and value bin of every pixel, a histogram of each block's bins,
// their places in one array of (key, pixel) pairs, and the numbers of the occupied cells.
int HashOrderedCoordNone(ZolvicBokehHandle& /*handle*/, MatRef src, uint32_t block_shift,
                         uint32_t value_shift, MatRef keys, uint32_t& cell_count, MatRef cells) {
  const CallSite site(__LINE__, __func__);
  ZOLVIC_TRY(CheckHashCoord(src, block_shift, value_shift, keys, cells, site));
  const auto image = PlaneOf<const uint8_t>(src);
  const ZolvicSize size = image.size();
  const int bins = 256 >> value_shift;
  const int columns = DivideUp(size.w, 1 << block_shift);
  const size_t blocks = size_t{static_cast<uint32_t>(columns)} *
                        static_cast<uint32_t>(DivideUp(size.h, 1 << block_shift));
  const MatPtr block_index = CreateScratchMat(size, 1, ZOLVIC_MAT_U32);
  const MatPtr block_column = CreateScratchMat(size, 1, ZOLVIC_MAT_U16);
  const MatPtr block_row = CreateScratchMat(size, 1, ZOLVIC_MAT_U16);
  const MatPtr bin = CreateScratchMat(size, 1, ZOLVIC_MAT_U8);
  if (!block_index || !block_column || !block_row || !bin) {
    return Fail(ZOLVIC_ERR_NO_MEM, "no mem", site);
  }
  // 32-bit counters, which a block of 2^16 pixels or more would overflow in 16 bits.
  const auto histogram = AllocateArray<uint32_t>(blocks * bins);
  const auto places = AllocateArray<uint32_t>(blocks * bins);
  const auto pairs = AllocateArray<uint32_t>(2 * size_t{static_cast<uint32_t>(size.w)} * size.h);
  if (!histogram || !places || !pairs) return Fail(ZOLVIC_ERR_NO_MEM, "no mem", site);

  const auto index = PlaneOf<uint32_t>(*block_index);
  const auto bx = PlaneOf<uint16_t>(*block_column), by = PlaneOf<uint16_t>(*block_row);
  const auto v = PlaneOf<uint8_t>(*bin);
  for (int y = 0; y < size.h; ++y) {
    for (int x = 0; x < size.w; ++x) {
      bx.row(y)[x] = static_cast<uint16_t>(x >> block_shift);
      by.row(y)[x] = static_cast<uint16_t>(y >> block_shift);
      index.row(y)[x] = (x >> block_shift) + (y >> block_shift) * static_cast<uint32_t>(columns);
      v.row(y)[x] = image.row(y)[x] >> value_shift;
      ++histogram[size_t{index.row(y)[x]} * bins + v.row(y)[x]];
    }
  }
  uint32_t place = 0;
  for (size_t cell = 0; cell < blocks * bins; ++cell) {
    places[cell] = place;
    place += histogram[cell];
    cell_count += histogram[cell] != 0;
  }
  for (int y = 0, i = 0; y < size.h; ++y) {
    for (int x = 0; x < size.w; ++x, ++i) {
      const size_t cell = size_t{index.row(y)[x]} * bins + v.row(y)[x];
      uint32_t* pair = &pairs[2 * size_t{places[cell]++}];
      pair[0] = ((by.row(y)[x] & 255U) << 16) + ((bx.row(y)[x] & 255U) << 8) + v.row(y)[x];
      pair[1] = static_cast<uint32_t>(i);
    }
  }
  uint32_t* key_of = PlaneOf<uint32_t>(keys).data;
  uint32_t* cell_of = PlaneOf<uint32_t>(cells).data;
  uint32_t number = 0;
  for (size_t cell = 0; cell < blocks * bins; ++cell) {
    if (histogram[cell] == 0) continue;
    const uint32_t end = places[cell], begin = end - histogram[cell];
    key_of[number] = pairs[2 * size_t{begin}];
    for (uint32_t k = begin; k < end; ++k) cell_of[pairs[2 * size_t{k} + 1]] = number;
    ++number;
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
