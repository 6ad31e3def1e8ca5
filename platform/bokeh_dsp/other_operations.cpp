// The operations that the live preview does not use.
#include "algos/bokeh/core/target.h"
#include "algos/bokeh/none/lut.h"
#include "algos/bokeh/none/masked_blur.h"
#include "algos/bokeh/sm8250/cdsp_params.h"
#include "basic/utils/saturate.h"
#include "skeleton.h"

namespace zolvic::dsp {
namespace {

// The DSP library's own cells, counted and numbered block by block, and what it refuses.

// How many 32-bit words lie from the matrix's data to the end of its last element, whatever its
// type: the portable kernel's measure of a dense array.
int64_t DenseCapacity(MatRef mat) {
  const uint8_t* end = BytesOf(mat, PlaneCount(mat) - 1).pixel(mat.width(), mat.height() - 1);
  return (end - mat.data) / 4;
}

// With null arrays it only counts.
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

const char* HashCoordFault(MatRef src, int block_shift, int value_shift, MatRef keys,
                           MatRef cells) {
  if (src.channels() != 1) return "the channel should be 1!\n";
  if (src.type() != ZOLVIC_MAT_U8) return "type isn't U8";
  const int64_t pixels = int64_t{src.width()} * src.height();
  if (DenseCapacity(cells) < pixels) return "bad mat param";
  const bool room = DenseCapacity(keys) >= pixels ||
                    DenseCapacity(keys) >= NumberCells(PlaneOf<uint8_t>(src), block_shift,
                                                       value_shift, nullptr, nullptr);
  return room ? nullptr : "bad mat param";
}

// What the portable kernel refuses it refuses: other types, more channels than one, a source and
// a result of different sizes, and a table of fewer than 256 bytes, whatever its rows' pitch.
void LookUpTable(const Call& call) {
  const auto p = call.Params<BokehLutCdspParam>(2, 1);
  const ZolvicMat src = call.in[0].Mat(ZOLVIC_MAT_U8);
  const ZolvicMat lut = call.in[1].Mat(ZOLVIC_MAT_U8);
  const ZolvicMat dst = call.out[0].Mat(ZOLVIC_MAT_U8);
  Expect(src.channels() == 1 && lut.channels() == 1 && dst.channels() == 1 &&
         src.size() == dst.size());
  Expect(int64_t{lut.pitch} * (lut.height() - 1) + lut.width() >= 256);
  LookUpPlane(call.in[0].Plane<uint8_t>(p.width, p.height, p.src_pitch), lut.data,
              call.out[0].Plane<uint8_t>(p.width, p.height, p.dst_pitch));
}

void HashCoordinates(const Call& call) {
  const auto p = call.Params<BokehHashCoordCdspParam>(1, 3);
  // As in the portable kernel: past these every pixel is in block 0, or every value in bin 0.
  const int block_shift = static_cast<int>(std::min(p.block_shift, 30U));
  const int value_shift = static_cast<int>(std::min(p.value_shift, 8U));
  const ZolvicMat src = call.in[0].Mat(ZOLVIC_MAT_U8);
  const ZolvicMat keys = call.out[0].Mat(call.out[0].type());
  const ZolvicMat cells = call.out[1].Mat(call.out[1].type());
  int32_t& count = *call.out[2].Plane<int32_t>().data;
  Expect(!HashCoordFault(src, block_shift, value_shift, keys, cells));
  count = NumberCells(PlaneOf<uint8_t>(src), block_shift, value_shift, PlaneOf<uint32_t>(keys).data,
                      PlaneOf<uint32_t>(cells).data);
}

void BlurPreview(const Call& call) {
  const auto p = call.Params<BokehPreviewCdspParam>(10, 1);
  const auto in = [&](int index) { return call.in[index].Mat(ZOLVIC_MAT_U8); };
  const auto mask = call.in[0].Plane<uint8_t>(p.mask_width, p.mask_height, p.mask_pitch);
  const auto dst = call.out[0].Plane<uint8_t>(p.dst_width, p.dst_height, p.dst_pitch);
  ZolvicMat m[] = {MatOver(mask), in(1), in(2), in(3), in(4),       in(5),
                   in(6),         in(7), in(8), in(9), MatOver(dst)};
  // The portable kernel does not use the handle.
  ExpectOk(PreviewBlurWithMaskNone(nullptr, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7],
                                   &m[8], &m[9], &m[10], p.ksize, p.sigma));
}

const Operations kOperations = {
    {"bokeh_lut", LookUpTable},
    {"bokeh_hashorderedcoord", HashCoordinates},
    {"bokeh_preview", BlurPreview},
};

}  // namespace
}  // namespace zolvic::dsp
