#include "basic/morph/passes.h"

#include "basic/morph/element.h"

namespace zolvic {

int RunMorphPasses(const CpuMorphBackEnd& back_end, const ZolvicMat& src, const ZolvicMat& dst,
                   const MorphParam& param) {
  if (param.iterations < 1 || src.empty()) return ZOLVIC_OK;
  const ZolvicKernelRow<3, MorphPass> rows[] = {
      {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, ZOLVIC_MORPH_DILATE}, back_end.dilate, "dilate impl"},
      {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, ZOLVIC_MORPH_ERODE}, back_end.erode, "erode impl"},
  };
  const auto* row = FindRow(rows, {src.type(), src.layout(), param.op});
  const int ksize = param.ksize;
  if (!row || ksize < 3 || ksize > 9 || ksize % 2 == 0) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
  }

  const MatPtr bordered =
      CreateScratchMat({src.width() + ksize - 1, src.height() + ksize - 1}, 1, ZOLVIC_MAT_U8);
  if (!bordered) return Fail(back_end.no_memory_status, "ZolvicCreateMat fail...\n");

  const int border = ksize / 2;
  const ZolvicBorderValue neutral = {{static_cast<float>(Neutral(param.op))}};
  for (int pass = 0; pass < param.iterations; ++pass) {
    if (MatMakeBorderNone(pass == 0 ? src : dst, *bordered, border, border, border, border,
                          param.border_type, neutral) != ZOLVIC_OK) {
      return Fail(ZOLVIC_ERR_UNKNOWN, "ZolvicMakeBorder fail...\n");
    }
    ZOLVIC_TRY(RunKernel(row, "get func fail", *bordered, dst, ksize, param.shape, param.anchor));
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
