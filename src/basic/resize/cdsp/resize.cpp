#include "basic/resize/resize.h"

#include "basic/mat/core/operands.h"
#include "basic/resize/cdsp/params.h"
#include "basic/resize/table.h"
#include "basic/runtime/hexagon/basic_cdsp.h"

namespace zolvic {
namespace {

int Send(const ZolvicMat& src, const ZolvicMat& dst, const char* function) {
  const CdspResizeParam param{src.width(),  src.height(), dst.width(),
                              dst.height(), src.pitch,    dst.pitch};
  return RunOnCdsp({&src}, {&dst}, "resize", function, param);
}

bool Divides(ZolvicSize small, ZolvicSize large) {
  return large.w % small.w == 0 && large.h % small.h == 0;
}

int ResizeBnU8C1Cdsp(const ZolvicMat& src, const ZolvicMat& dst) {
  return Send(src, dst, "bilinear_u8c1");
}

int ResizeAreaU8C1Cdsp(const ZolvicMat& src, const ZolvicMat& dst) {
  ZOLVIC_TRY(Require(Divides(src.size(), dst.size()) || Divides(dst.size(), src.size()),
                     "area resize scale only support integral mutiples!"));
  return Send(src, dst, "area_u8c1");
}

constexpr ResizeRow kRows[] = {
    {{ZOLVIC_MAT_U8, 1, kBilinear}, ResizeBnU8C1Cdsp, "ResizeBilinearU8C1"},
    {{ZOLVIC_MAT_U8, 1, kArea}, ResizeAreaU8C1Cdsp, "ResizeAreaU8C1"},
};

}  // namespace

int ZolvicResizeCdsp(const ZolvicMat& src, const ZolvicMat& dst, int method) {
  ZOLVIC_TRY(Require(method == kBilinear || method == kArea, "not supported method"));
  return RunKernel(FindResizeRow(kRows, src, src.channels(), method), "get func fail", src, dst);
}

}  // namespace zolvic
