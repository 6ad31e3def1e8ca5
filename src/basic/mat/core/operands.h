// What every operator does before its first write.
#pragma once

#include <initializer_list>

#include "basic/mat/core/img.h"
#include "basic/mat/core/mat.h"

namespace zolvic {

// The `impl` of a dispatcher.
enum ZolvicImpl : int {
  ZOLVIC_IMPL_DEFAULT,  // NEON, unless the operator says otherwise.
  ZOLVIC_IMPL_NONE,     // Portable.
  ZOLVIC_IMPL_NEON,
  ZOLVIC_IMPL_OPENCL,
  ZOLVIC_IMPL_CDSP,
};

inline int FailImpl(CallSite site = {}) {
  return Fail(ZOLVIC_ERR_BAD_ARG, "impl type error", site);
}

struct Operand {
  const void* argument;  // A ZolvicImg or a ZolvicMat.
  ZolvicMat& view;
};

// Gives each argument's matrix view: ViewOperands({{src, in}, {dst, out}}). Fails with -4 for a
// null argument or a matrix without data, and with -5 for what is neither image nor matrix.
int ViewOperands(std::initializer_list<Operand> operands, CallSite site = {});

struct MatOperand {
  const void* argument;  // A ZolvicImg or a ZolvicMat.
  ZolvicMat& view;       // Describes an image; a matrix is not copied into it.
  ZolvicMat*& mat;       // The argument itself when it is a matrix, else `view`.
};

// The same checks, giving a matrix argument as it is: GetOperandMats({{src, in, src_mat}}).
int GetOperandMats(std::initializer_list<MatOperand> operands, CallSite site = {});

// -5 "not img mat" for a numeric matrix.
int CheckImageKind(std::initializer_list<const ZolvicMat*> mats, CallSite site = {});

// -5 unless `condition` holds.
inline int Require(bool condition, const char* info = "bad mat param", CallSite site = {}) {
  return condition ? ZOLVIC_OK : Fail(ZOLVIC_ERR_BAD_ARG, info, site);
}

inline bool HasShape(const ZolvicMat& mat, ZolvicSize size, int channels) {
  return mat.size() == size && mat.channels() == channels;
}

// In size, channels and layout.
inline bool SameShape(const ZolvicMat& a, const ZolvicMat& b) {
  return HasShape(a, b.size(), b.channels()) && a.layout() == b.layout();
}

// Whether the spans from first to last element share a byte.
bool Overlap(const ZolvicMat& a, const ZolvicMat& b);

// The bytes to share with the GPU or the DSP: `data_bytes`, less what a crop has past its block.
uint64_t BytesInBlock(const ZolvicMat& mat);

}  // namespace zolvic
