/*
 * Transposes a U8 matrix on the GPU through OpenCL. TransposeOpencl looks up the table row for the
 * operands, and TransposeU8Opencl checks their shapes before TransposeU8ClKernelRun does the work.
 * That function creates one buffer for each matrix, hands shared virtual memory to the GPU and
 * runs up to three passes through TransposeU8KernelRun. A pass builds its own kernel, chooses its
 * global and local sizes and waits for its event, so passes never overlap. The result goes back to
 * the host matrix before the memory blocks are mapped again.
 */
#include "basic/mat/transpose.h"

#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
#include "basic/mat/opencl/transpose.cl.h"
#include "basic/mat/opencl/transpose_runs.h"
#include "basic/runtime/opencl/svm.h"

#include <cstdio>
#include <vector>

namespace zolvic {
namespace {

// Both descriptors name the same program and source and differ only in the kernel function they
// start.
constexpr ZolvicClKernelDesc kBlocks = {"mat_transpose_u8_cl", kTransposeCl, "TransposeU8"};
constexpr ZolvicClKernelDesc kStrip = {"mat_transpose_u8_cl", kTransposeCl, "TransposeU8Rem"};

// Two dimensions are in use; the third size is only a filler.
ZolvicClWorkSize WorkSize(size_t x, size_t y) { return {2, {x, y, 0}}; }

// The kernel's limit on the items of a work-group.
int GroupLimit(ZolvicClEngine* engine, const ZolvicClKernel* kernel, uint64_t& limit,
               const char* text, CallSite site) {
  return CheckStep(ZolvicClGetKernelWorkGroupSize(engine, kernel, &limit), text, site);
}

int TransposeU8Opencl(const ZolvicMat* src, ZolvicMat* dst, int tune, void* lws_param) {
  if (AnyNull(src, dst)) return FailNull();
  ZOLVIC_TRY(CheckImageKind({src, dst}));
  // The kernels write whatever the source's shape asks for, so the destination must be its
  // transpose, as for the CPU kernels.
  ZOLVIC_TRY(CheckTransposeShapes(*src, *dst, {__LINE__, "TransposeU8Opencl"}));
  if (TransposeU8ClKernelRun(&kBlocks, &kStrip, src, dst, tune, lws_param) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "kernels run error");
  }
  return ZOLVIC_OK;
}

// U8 is the only element type with a row here, though the CPU back ends take S16 too.
constexpr ZolvicKernelRow<2, decltype(TransposeU8Opencl)> kRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST}, TransposeU8Opencl, "TransposeU8Opencl"},
};

}  // namespace

// A source 21 wide and 18 high gives (2, 2) blocks; the 5 columns and 2 rows left over belong to
// the strip passes. The engine and the kernel are only checked for null.
int TransposeU8GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* src,
                      ZolvicClWorkSize* out) {
  if (!engine || !kernel || !src || !out) return FailNull();
  *out = WorkSize(src->width() >> 3, src->height() >> 3);
  return ZOLVIC_OK;
}

// With that 21 x 18 source, the column strip starts at (16, 0) and gets 5 x 18 items, and the row
// strip starts at (0, 16) and gets 21 x 2.
int TransposeU8RemGetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* src,
                         int x_rem_start, int y_rem_start, ZolvicClWorkSize* out) {
  if (!engine || !kernel || !src || !out) return FailNull();
  *out = WorkSize(src->width() - x_rem_start, src->height() - y_rem_start);
  return ZOLVIC_OK;
}

int TransposeU8GetLws(ZolvicClEngine* engine, ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                      int tune, void* lws_param) {
  if (!engine || !kernel || !out) return FailNull();
  // A caller's parameter decides the size alone; the kernel's limit is then not queried.
  if (lws_param) {
    return CheckStep(ZolvicGetLwsWithParam(kernel, out, static_cast<uint32_t>(tune), lws_param),
                     "ZolvicGetLwsWithParam fail");
  }
  uint64_t limit = 0;
  // Dividing the limit by 32 keeps the product of both sizes within it: a limit of 256 gives (32,
  // 8).
  ZOLVIC_TRY(GroupLimit(engine, kernel, limit, "ZolvicClGetKernelWorkGroupSize fail", {}));
  *out = WorkSize(32, limit >> 5);
  return ZOLVIC_OK;
}

int TransposeU8RemGetLws(ZolvicClEngine* engine, ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                         int tune, void* lws_param, int x_rem_start, int y_rem_start) {
  if (!engine || !kernel || !out) return FailNull();
  if (lws_param) {
    return CheckStep(ZolvicGetLwsWithParam(kernel, out, static_cast<uint32_t>(tune), lws_param),
                     "ZolvicGetLwsWithParam Rem fail");
  }
  uint64_t limit = 0;
  ZOLVIC_TRY(GroupLimit(engine, kernel, limit, "ZolvicClGetKernelWorkGroupSize Rem fail", {}));
  // The start that is zero tells which strip this is. A limit of 1024 gives (512, 2) for the rows
  // and (2, 512) for the columns. If neither start is zero, *out keeps what the caller put there.
  if (x_rem_start == 0) {
    *out = WorkSize(512, limit >> 9);
  } else if (y_rem_start == 0) {
    *out = WorkSize(limit >> 9, 512);
  }
  return ZOLVIC_OK;
}

