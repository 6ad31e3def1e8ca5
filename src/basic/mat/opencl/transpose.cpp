#include "basic/mat/transpose.h"

#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
#include "basic/mat/opencl/transpose.cl.h"
#include "basic/mat/opencl/transpose_runs.h"

namespace zolvic {
namespace {

constexpr ZolvicClKernelDesc kBlocks = {"mat_transpose_u8_cl", kTransposeCl, "TransposeU8"};
constexpr ZolvicClKernelDesc kStrip = {"mat_transpose_u8_cl", kTransposeCl, "TransposeU8Rem"};

ZolvicClWorkSize WorkSize(size_t x, size_t y) { return {2, {x, y, 0}}; }

// The kernel's limit on the items of a work-group.
int GroupLimit(ZolvicClEngine* engine, const ZolvicClKernel* kernel, uint64_t& limit,
               const char* text, CallSite site) {
  return CheckStep(ZolvicClGetKernelWorkGroupSize(engine, kernel, &limit), text, site);
}

int TransposeU8Opencl(const ZolvicMat& src, const ZolvicMat& dst, int tune, void* lws_param) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  if (TransposeU8ClKernelRun(&kBlocks, &kStrip, &src, &dst, tune, lws_param) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "kernels run error");
  }
  return ZOLVIC_OK;
}

constexpr ZolvicKernelRow<2, decltype(TransposeU8Opencl)> kRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST}, TransposeU8Opencl, "TransposeU8Opencl"},
};

}  // namespace

int TransposeU8GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* src,
                      ZolvicClWorkSize* out) {
  if (!engine || !kernel || !src || !out) return FailNull();
  *out = WorkSize(src->width() >> 3, src->height() >> 3);
  return ZOLVIC_OK;
}

int TransposeU8RemGetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* src,
                         int x_rem_start, int y_rem_start, ZolvicClWorkSize* out) {
  if (!engine || !kernel || !src || !out) return FailNull();
  *out = WorkSize(src->width() - x_rem_start, src->height() - y_rem_start);
  return ZOLVIC_OK;
}

int TransposeU8GetLws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                      uint32_t tune, const void* lws_param) {
  if (!engine || !kernel || !out) return FailNull();
  if (lws_param) {
    return CheckStep(ZolvicGetLwsWithParam(kernel, out, tune, lws_param),
                     "ZolvicGetLwsWithParam fail");
  }
  uint64_t limit = 0;
  ZOLVIC_TRY(GroupLimit(engine, kernel, limit, "ZolvicClGetKernelWorkGroupSize fail", {}));
  *out = WorkSize(32, limit >> 5);
  return ZOLVIC_OK;
}

int TransposeU8RemGetLws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                         ZolvicClWorkSize* out, uint32_t tune, const void* lws_param,
                         int x_rem_start, int y_rem_start) {
  if (!engine || !kernel || !out) return FailNull();
  if (lws_param) {
    return CheckStep(ZolvicGetLwsWithParam(kernel, out, tune, lws_param),
                     "ZolvicGetLwsWithParam Rem fail");
  }
  uint64_t limit = 0;
  ZOLVIC_TRY(GroupLimit(engine, kernel, limit, "ZolvicClGetKernelWorkGroupSize Rem fail", {}));
  if (x_rem_start == 0) {
    *out = WorkSize(512, limit >> 9);
  } else if (y_rem_start == 0) {
    *out = WorkSize(limit >> 9, 512);
  }
  return ZOLVIC_OK;
}

int TransposeU8KernelRun(ClRun& run, const ZolvicClKernelDesc* desc, cl_mem in, cl_mem out,
                         const ZolvicMat* src, const ZolvicMat* dst, int x_rem_start,
                         int y_rem_start, int pass, uint32_t tune, void* lws_param) {
  if (!desc || !src || !dst) return FailNull();
  ZolvicClEngine* const engine = ZolvicGetClEngine();
  const auto sizes = [&](const ZolvicClKernel& kernel, ZolvicClWorkSize& global,
                         ZolvicClWorkSize& local) -> int {
    local = WorkSize(32, 32);
    if (pass == 1) {
      ZOLVIC_TRY(TransposeU8RemGetGws(engine, &kernel, src, x_rem_start, y_rem_start, &global));
      return CheckStep(
          TransposeU8RemGetLws(engine, &kernel, &local, tune, lws_param, x_rem_start, y_rem_start),
          "SetKernelLocalWorkSize rem fail");
    }
    if (pass == 0) {
      ZOLVIC_TRY(TransposeU8GetGws(engine, &kernel, src, &global));
      return CheckStep(TransposeU8GetLws(engine, &kernel, &local, tune, lws_param),
                       "SetKernelLocalWorkSize 8x8 fail");
    }
    return Fail(ZOLVIC_ERR_UNKNOWN, "SetKernelGlobal/LocalWorkSize fail");
  };
  const int h = src->height(), w = src->width();
  if (pass == 0) {
    return run.LaunchSized(*desc, sizes, in, out, h, w, src->pitch, dst->pitch);
  }
  return run.LaunchSized(*desc, sizes, in, out, h, w, src->pitch, dst->pitch, x_rem_start,
                         y_rem_start);
}

// The blocks, then the columns right of them, then the rows below; the corner that both strips
// cover gets the same bytes twice.
int TransposeU8ClKernelRun(const ZolvicClKernelDesc* main, const ZolvicClKernelDesc* rem,
                           const ZolvicMat* src, const ZolvicMat* dst, int tune, void* lws_param) {
  if (!main || !rem || !src || !dst) return FailNull();
  const int w = src->width(), h = src->height();
  const int x0 = w & ~7, y0 = h & ~7;
  const auto tuning = static_cast<uint32_t>(tune);
  ClRun run(tune, lws_param);
  cl_mem in = run.Read(*src);
  cl_mem out = run.Write(*dst);
  if (TransposeU8KernelRun(run, main, in, out, src, dst, x0, y0, 0, tuning, lws_param) !=
      ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "TransposeU8KernelRun fail");
  }
  if (x0 != w &&
      TransposeU8KernelRun(run, rem, in, out, src, dst, x0, 0, 1, tuning, lws_param) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "TransposeU8RemKernelRun fail");
  }
  if (y0 != h &&
      TransposeU8KernelRun(run, rem, in, out, src, dst, 0, y0, 1, tuning, lws_param) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "TransposeU8KernelRemRun fail");
  }
  return run.Finish();
}

int TransposeOpencl(const ZolvicMat& src, const ZolvicMat& dst, int tune, void* lws_param) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  ZOLVIC_TRY(Require(src.type() == dst.type()));
  const auto* row = FindTransposeRow(kRows, src, dst);
  return RunKernel(row, "get func fail", src, dst, tune, lws_param);
}

}  // namespace zolvic
