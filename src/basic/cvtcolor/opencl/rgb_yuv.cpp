/*
 * Converts between an RGB image and a luma plane with interleaved chroma, by one OpenCL kernel run
 * for each call. The entry point checks the shapes and finds the kernel's row by conversion code;
 * the run then builds the kernel, wraps the three matrices as buffers, sets the arguments,
 * enqueues, waits and hands the results back. One object owns what the run acquires, so each early
 * return releases whatever exists by then. The order matters: shared memory leaves the host before
 * the kernel starts and returns to it after the wait.
 */
#include "basic/cvtcolor/checks.h"
#include "basic/cvtcolor/cvtcolor.h"
#include "basic/cvtcolor/opencl/rgb_yuv.cl.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
#include "basic/runtime/opencl/cl_run.h"
#include "basic/runtime/opencl/svm.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace zolvic {

namespace {

constexpr char kProgram[] = "cvtcolor_rgb_yuv_601";
// The second word is 1 where the kernel writes the luma and chroma planes, 0 for the RGB image.
constexpr ZolvicClKernelDescId kRows[] = {
    {ZOLVIC_CVT_NV122RGB_601, 0, {kProgram, kRgbYuvCl, "Nv122Rgb601"}},
    {ZOLVIC_CVT_NV212RGB_601, 0, {kProgram, kRgbYuvCl, "Nv212Rgb601"}},
    {ZOLVIC_CVT_RGB2NV12_601, 1, {kProgram, kRgbYuvCl, "Rgb2Nv12601"}},
    {ZOLVIC_CVT_RGB2NV21_601, 1, {kProgram, kRgbYuvCl, "Rgb2Nv21601"}},
};

// The first row of the code, or null.
const ZolvicClKernelDescId* FindDesc(int code) {
  // The codes in kRows are distinct, so at most one row matches. The entry point reports a null
  // result as an unsupported code.
  for (const ZolvicClKernelDescId& row : kRows) {
    if (static_cast<int>(row.id) == code) return &row;
  }
  return nullptr;
}

// The kernel, the buffers and the event of a run, released on every path; shared virtual memory
// is the GPU's from its hand-over until it is given back, by block.
struct RunObjects {
  // Shared blocks are mapped for the host again before the buffers over them are released. After
  // an early return some members are still zeroed, and the release calls receive them in that
  // state.
  ~RunObjects() {
    GiveBack();
    ZolvicReleaseClEvent(engine, &event);
    ZolvicUnitClKernel(engine, &kernel);
    for (ZolvicClMem& mem : mems) ZolvicUnitClBuffer(engine, &mem);
  }

  int HandOver(const ZolvicMat& mat) {
    // Fine-grained shared memory is visible to host and GPU without mapping, and other memory
    // types have no mapping to give up, so both cases succeed without doing anything.
    if (mat.mem_info.type != ZOLVIC_MEM_CL || engine->device.svm == ZOLVIC_CL_SVM_FINE) {
      return ZOLVIC_OK;
    }
    const BlockSpan block = UtilsFindSharedBlock(mat.data);
    // Luma and chroma can lie in one block. The block is unmapped for the first of them, and the
    // second finds it here instead of unmapping it again.
    for (const BlockSpan& done : handed_over) {
      if (done.begin == block.begin) return ZOLVIC_OK;
    }
    ZOLVIC_TRY(ZolvicClUnmapSvmMem(engine, block.begin, 0, nullptr));
    // Recorded after the unmap has succeeded, so GiveBack maps just the blocks that were really
    // handed over.
    handed_over.push_back(block);
    return ZOLVIC_OK;
  }

  void GiveBack() {
    for (const BlockSpan& block : handed_over) {
      ZolvicClMapSvmMem(engine, block.begin, block.size, 1, nullptr);
    }
    handed_over.clear();
  }

