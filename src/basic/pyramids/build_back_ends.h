// The back ends of the pyramid builds, and what they share.
#pragma once

#include "basic/pyramids/pyramid.h"
#include "basic/utils/memory.h"
#include "basic/utils/worker_pool.h"

namespace zolvic {

// A pyramid with the matrix views of its levels.
struct LevelList {
  int count() const { return pyramid.level_count; }
  ZolvicMat& operator[](int i) const { return *static_cast<ZolvicMat*>(views[i]); }

  const ZolvicPyramid& pyramid;
  void* const* views;  // A pyramid of matrices lends its own levels.
};

using PyramidBuild = int(const ZolvicMat* src, const LevelList* levels, int ksize,
                         ZolvicBorderType border, float sigma, float border_value[4]);
PyramidBuild ZolvicBuildGaussPyramidNone, ZolvicBuildLaplaPyramidNone;

// The DSP builds take the source as the caller gave it, a ZolvicImg or a ZolvicMat, and view it
// themselves.
int ZolvicBuildGaussPyramidCdsp(const void* src, const LevelList* levels, int ksize,
                                ZolvicBorderType border, float sigma, float border_value);
int ZolvicBuildLaplaPyramidCdsp(const void* src, const LevelList* levels, int ksize,
                                ZolvicBorderType border, float sigma);

inline bool FitsInto(const ZolvicMat& src, const ZolvicMat& level) {
  return src.width() <= level.width() && src.height() <= level.height();
}

// -5 unless there are `least_count` levels or more, the first like `src` and each other the half of
// the one before it.
int CheckLevels(const ZolvicMat& src, const LevelList& levels, int least_count,
                ZolvicBorderType border, CallSite site);

// The task that copies the source's rows into level 0 while the DSP makes the others; its
// argument holds the two matrices.
int PyramidCdspCopyRowsCallBack(ZolvicTask* task);

// The portable cores, on checked levels, which report under `site`'s name. BuildGaussTaps hands
// over the five taps and their shift in a block of the memory manager, or null after its report;
// BuildGaussLevels fills `halves`, the levels from 1 on, with them.
Block<uint16_t[]> BuildGaussTaps(float sigma, CallSite site = {});
int BuildGaussLevels(const ZolvicMat& src, const ZolvicMat* halves, int count,
                     ZolvicBorderType border, float sigma, float border_value, CallSite site = {});
int BuildLaplacianLevels(const ZolvicMat& src, const LevelList& levels, int ksize,
                         ZolvicBorderType border, float sigma, CallSite site = {});
// The same over one octave of `count` levels, with the reflect-101 border.
int BuildLaplacianLevels(const ZolvicMat& src, const ZolvicMat* levels, int count, int ksize,
                         float sigma, CallSite site = {});

// One level of the Laplacian build: `next` gets the Gaussian level after `in`, and `laplacian`
// what `in` holds above `next` doubled. `taps` are `ksize` and then their shift.
int LaplaPyramidU8C1Reflect101(const ZolvicMat* in, ZolvicMat* laplacian, ZolvicMat* next,
                               int ksize, const uint16_t* taps);

}  // namespace zolvic
