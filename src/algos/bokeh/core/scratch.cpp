/*
 * Creates and deletes the scratch matrices that a handle keeps between calls. The five of the
 * gather blur share one fixed size and come as a set, while the delete pass covers every entry of
 * the handle, those of block matching too.
 */
#include "algos/bokeh/core/target.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

// The largest padded image of a gather blur that needs no temporaries of its own: a preview of
// 2000 x 1500 with a radius of 40.
constexpr ZolvicSize kGatherScratch = {2082, 1582};

// Row length in bytes, rounded up to a multiple of 128: 2082 bytes become 2176 for U8, 4164 become
// 4224 for U16.
constexpr int RoundedPitch(int elem_bytes) { return AlignUp(kGatherScratch.w * elem_bytes, 128); }

}  // namespace

int BokehAllocateMat(ZolvicMat*& mat, ZolvicSize size, uint32_t elem_type, int pitch) {
  const int shape[] = {1, size.h, size.w};
  const int pitches[] = {0, 0, pitch};
  mat = ZolvicCreateMat(3, shape, elem_type, pitches, ZOLVIC_LAYOUT_CH_LAST);
  return mat ? ZOLVIC_OK : PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicCreateMat failed");
}

int BokehAllocateGatherScratch(ZolvicBokehHandle& handle) {
  static constexpr struct {
    BokehScratch entry;
    uint32_t elem_type;
    int pitch;
  } kMats[] = {
      {kGatherPadded, ZOLVIC_MAT_U8, RoundedPitch(1)},
      {kGatherPaddedWeight, ZOLVIC_MAT_U16, RoundedPitch(2)},
      {kGatherProducts, ZOLVIC_MAT_U32, RoundedPitch(4)},
      {kGatherValuePrefixes, ZOLVIC_MAT_U32, RoundedPitch(4)},
      {kGatherWeightPrefixes, ZOLVIC_MAT_U32, RoundedPitch(4)},
  };
  for (const auto& mat : kMats) {
    if (BokehAllocateMat(handle.scratch[mat.entry], kGatherScratch, mat.elem_type, mat.pitch) !=
        ZOLVIC_OK) {
      // Entries not reached yet are visited too, so all five must be null or hold a matrix on
      // entry.
      for (const auto& made : kMats) ZolvicDeleteMat(&handle.scratch[made.entry]);
      return ZOLVIC_ERR_UNKNOWN;
    }
  }
  return ZOLVIC_OK;
}

void BokehDeleteScratch(ZolvicBokehHandle& handle) {
  for (ZolvicMat*& mat : handle.scratch) ZolvicDeleteMat(&mat);
}

}  // namespace zolvic
