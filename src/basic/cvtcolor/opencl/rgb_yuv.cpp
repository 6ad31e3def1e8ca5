#include "basic/cvtcolor/checks.h"
#include "basic/cvtcolor/cvtcolor.h"
#include "basic/cvtcolor/opencl/rgb_yuv.cl.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
#include "basic/runtime/opencl/cl_run.h"

namespace zolvic {
namespace {

constexpr char kProgram[] = "cvtcolor_rgb_yuv_601";
constexpr ZolvicClKernelDescId kRows[] = {
    {ZOLVIC_CVT_NV122RGB_601, 0, {kProgram, kRgbYuvCl, "Nv122Rgb601"}},
    {ZOLVIC_CVT_NV212RGB_601, 0, {kProgram, kRgbYuvCl, "Nv212Rgb601"}},
    {ZOLVIC_CVT_RGB2NV12_601, 0, {kProgram, kRgbYuvCl, "Rgb2Nv12601"}},
    {ZOLVIC_CVT_RGB2NV21_601, 0, {kProgram, kRgbYuvCl, "Rgb2Nv21601"}},
};

// The first row of the code, or null.
const ZolvicClKernelDescId* FindDesc(int code) {
  for (const ZolvicClKernelDescId& row : kRows) {
    if (static_cast<int>(row.id) == code) return &row;
  }
  return nullptr;
}

int CvtRgbYuv420ClKernelRun(const ZolvicClKernelDesc& desc, const ZolvicMat& rgb,
                            const ZolvicMat& y, const ZolvicMat& uv, int tune, void* extra) {
  ZOLVIC_TRY(CheckTuneMode(desc, tune));
  // Two planes of one ION block share a buffer, since the driver maps a block from its start.
  const bool one_block = y.mem_info.fd != 0 && y.mem_info.fd == uv.mem_info.fd && y.data < uv.data;
  const int uv_offset = one_block ? static_cast<int>(uv.data - y.data) : 0;
  ZolvicMat y_span = y;
  if (one_block) y_span.data_bytes = std::max(y.data_bytes, uv_offset + uv.data_bytes);

  ClRun run(tune, extra);
  cl_mem color = run.ReadWrite(rgb);
  cl_mem luma = run.ReadWrite(y_span);
  cl_mem chroma = one_block ? luma : run.ReadWrite(uv);
  const ZolvicSize grid = {y.width() / 4, y.height() / 2};
  run.Launch(desc, grid, {32, kFillGroup}, color, luma, chroma, rgb.pitch, y.pitch, uv.pitch,
             uv_offset, grid.w, y.width() % 4, grid.h);
  return run.Finish();
}

}  // namespace

int ZolvicCvtRgbYuv420Opencl(const ZolvicMat& rgb, const ZolvicMat& y, const ZolvicMat& uv,
                             ZolvicCvtCode code, int tune, void* extra) {
  ZOLVIC_TRY(CheckImageKind({&rgb, &y, &uv}));
  ZOLVIC_TRY(
      Require(cvt::CheckRgbToYuv(rgb, y, uv) == ZOLVIC_OK && y.width() >= 4 && y.height() >= 2,
              "mat size is invalid\n"));
  ZOLVIC_TRY(Require(!Overlap(rgb, y) && !Overlap(rgb, uv)));
  const ZolvicClKernelDescId* row = FindDesc(code);
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
  return CheckStep(CvtRgbYuv420ClKernelRun(row->desc, rgb, y, uv, tune, extra), row->desc.kernel);
}

}  // namespace zolvic