  // Not owned. It stands first so that RunObjects{engine} sets it and leaves the other members at
  // their defaults.
  ZolvicClEngine* engine;
  ZolvicClKernel kernel{};
  ZolvicClEvent event{};
  // In the order RGB, luma, chroma, which the kernel arguments and the copies back to the host
  // rely on.
  std::array<ZolvicClMem, 3> mems{};
  std::vector<BlockSpan> handed_over{};
};

int CvtRgbYuv420ClKernelRun(const ZolvicClKernelDescId* row, ZolvicMat* rgb, ZolvicMat* y,
                            ZolvicMat* uv, uint32_t tune, void* extra) {
  if (AnyNull(row, rgb, y, uv)) return FailNull();
  const ZolvicClKernelDesc& desc = row->desc;
  ZOLVIC_TRY(CheckTuneMode(desc, static_cast<int>(tune)));
  ZolvicClEngine* const engine = ZolvicGetClEngine();
  RunObjects run{engine};
  std::snprintf(run.kernel.name, sizeof run.kernel.name, "%s", desc.kernel);
  const ZolvicClProgramDesc program{desc.program, desc.source, nullptr, desc.build_mode};
  if (ZolvicInitClKernel(engine, &program, &run.kernel) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicInitClKernel fail");
  }

  // Two views of one ION block: the kernel reads the chroma through the luma's buffer, which
  // therefore reaches to the end of the chroma.
  int mem_flag = 0, height_align = 0;
  // A copy of the matrix header, so that enlarging data_bytes leaves the caller's matrix
  // unchanged.
  ZolvicMat luma = *y;
  if (y->mem_info.fd != 0 && y->mem_info.fd == uv->mem_info.fd && y->data < uv->data) {
    mem_flag = 1;
    // Counts the luma rows from the start of the luma to the chroma, padding included. With a
    // pitch of 640 and chroma 327680 bytes on, it is 512 even if the image has 480 rows; 153600
    // chroma bytes then make the luma's buffer 481280 bytes long.
    height_align = static_cast<int>((uv->data - y->data) / y->pitch);
    luma.data_bytes = std::max<uint64_t>(
        y->data_bytes, static_cast<uint64_t>(uv->data - y->data) + uv->data_bytes);
  }
  const uint32_t read_write = CL_MEM_READ_WRITE;
  const ZolvicMat* const mats[] = {rgb, &luma, uv};
  // mats[1] is the enlarged copy, but its data pointer is still the caller's, so HandOver finds
  // the right block.
  for (size_t i = 0; i < run.mems.size(); ++i) {
    if (ZolvicInitClBuffer(engine, mats[i], &run.mems[i], &read_write) != ZOLVIC_OK ||
        run.HandOver(*mats[i]) != ZOLVIC_OK) {
      return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicInitClBuf fail");
    }
  }

  int width = y->width(), height = y->height(), rgb_pitch = rgb->pitch, y_pitch = y->pitch;
  // A width of 642 gives x_max = 160 and x_left = 2, the columns beyond the last whole group of
  // four. The arguments are passed by address, so these variables must live until the kernel has
  // been enqueued.
  int x_max = width >> 2, x_left = width & 3, y_max = height >> 1;
  const ClKernelArgs args = {{sizeof(cl_mem), &run.mems[0].buffer},
                             {sizeof(cl_mem), &run.mems[1].buffer},
                             {sizeof(cl_mem), &run.mems[2].buffer},
                             {sizeof width, &width},
                             {sizeof height, &height},
                             {sizeof rgb_pitch, &rgb_pitch},
                             {sizeof y_pitch, &y_pitch},
                             {sizeof x_max, &x_max},
                             {sizeof x_left, &x_left},
                             {sizeof y_max, &y_max},
                             {sizeof mem_flag, &mem_flag},
                             {sizeof height_align, &height_align}};
  if (ZolvicSetClKernelArg(engine, &run.kernel, &args) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicSetClKernelArg fail");
  }
  // One work item for each 4 x 2 block of luma pixels.
  ZolvicClWorkSize global = {2, {static_cast<size_t>(width / 4), static_cast<size_t>(height / 2)}};
  ZolvicClWorkSize local{};
  if (RowsOfLocalSize(engine, &run.kernel, &local, tune, extra, 32,
                      {__LINE__, "CvtRgbYuv420ClGetLws"}) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "SetKernelWorkSize fail");
  }
  if (ZolvicRunClKernel(engine, &run.kernel, &args, &global, &local, nullptr, &run.event) !=
      ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicRunClKernel fail");
  }
  if (ZolvicWaitClEvent(engine, &run.event) != ZOLVIC_OK) {
    clFinish(engine->queue.queue);  // The buffers are released next.
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicWaitClEvent fail");
  }
  // Timing needs both the kernel's flag and the engine's. With a nonzero `tune`, `extra` must then
  // point to a ZolvicClTuneParam.
  if (desc.profiling && engine->profiling) {
    float times[3] = {};
    ZolvicGetClEventProfiling(engine, &run.kernel, &run.event, times, 1);
    if (tune != 0 &&
        ZolvicUpdateTuneParam(engine, &run.kernel, &global, static_cast<ZolvicClTuneParam*>(extra),
                              times) != ZOLVIC_OK) {
      return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicUpdateTuneParam fail");
    }
  }
  // Nothing is copied for shared memory; the written matrices are the host's again.
  if (row->second == 1) {
    // Luma and chroma are separate buffers, so each needs its own copy back.
    ZolvicCopyClBuffer2HostMat(engine, &run.mems[1], 1);
    ZolvicCopyClBuffer2HostMat(engine, &run.mems[2], 1);
  } else {
    ZolvicCopyClBuffer2HostMat(engine, &run.mems[0], 1);
  }
  return ZOLVIC_OK;
}

}  // namespace

int ZolvicCvtRgbYuv420Opencl(ZolvicMat* rgb, ZolvicMat* y, ZolvicMat* uv, ZolvicCvtCode code,
                             uint32_t tune, void* extra) {
  if (AnyNull(rgb, y, uv)) return FailNull();
  ZOLVIC_TRY(CheckImageKind({rgb, y, uv}));
  // The luma sets the size. Chroma pairs take one byte for each luma column, so a 640 x 480 luma
  // needs a 640 x 240 chroma matrix and a 640 x 480 RGB image.
  const int w = y->width(), h = y->height();
  ZOLVIC_TRY(
      Require(rgb->width() == w && uv->width() == w && rgb->height() == h && 2 * uv->height() == h,
              "mat size is invalid\n"));
  // Chroma rows are read a luma pitch apart, which must stay inside the chroma.
  ZOLVIC_TRY(Require(w % 2 == 0 && h % 2 == 0 && rgb->channels() == 3 && y->channels() == 1 &&
                         uv->channels() == 1 && (uv->pitch >= y->pitch || uv->height() < 2),
                     "mat size is invalid\n"));
  const ZolvicClKernelDescId* row = FindDesc(code);
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
  return CheckStep(CvtRgbYuv420ClKernelRun(row, rgb, y, uv, tune, extra), row->desc.kernel);
}

}  // namespace zolvic
