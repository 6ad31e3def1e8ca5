// The occupied cells of a grid of square blocks and value bins, numbered block by block and within
// a block by bin. A cell's key is its block row << 16, block column << 8, and bin, a byte each.
#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// Writes each cell's key and each pixel's cell number, both as dense arrays, and returns the number
// of cells. With null arrays it only counts. The shifts are at most 30 and 8.
uint32_t NumberCells(PlaneView<const uint8_t> src, int block_shift, int value_shift, uint32_t* keys,
                     uint32_t* cells);

// -5 unless the shifts are in range and both arrays have room.
// The text of the first fault of the operands, or null.
const char* HashCoordFault(MatRef src, uint32_t block_shift, uint32_t value_shift, MatRef keys,
                           MatRef cells);
int CheckHashCoord(MatRef src, uint32_t block_shift, uint32_t value_shift, MatRef keys,
                   MatRef cells, CallSite site);

int HashOrderedCoordNone(ZolvicBokehHandle& handle, MatRef src, uint32_t block_shift,
                         uint32_t value_shift, MatRef keys, uint32_t& cell_count, MatRef cells);

}  // namespace zolvic
