// The back ends of the pyramid steps, and what they share.
#pragma once

#include "basic/mat/core/kernel_table.h"
#include "basic/pyramids/pyramid_steps.h"

namespace zolvic {

using PyramidStep = int(const ZolvicMat* src, ZolvicMat* dst, ZolvicBorderType border, int ksize,
                        ZolvicBorderValue value);
PyramidStep ZolvicPyramidDownNone, ZolvicPyramidDownNeon;
PyramidStep ZolvicPyramidUpNone, ZolvicPyramidUpNeon;

// The accelerated steps check their operands for null themselves. The GPU steps down with the
// reflect-101 border whatever `border` says, and the DSP does not read `value`.
using PyramidStepOpencl = int(const ZolvicMat* src, ZolvicMat* dst, ZolvicBorderType border,
                              int ksize, uint32_t tune, void* param);
PyramidStepOpencl ZolvicPyramidDownOpencl, ZolvicPyramidUpOpencl;
// The work sizes of the GPU steps on their own: one item for four pixels of a row of `mat`, the
// smaller level, and local sizes 128 (down) or 256 (up) items wide unless `param` gives them.
struct ZolvicClEngine;
struct ZolvicClKernel;
struct ZolvicClWorkSize;
int PyramidDown5x5GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* mat,
                         ZolvicClWorkSize* out);
int PyramidUp5x5GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* mat,
                       ZolvicClWorkSize* out);
int PyramidDown5x5GetLws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                         ZolvicClWorkSize* out, uint32_t tune, const void* param);
int PyramidUp5x5GetLws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                       uint32_t tune, const void* param);
using PyramidStepCdsp = int(const ZolvicMat* src, ZolvicMat* dst, ZolvicBorderType border,
                            int ksize, ZolvicBorderValue value);
PyramidStepCdsp ZolvicPyramidDownCdsp, ZolvicPyramidUpCdsp;

// Of kind, type, size and channels. These and the runs below report under their caller's name.
int CheckPyramidDown(const ZolvicMat& src, const ZolvicMat& dst, CallSite site = {});
int CheckPyramidUp(const ZolvicMat& src, const ZolvicMat& dst, CallSite site = {});

// A CPU kernel, keyed by element type, layout, size and a 0. One that steps down gets its source
// with a border of half its size around it.
using PyramidKernel = int(const ZolvicMat* input, ZolvicMat* dst);
using PyramidRow = ZolvicKernelRow4<PyramidKernel>;

// A core on plane views as such a kernel.
template <auto kCore>
int OnPlanes(const ZolvicMat* input, ZolvicMat* dst) {
  return kOnMats<kCore>(*input, *dst);
}

// The portable 16-bit step up of five taps, which checks the sizes again itself.
int PyramidUpKernal5NoneU16C1(const ZolvicMat* input, ZolvicMat* dst);

inline constexpr char kPyramidDownName[] = "pyramid down the mat";
inline constexpr char kPyramidUpName[] = "pyramid up the mat";

// `row` may be null. A step up checks the kernel size after the border when it is given one, and
// otherwise leaves the size to the table; its kernel gets the source with a reflect-101 border of
// one pixel when `bordered` says so, and otherwise the source itself.
int RunPyramidDown(const PyramidRow* row, const ZolvicMat& src, ZolvicMat& dst,
                   ZolvicBorderType border, int ksize, ZolvicBorderValue value, CallSite site = {});
int RunPyramidUp(const PyramidRow* row, const ZolvicMat& src, ZolvicMat& dst,
                 ZolvicBorderType border, bool bordered, const int* ksize = nullptr,
                 CallSite site = {});

// The row or column of the source that a step up reads at `index`.
inline int UpIndex(int index, int size) {
  const int mirrored = std::abs(index);
  return mirrored < size ? mirrored : std::max(2 * size - 1 - mirrored, 0);
}

// The same in the window of a bordered copy, which holds the row above and the column on the left.
inline int BorderedUpIndex(int index, int size) { return std::min(index, size - 1); }

}  // namespace zolvic
