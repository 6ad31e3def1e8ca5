#include "basic/mat/core/operands.h"
#include "basic/pyramids/cdsp/params.h"
#include "basic/pyramids/integral_back_ends.h"
#include "basic/runtime/hexagon/basic_cdsp.h"

namespace zolvic {

int IntegralCdsp(const ZolvicMat* src_mat, ZolvicMat* dst_mat, int mode) {
  static constexpr ZolvicCdspNameRow<3> kNames[] = {
      {{ZOLVIC_MAT_U8, ZOLVIC_MAT_U32, ZOLVIC_INTEGRAL_SUM}, "IntegralU8U32"},
  };
  if (!src_mat || !dst_mat) return FailNull();
  const ZolvicMat& src = *src_mat;
  ZolvicMat& dst = *dst_mat;
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  ZOLVIC_TRY(Require(src.channels() == 1 && dst.channels() == 1, "channel should be 1"));
  // Only sums of bytes have a limit; other types are refused once the matrices are registered.
  const bool sums_bytes = src.type() == ZOLVIC_MAT_U8 && dst.type() == ZOLVIC_MAT_U32;
  ZOLVIC_TRY(
      Require(!sums_bytes || SumsFit(dst.size()), "height * width should be less than 16843009"));
  // The DSP fills as many sums as the source has pixels, which a destination of another size
  // would not hold or not have filled.
  ZOLVIC_TRY(Require(src.size() == dst.size(), "bad mat param"));
  // The matrices are registered before the name is looked up.
  return RunOnCdspRegisteredFirst(CdspInputs(&src), {&dst}, "integral",
                                  FindRow(kNames, {src.type(), dst.type(), mode}),
                                  ZolvicIntegralCdspParam{src.size(), src.pitch, dst.pitch});
}

}  // namespace zolvic