namespace {

// Releases the event and the kernel of a pass on every path.
struct PassObjects {
  // The objects are released here alone, so a copy of this struct would release them twice.
  ~PassObjects() {
    ZolvicReleaseClEvent(engine, &event);
    ZolvicUnitClKernel(engine, &kernel);
  }

  // Borrowed, not released here.
  ZolvicClEngine* engine;
  // Both start zeroed, because the destructor passes them on even when the pass failed before
  // filling them.
  ZolvicClKernel kernel{};
  ZolvicClEvent event{};
};

// The buffers of a run, and the blocks of shared virtual memory that the GPU holds meanwhile.
struct RunObjects {
  // After a failure too, so that the host may touch its memory again.
  ~RunObjects() {
    GiveBack();
    ZolvicUnitClBuffer(engine, &in);
    ZolvicUnitClBuffer(engine, &out);
  }

  // Maps the blocks back for the host and tells whether all of them succeeded. The list is
  // emptied, so the destructor's call does nothing after an explicit one.
  bool GiveBack() {
    bool all = true;
    for (const BlockSpan& block : handed_over) {
      // The call stands to the right of &=, so a failed block does not keep the later ones from
      // being mapped.
      all &= ZolvicClMapSvmMem(engine, block.begin, block.size, 1, nullptr) == ZOLVIC_OK;
    }
    handed_over.clear();
    return all;
  }

  ZolvicClEngine* engine;
  ZolvicClMem in{}, out{};
  std::vector<BlockSpan> handed_over{};
};

}  // namespace

int TransposeU8KernelRun(ZolvicClEngine* engine, const ZolvicClKernelDesc* desc,
                         const ClKernelArgs* args, const ZolvicMat* src, const ZolvicMat* dst,
                         int x_rem_start, int y_rem_start, int pass, int tune, void* lws_param) {
  if (!engine || !desc || !args || !src || !dst) return FailNull();
  const ZolvicClProgramDesc program{desc->program, desc->source, nullptr, desc->build_mode};
  // Declared ahead of the first OpenCL call, so that each return below releases whatever was
  // created.
  PassObjects pass_objects{engine};
  ZolvicClKernel& kernel = pass_objects.kernel;
  std::snprintf(kernel.name, sizeof kernel.name, "%s", desc->kernel);
  // The (32, 32) only lasts where the local size function leaves its output alone.
  ZolvicClWorkSize global{}, local = WorkSize(32, 32);
  if (ZolvicInitClKernel(engine, &program, &kernel) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicInitClKernel fail");
  }
  if (ZolvicSetClKernelArg(engine, &kernel, args) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicSetClKernelArg fail");
  }
  if (pass == 1) {
    // The status can be dropped: this function fails only on a null pointer, and none is passed.
    TransposeU8RemGetGws(engine, &kernel, src, x_rem_start, y_rem_start, &global);
    if (TransposeU8RemGetLws(engine, &kernel, &local, tune, lws_param, x_rem_start, y_rem_start) !=
        ZOLVIC_OK) {
      return PassOn(ZOLVIC_ERR_UNKNOWN, "SetKernelLocalWorkSize rem fail");
    }
  } else if (pass == 0) {
    TransposeU8GetGws(engine, &kernel, src, &global);
    if (TransposeU8GetLws(engine, &kernel, &local, tune, lws_param) != ZOLVIC_OK) {
      return PassOn(ZOLVIC_ERR_UNKNOWN, "SetKernelLocalWorkSize 8x8 fail");
    }
  } else {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "SetKernelGlobal/LocalWorkSize fail");
  }
  ZolvicClEvent& event = pass_objects.event;
  if (ZolvicRunClKernel(engine, &kernel, args, &global, &local, nullptr, &event) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicRunClKernel fail");
  }
  // The next pass, the copy to the host and the profiling below all rely on the kernel having
  // finished.
  if (ZolvicWaitClEvent(engine, &event) != ZOLVIC_OK) {
    clFinish(engine->queue.queue);  // The buffers are released next.
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicWaitClEvent fail");
  }
  // Timing is read only if both the descriptor and the engine ask for it.
  if (!desc->profiling || !engine->profiling) return ZOLVIC_OK;
  float times[3] = {};
  ZolvicGetClEventProfiling(engine, &kernel, &event, times, 0);
  // Only a tuning run treats lws_param as a ZolvicClTuneParam and records the times in it.
  if (tune != 0 &&
      ZolvicUpdateTuneParam(engine, &kernel, &global, static_cast<ZolvicClTuneParam*>(lws_param),
                            times) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicUpdateTuneParam kernel fail");
  }
  return ZOLVIC_OK;
}

