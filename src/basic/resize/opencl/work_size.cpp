// The work sizes of the resize rows.
#include "basic/resize/opencl/resize_run.h"

namespace zolvic {
namespace {

// One side of a local size: m / parts of the kernel's limit m, or with no parts `items`.
struct LocalSide {
  uint32_t parts;
  uint32_t items;
  size_t Of(uint32_t m) const { return parts ? m / parts : items; }
};

// The caller's local size, else (x, y) of the kernel's limit.
int FixedLocalSize(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                   uint32_t tune, const void* tune_param, LocalSide x, LocalSide y, CallSite site) {
  uint64_t m = 0;
  ZOLVIC_TRY(LocalSizeOrLimit(engine, kernel, out, tune, tune_param, m, site));
  if (tune_param) return ZOLVIC_OK;
  const uint32_t limit = static_cast<uint32_t>(m);
  *out = {2, {x.Of(limit), y.Of(limit), 0}};
  return ZOLVIC_OK;
}

}  // namespace

int ResizeClGetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* mat,
                   ZolvicClWorkSize* out) {
  if (!engine || !kernel || !mat || !out) return FailNull();
  // Sign-extended, as the sizes are.
  *out = {
      2,
      {static_cast<size_t>(int64_t{mat->width()}), static_cast<size_t>(int64_t{mat->height()}), 0}};
  return ZOLVIC_OK;
}

#define RESIZE_LWS(name, x, y)                                                          \
  int name(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out, \
           uint32_t tune, const void* tune_param) {                                     \
    return FixedLocalSize(engine, kernel, out, tune, tune_param, x, y, {});             \
  }
RESIZE_LWS(ResizeBnGetLws, (LocalSide{2, 0}), (LocalSide{0, 2}))
RESIZE_LWS(ResizeBnUp2GetLws, (LocalSide{2, 0}), (LocalSide{0, 2}))
RESIZE_LWS(ResizeBnUp4GetLws, (LocalSide{1, 0}), (LocalSide{0, 1}))
RESIZE_LWS(ResizeBnDn2GetLws, (LocalSide{2, 0}), (LocalSide{0, 2}))
RESIZE_LWS(ResizeBnDn4GetLws, (LocalSide{2, 0}), (LocalSide{0, 2}))
RESIZE_LWS(ResizeNnGetLws, (LocalSide{2, 0}), (LocalSide{0, 2}))
RESIZE_LWS(ResizeNormNnGetLws, (LocalSide{0, 32}), (LocalSide{32, 0}))
RESIZE_LWS(ResizeBnYGetLws, (LocalSide{1, 0}), (LocalSide{0, 1}))
RESIZE_LWS(ResizeBnUVGetLws, (LocalSide{1, 0}), (LocalSide{0, 1}))
RESIZE_LWS(ResizeNnYGetLws, (LocalSide{0, 4}), (LocalSide{8, 0}))
RESIZE_LWS(ResizeNnUVGetLws, (LocalSide{0, 4}), (LocalSide{8, 0}))
#undef RESIZE_LWS

}  // namespace zolvic
