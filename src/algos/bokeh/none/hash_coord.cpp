#include "algos/bokeh/none/hash_coord.h"

#include "basic/mat/core/operands.h"

namespace zolvic {
namespace {

// How many 32-bit words lie from the matrix's data to the end of its last element.
int64_t DenseWords(const ZolvicMat& mat) {
  if (mat.empty() || !mat.data) return 0;
  const uint8_t* end = BytesOf(mat, PlaneCount(mat) - 1).pixel(mat.width(), mat.height() - 1);
  return (end - mat.data) / 4;
}

// One array of `length` zeroed elements for each block, all freed together.
template <typename T>
class BlockArrays {
 public:
  BlockArrays(size_t blocks, size_t length, CallSite site)
      : table_(AllocateArray<T*>(blocks, site)), blocks_(table_ ? blocks : 0) {
    for (size_t b = 0; b < blocks_ && complete_; ++b) {
      table_[b] = AllocateArray<T>(length, site).release();
      complete_ = table_[b] != nullptr;
    }
  }
  BlockArrays(const BlockArrays&) = delete;
  BlockArrays& operator=(const BlockArrays&) = delete;
  ~BlockArrays() {
    for (size_t b = 0; b < blocks_; ++b) ZolvicFree(table_[b]);
  }

  bool complete() const { return table_ && complete_; }
  T* operator[](size_t block) const { return table_[block]; }

 private:
  Block<T*[]> table_;
  size_t blocks_;
  bool complete_ = true;
};

struct CellPair {
  uint32_t key;
  uint32_t pixel;
};

// Bins of 2^q values, and square blocks of 2^block_shift pixels a side.
struct CellGrid {
  uint32_t ShiftDown(int64_t value) const { return static_cast<uint32_t>(value >> block_shift); }

