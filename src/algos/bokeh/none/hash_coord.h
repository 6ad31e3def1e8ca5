// The occupied cells of a grid of square blocks and value bins, numbered block by block and within
// a block by bin. A cell's key is its block row << 16, block column << 8, and bin, a byte each.
#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// Adds the number of cells to *cell_count. keys and cells are dense U32 arrays: a key for each
// cell, and each pixel's cell number in row order.
int HashOrderedCoordNone(ZolvicBokehHandle* handle, ZolvicMat** src, uint32_t block_shift,
                         const uint32_t* value_shift, ZolvicMat* keys, uint32_t* cell_count,
                         ZolvicMat* cells);

}  // namespace zolvic
