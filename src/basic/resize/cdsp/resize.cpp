/*
 * Hands bilinear and area resizes of one-channel U8 images to the DSP. The public entry checks the
 * operands and looks up a kernel by type, channels and method; the kernel names the remote
 * function and goes through Send, which packs the sizes and pitches. The area kernel refuses
 * unsuitable factors before anything is sent.
 */
#include "basic/resize/resize.h"

#include <cmath>

#include "basic/mat/core/operands.h"
#include "basic/resize/cdsp/params.h"
#include "basic/resize/table.h"
#include "basic/runtime/hexagon/basic_cdsp.h"

namespace zolvic {
namespace {

// Registers both, sends the sizes and pitches, and releases both, also one that could not be
// registered; the reports carry `site`.
int Send(const ZolvicMat& src, ZolvicMat& dst, const char* function, CallSite site) {
  const CdspResizeParam param{src.width(),  src.height(), dst.width(),
                              dst.height(), src.pitch,    dst.pitch};
  return RunOnCdsp(CdspInputs(&src), {&dst}, "resize", function, param, {}, site,
                   CdspRelease::kEvery);
}

// Within 1e-8 above its integer part.
bool IsWhole(float v) {
  const double whole = std::trunc(static_cast<double>(v));
  // The sums are taken in double: in single precision 1e-8 would vanish beside a value of 1 or
  // more. A value just below an integer, such as 1.9999, truncates to 1 and is refused.
  return v + 1e-8 > whole && v - 1e-8 < whole;
}

int ResizeBnU8C1Cdsp(const ZolvicMat* src, ZolvicMat* dst) {
  if (!src || !dst) return FailNull();
  return Send(*src, *dst, "bilinear_u8c1", {});
}

// Only whole factors, both enlarging or both reducing.
int ResizeAreaU8C1Cdsp(const ZolvicMat* src, ZolvicMat* dst) {
  if (!src || !dst) return FailNull();
  const float sx = static_cast<float>(dst->width()) / static_cast<float>(src->width());
  const float sy = static_cast<float>(dst->height()) / static_cast<float>(src->height());
  // Doubling the width and tripling the height passes with 2 and 3. Doubling one side and halving
  // the other gives 2 and 0.5, then 0.5 and 2, and fails both tests.
  if (!(IsWhole(sx) && IsWhole(sy)) && !(IsWhole(1.0F / sx) && IsWhole(1.0F / sy))) {
    PassOn(ZOLVIC_ERR_UNKNOWN, "area resize scale only support integral mutiples!");
    return ZOLVIC_ERR_BAD_ARG;
  }
  return Send(*src, *dst, "area_u8c1", {});
}

constexpr ZolvicKernelRow4<int(const ZolvicMat* src, ZolvicMat* dst)> kRows[] = {
    {{ZOLVIC_MAT_U8, kLast, 1, kBilinear}, ResizeBnU8C1Cdsp, "ResizeBilinearU8C1"},
    {{ZOLVIC_MAT_U8, kLast, 1, kArea}, ResizeAreaU8C1Cdsp, "ResizeAreaU8C1"},
};

}  // namespace

int ZolvicResizeCdsp(const ZolvicMat* src, ZolvicMat* dst, int method) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckImageKind({src, dst}));
  ZOLVIC_TRY(Require(src->type() == dst->type()));
  ZOLVIC_TRY(Require(method == kBilinear || method == kArea, "not supported method"));
  // A null `row` means that no kernel matches and is left to RunKernel with its text.
  const auto* row = FindResizeRow(kRows, *src, src->channels(), method);
  if (row && !row->kernel) return FailNull();
  return RunKernel(row, "get func fail", src, dst);
}

}  // namespace zolvic