  ZolvicSize size;
  int block_shift;  // At most 31, past which every pixel is in block 0 anyway.
  int q;            // At most 8, past which every value is in bin 0 anyway.
  int bins;
  uint32_t columns;  // Of blocks.
  uint32_t rows;
};

// B = 2^block_shift and bins = 256 >> q, with bw = ceil(w / B) columns and bh = ceil(h / B) rows
// of blocks. Past 8, q would leave no bin at all, where every value falls in bin 0.
CellGrid GridOf(ZolvicSize size, uint32_t block_shift, uint32_t value_shift) {
  const int shift = static_cast<int>(std::min(block_shift, 31U));
  const int q = static_cast<int>(std::min(value_shift, 8U));
  const int64_t side = int64_t{1} << shift;
  return {size,
          shift,
          q,
          256 >> q,
          static_cast<uint32_t>((size.w + side - 1) >> shift),
          static_cast<uint32_t>((size.h + side - 1) >> shift)};
}

// Steps after the temporaries: the histogram of each block's bins with counters of `Counter`,
// the places of its cells in one array of (key, pixel) pairs, and the numbers of the occupied ones.
template <typename Counter>
int NumberCells(const CellGrid& grid, PlaneView<const uint8_t> image,
                const MatPtr (&temporaries)[4], MatRef keys, uint32_t& cell_count, MatRef cells,
                CallSite site) {
  const size_t blocks = size_t{grid.columns} * grid.rows;
  const BlockArrays<Counter> histogram(blocks, grid.bins, site);
  const BlockArrays<uint32_t> places(blocks, grid.bins, site);
  const auto pairs = AllocateArray<CellPair>(
      size_t{static_cast<uint32_t>(grid.size.w)} * static_cast<uint32_t>(grid.size.h), site);
  if (!histogram.complete() || !places.complete() || !pairs) return FailNoMem(site);
  const auto index = PlaneOf<uint32_t>(*temporaries[0]);
  const auto bx = PlaneOf<uint16_t>(*temporaries[1]);
  const auto by = PlaneOf<uint16_t>(*temporaries[2]);
  const auto v = PlaneOf<uint8_t>(*temporaries[3]);

  const int side = 1 << std::min(grid.block_shift, 30);
  for (int y = 0; y < grid.size.h; ++y) {
    const uint32_t row = grid.ShiftDown(y);
    for (int run = 0; run < grid.size.w; run += side) {
      const uint32_t column = grid.ShiftDown(run);
      const uint32_t block = column + row * grid.columns;
      for (int x = run; x < std::min(grid.size.w, run + side); ++x) {
        bx.row(y)[x] = static_cast<uint16_t>(column);
        by.row(y)[x] = static_cast<uint16_t>(row);
        index.row(y)[x] = block;
        v.row(y)[x] = static_cast<uint8_t>(image.row(y)[x] >> grid.q);
        ++histogram[block][v.row(y)[x]];
      }
    }
  }
  uint32_t place = 0, found = 0;
  for (size_t b = 0; b < blocks; ++b) {
    for (int bin = 0; bin < grid.bins; ++bin) {
      places[b][bin] = place;
      place += histogram[b][bin];
      found += histogram[b][bin] != 0;
    }
  }
  // The keys have room for every cell, before their first write.
  if (DenseWords(keys) < found) return Fail(ZOLVIC_ERR_BAD_ARG, "bad mat param", site);
  cell_count += found;
  for (int y = 0, i = 0; y < grid.size.h; ++y) {
    for (int x = 0; x < grid.size.w; ++x, ++i) {
      const uint32_t key =
          ((by.row(y)[x] & 255U) << 16) + ((bx.row(y)[x] & 255U) << 8) + v.row(y)[x];
      pairs[places[index.row(y)[x]][v.row(y)[x]]++] = {key, static_cast<uint32_t>(i)};
    }
  }
  auto* key_of = reinterpret_cast<uint32_t*>(keys.data);
  auto* cell_of = reinterpret_cast<uint32_t*>(cells.data);
  uint32_t number = 0;
  for (size_t b = 0; b < blocks; ++b) {
    for (int bin = 0; bin < grid.bins; ++bin) {
      if (histogram[b][bin] == 0) continue;
      const uint32_t end = places[b][bin], begin = end - histogram[b][bin];
      key_of[number] = pairs[begin].key;
      for (uint32_t k = begin; k < end; ++k) cell_of[pairs[k].pixel] = number;
      ++number;
    }
  }
  return ZOLVIC_OK;
}

}  // namespace

// A counting sort: one histogram pass, one pass over the places and one placement pass.
int HashOrderedCoordNone(ZolvicBokehHandle* handle, ZolvicMat** src, uint32_t block_shift,
                         const uint32_t* value_shift, ZolvicMat* keys, uint32_t* cell_count,
                         ZolvicMat* cells) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !src || !value_shift || !keys || !cell_count || !cells || !*src) {
    return FailNull(site);
  }
  const auto image = PlaneOf<const uint8_t>(**src);
  const CellGrid grid = GridOf(image.size(), block_shift, *value_shift);
  // Each pixel's number goes to its place in row order.
  if (DenseWords(*cells) < int64_t{grid.size.w} * grid.size.h) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "bad mat param", site);
  }

  const MatPtr temporaries[4] = {
      CreateMat(grid.size, 1, ZOLVIC_MAT_U32),  // Block index.
      CreateMat(grid.size, 1, ZOLVIC_MAT_U16),  // Block column.
      CreateMat(grid.size, 1, ZOLVIC_MAT_U16),  // Block row.
      CreateMat(grid.size, 1, ZOLVIC_MAT_U8),   // Value bin.
  };
  for (const MatPtr& temporary : temporaries) {
    if (!temporary) return FailNoMem(site);
  }
  // 16-bit counters, unless a block holds 2^16 pixels of one bin or more, which they would wrap,
  // and the cells would then overrun the pair array.
  const int64_t side = int64_t{1} << grid.block_shift;
  const int64_t largest =
      std::min<int64_t>(side, grid.size.w) * std::min<int64_t>(side, grid.size.h);
  return largest <= UINT16_MAX
             ? NumberCells<uint16_t>(grid, image, temporaries, *keys, *cell_count, *cells, site)
             : NumberCells<uint32_t>(grid, image, temporaries, *keys, *cell_count, *cells, site);
}

}  // namespace zolvic
