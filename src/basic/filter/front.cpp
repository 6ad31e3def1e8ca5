/*
 * Checks a filter's two matrices against the rules of its family and settles which pixels the
 * kernel reads: the caller's source, a bordered or plain copy of it, or kNoSource. RunFilterInto
 * calls CheckFilterOperands first, then FilterSource, which leaves the copying to
 * CopyFilterSource. Any copy belongs to the caller's MatPtr, which must outlive the kernel's run
 * because `source` points into it.
 */
#include "basic/filter/front.h"

namespace zolvic {
namespace {

bool Fits(DstFit fit, const ZolvicMat& src, const ZolvicMat& dst) {
  switch (fit) {
    case DstFit::kNoLarger:
      return dst.height() <= src.height() && dst.width() <= src.width();
    case DstFit::kNoSmaller:
      // Rows are compared by elements, not pixels: a destination 300 wide with 1 channel can take
      // a source 100 wide with 3. The products have 64 bits so that large widths do not overflow.
      return dst.height() >= src.height() &&
             int64_t{dst.width()} * dst.channels() >= int64_t{src.width()} * src.channels();
    case DstFit::kSameSize:
      return HasShape(dst, src.size(), src.channels());
    default:
      return SameShape(src, dst);
  }
}

}  // namespace

int CheckFilterOperands(const FilterRules& rules, const ZolvicMat& src, const ZolvicMat& dst,
                        CallSite site) {
  if (rules.images_only) ZOLVIC_TRY(CheckImageKind({&src, &dst}, site));
  if (rules.type_mismatch) ZOLVIC_TRY(Require(src.type() == dst.type(), rules.type_mismatch, site));
  ZOLVIC_TRY(Require(Fits(rules.fit, src, dst), "mat shape no match", site));
  if (rules.kernel_counts_channels) return ZOLVIC_OK;
  const int channels = src.type() == ZOLVIC_MAT_F32 ? rules.float_channels : 1;
  return Require(src.channels() == channels, "not support channel", site);
}

int CopyFilterSource(const FilterCall& call, MatPtr* copy, CallSite site) {
  const ZolvicMat& src = call.src;
  const int r = call.radius;
  // Without a border a copy is needed only where writing the destination would change source
  // pixels that are still to be read.
  if (r == 0 && !Overlap(src, call.dst)) return ZOLVIC_OK;

  // The source's whole flag word: its layout, kind and kind of memory.
  *copy = CreateMat({src.width() + 2 * r, src.height() + 2 * r}, src.channels(), src.elem_type,
                    src.flag);
  if (!*copy) return Fail(ZOLVIC_ERR_NO_MEM, call.texts.create_fail, site);

  if (r == 0) {
    CopyPlane(BytesOf(src), BytesOf(**copy));
  } else if (ZolvicMakeBorder(&src, copy->get(), r, r, r, r, call.border, call.value.value[0],
                              call.value.value[1], call.value.value[2],
                              call.value.value[3]) != ZOLVIC_OK) {
    // The report carries the code from `texts`, but the caller gets ZOLVIC_ERR_UNKNOWN whatever
    // that code is.
    Fail(call.texts.border_fail_code, call.texts.border_fail, site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  return ZOLVIC_OK;
}

int FilterSource(const FilterCall& call, bool has_row, MatPtr* copy, const ZolvicMat** source) {
  *source = &call.src;
  if (call.radius > 0 && call.border == ZolvicBorderType{}) {
    *source = &kNoSource;
    return ZOLVIC_OK;
  }
  // Without a row no kernel will run, so the plain copy is spared. A bordered copy is still made,
  // so its failure is reported ahead of the missing row.
  if (call.radius == 0 && !has_row) return ZOLVIC_OK;
  ZOLVIC_TRY(CopyFilterSource(call, copy, call.site));
  if (*copy) *source = copy->get();
  return ZOLVIC_OK;
}

int CheckDstType(const ZolvicMat& dst, int elem_type, CallSite site) {
  const auto require = [&](const char* info) {
    return Require(dst.type() == elem_type, info, site);
  };
  switch (elem_type) {
    case ZOLVIC_MAT_U8:
      return require("dst ZolvicMat should be 'ZOLVIC_MAT_U8' elem type");
    case ZOLVIC_MAT_S16:
      return require("dst ZolvicMat should be 'ZOLVIC_MAT_S16' elem type");
    case ZOLVIC_MAT_S32:
      return require("dst ZolvicMat should be 'ZOLVIC_MAT_S32' elem type");
    default:
      return require("dst ZolvicMat should be 'ZOLVIC_MAT_F32' elem type");
  }
}

}  // namespace zolvic
