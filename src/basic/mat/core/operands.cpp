/*
 * Turns an operator's image or matrix arguments into ZolvicMat form and checks them before any
 * pixel is written. ViewOperands runs GetOperandMats on one operand at a time.
 */
#include "basic/mat/core/operands.h"

#include <functional>

#include "basic/utils/memory.h"

namespace zolvic {
namespace {

const uint8_t* EndOf(const ZolvicMat& mat) {
  return BytesOf(mat, PlaneCount(mat) - 1).pixel(mat.width(), mat.height() - 1);
}

}  // namespace

int GetOperandMats(std::initializer_list<MatOperand> operands, CallSite site) {
  for (const MatOperand& operand : operands) {
    if (!operand.argument) return FailNull(site);
  }
  // A second pass, so a null argument anywhere is reported ahead of a format error in an earlier
  // operand.
  for (const MatOperand& operand : operands) {
    operand.mat = ZolvicGetMat(operand.argument, &operand.view);
    if (!operand.mat) return Fail(ZOLVIC_ERR_BAD_ARG, "mat format error", site);
    if (!operand.mat->data) return FailNull(site);
  }
  return ZOLVIC_OK;
}

int ViewOperands(std::initializer_list<Operand> operands, CallSite site) {
  for (const Operand& operand : operands) {
    if (!operand.argument) return FailNull(site);
  }
  for (const Operand& operand : operands) {
    ZolvicMat* mat = nullptr;
    ZOLVIC_TRY(GetOperandMats({{operand.argument, operand.view, mat}}, site));
    // An image is already described in the view; a matrix comes back as itself and is copied here.
    if (mat != &operand.view) operand.view = *mat;
  }
  return ZOLVIC_OK;
}

int CheckImageKind(std::initializer_list<const ZolvicMat*> mats, CallSite site) {
  for (const ZolvicMat* mat : mats) {
    ZOLVIC_TRY(Require(mat->kind() == ZOLVIC_MAT_KIND_IMG, "not img mat", site));
  }
  return ZOLVIC_OK;
}

bool Overlap(const ZolvicMat& a, const ZolvicMat& b) {
  const std::less<const uint8_t*> before;
  // The empty tests come first because EndOf needs a last row. std::less orders pointers into
  // unrelated allocations, which a plain < need not do.
  return !a.empty() && !b.empty() && before(a.data, EndOf(b)) && before(b.data, EndOf(a));
}

uint64_t BytesInBlock(const ZolvicMat& mat) {
  const BlockSpan block = UtilsFindSharedBlock(mat.data);
  if (!block.begin) return mat.data_bytes;
  // A crop 300 bytes into a block of 1000 has 700 left, so a data_bytes of 800 gives 700.
  return std::min<uint64_t>(mat.data_bytes, block.begin + block.size - mat.data);
}

}  // namespace zolvic