// The blocks, then the columns right of them, then the rows below; the corner that both strips
// cover gets the same bytes twice.
int TransposeU8ClKernelRun(const ZolvicClKernelDesc* main, const ZolvicClKernelDesc* rem,
                           const ZolvicMat* src, ZolvicMat* dst, int tune, void* lws_param) {
  if (!main || !rem || !src || !dst) return FailNull();
  ZolvicClEngine* const engine = ZolvicGetClEngine();
  int h = src->height(), w = src->width(), src_step = src->pitch, dst_step = dst->pitch;
  // Clearing the low three bits rounds down to a multiple of 8: w = 21 gives x0 = 16.
  int x0 = w & ~7, y0 = h & ~7, zero = 0;
  // Every return from here on maps the blocks back and releases the buffers through this object.
  RunObjects objects{engine};
  const uint32_t read_only = CL_MEM_READ_ONLY, write_only = CL_MEM_WRITE_ONLY;
  if (ZolvicInitClBuffer(engine, src, &objects.in, &read_only) != ZOLVIC_OK ||
      ZolvicInitClBuffer(engine, dst, &objects.out, &write_only) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicInitClBuf fail");
  }
  // Shared virtual memory goes to the GPU by block, since both matrices may lie in one.
  for (const ZolvicMat* mat : {src, static_cast<const ZolvicMat*>(dst)}) {
    // Fine-grained shared memory needs no mapping or unmapping, and other memory types have no
    // block to hand over.
    if (mat->mem_info.type != ZOLVIC_MEM_CL || engine->device.svm == ZOLVIC_CL_SVM_FINE) continue;
    const BlockSpan block = UtilsFindSharedBlock(mat->data);
    // Only two matrices are visited, so the list holds at most one block here and looking at the
    // front is enough. Without this test a shared block would be unmapped twice.
    if (!objects.handed_over.empty() && objects.handed_over.front().begin == block.begin) continue;
    if (ZolvicClUnmapSvmMem(engine, block.begin, 0, nullptr) != ZOLVIC_OK) {
      return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicUnmapClMat fail");
    }
    // Recorded only after the unmapping succeeded, so GiveBack maps just what was handed over.
    objects.handed_over.push_back(block);
  }
  // The entries hold the addresses of these locals, which must therefore stay alive and unchanged
  // until the last pass is over.
  ClKernelArgs args = {{sizeof objects.in.buffer, &objects.in.buffer},
                       {sizeof objects.out.buffer, &objects.out.buffer},
                       {sizeof h, &h},
                       {sizeof w, &w},
                       {sizeof src_step, &src_step},
                       {sizeof dst_step, &dst_step}};
  if (TransposeU8KernelRun(engine, main, &args, src, dst, x0, y0, 0, tune, lws_param) !=
      ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "TransposeU8KernelRun fail");
  }
  if (x0 != w) {
    // The strip kernel takes the six arguments of the block kernel, followed by its start column
    // and start row.
    args.push_back({sizeof x0, &x0});
    args.push_back({sizeof zero, &zero});
    if (TransposeU8KernelRun(engine, rem, &args, src, dst, x0, 0, 1, tune, lws_param) !=
        ZOLVIC_OK) {
      return PassOn(ZOLVIC_ERR_UNKNOWN, "TransposeU8RemKernelRun fail");
    }
  }
  if (y0 != h) {
    // Drops the column strip's two start values, if that pass ran, so that the new ones land in
    // positions 7 and 8.
    if (args.size() == 8) args.resize(6);
    args.push_back({sizeof zero, &zero});
    args.push_back({sizeof y0, &y0});
    if (TransposeU8KernelRun(engine, rem, &args, src, dst, 0, y0, 1, tune, lws_param) !=
        ZOLVIC_OK) {
      return PassOn(ZOLVIC_ERR_UNKNOWN, "TransposeU8KernelRemRun fail");
    }
  }
  if (ZolvicCopyClBuffer2HostMat(engine, &objects.out, 1) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicCopyClBuffer2HostMat fail");
  }
  // Called explicitly because the destructor could not report a failed mapping.
  return objects.GiveBack() ? ZOLVIC_OK : PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicMapClMat fail");
}

int TransposeOpencl(const ZolvicMat* src, ZolvicMat* dst, int tune, void* lws_param) {
  if (AnyNull(src, dst)) return FailNull();
  ZOLVIC_TRY(CheckImageKind({src, dst}));
  ZOLVIC_TRY(Require(src->type() == dst->type()));
  const auto* row = FindTransposeRow(kRows, *src, *dst);
  // A row without a function stops here; a missing row goes on to RunKernel together with the
  // error text.
  if (row && !row->kernel) return FailNull();
  return RunKernel(row, "get func fail", src, dst, tune, lws_param);
}

}  // namespace zolvic
