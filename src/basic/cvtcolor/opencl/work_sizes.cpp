#include "basic/cvtcolor/opencl/work_sizes.h"

namespace zolvic {

// One work item for each 4 x 2 block of luma pixels of the colour image `mat`.
int CvtRgbYuv420ClGetGws(ZolvicClEngine* engine, ZolvicClKernel* kernel, ZolvicMat* mat,
                         ZolvicClWorkSize* out) {
  if (!engine || !kernel || !mat || !out) return FailNull();
  *out = {2, {static_cast<size_t>(mat->width() / 4), static_cast<size_t>(mat->height() / 2)}};
  return ZOLVIC_OK;
}

int CvtRgbYuv420ClGetLws(ZolvicClEngine* engine, ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                         uint32_t tune, void* param) {
  return RowsOfLocalSize(engine, kernel, out, tune, param, 32, {__LINE__, "CvtRgbYuv420ClGetLws"});
}

// One work item for each 4 x 4 block of luma pixels of `mat`, the blocks at the edges partial.
int Tp102P010ClGetGws(ZolvicClEngine* engine, ZolvicClKernel* kernel, ZolvicMat* mat,
                      ZolvicClWorkSize* out) {
  if (!engine || !kernel || !mat || !out) return FailNull();
  *out = {
      2,
      {static_cast<size_t>((mat->width() + 3) / 4), static_cast<size_t>((mat->height() + 3) / 4)}};
  return ZOLVIC_OK;
}

int Tp102P010ClGetLws(ZolvicClEngine* engine, ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                      uint32_t tune, void* param) {
  return RowsOfLocalSize(engine, kernel, out, tune, param, 32, {__LINE__, "Tp102P010ClGetLws"});
}

}  // namespace zolvic
