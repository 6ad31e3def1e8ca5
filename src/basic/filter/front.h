// What every filter does on every back end: check, look up, border, run.
#pragma once

#include "basic/filter/stencil.h"
#include "basic/mat/border.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"

namespace zolvic {

// What a filter asks of its operands, besides one shape for both.
struct FilterRules {
  bool images_only;
  const char* type_mismatch;            // Null if the destination may have another element type.
  int float_channels;                   // Of an F32 source. Any other has one.
  bool kernel_counts_channels = false;  // Then the kernel refuses another count, not the front.
};

inline constexpr FilterRules kSmoothingRules = {true, "bad mat param", 1};
inline constexpr FilterRules kMedianRules = {true, "bad mat param", 1, true};
inline constexpr FilterRules kBoxRules = {true, "bad mat param", 3};
inline constexpr FilterRules kDerivativeRules = {true, nullptr, 1};
inline constexpr FilterRules kFilter2DRules = {false, nullptr, 1};

struct FilterCall {
  const FilterRules& rules;
  const ZolvicMat& src;
  const ZolvicMat& dst;
  // With a radius the kernel reads a copy of the source that has this much border on every side.
  // Without, it reads the source itself, or a plain copy if the destination overlaps it.
  int radius = 0;
  ZolvicBorderType border = {};
  ZolvicBorderValue value = {};
  bool on_device = false;  // The copy goes into the source's kind of memory, not on the heap.
  CallSite site = {};      // The entry's, for its reports.
};

int CheckFilterOperands(const FilterRules& rules, const ZolvicMat& src, const ZolvicMat& dst,
                        CallSite site = {});

// Leaves `copy` null if the kernel can read the source itself.
int CopyFilterSource(const FilterCall& call, MatPtr* copy, CallSite site = {});

// Runs the kernel of `row`, which may be null, on (source, destination, args...).
template <typename Row, typename... Args>
int RunFilter(const FilterCall& call, const Row* row, Args... args) {
  ZOLVIC_TRY(CheckFilterOperands(call.rules, call.src, call.dst, call.site));
  MatPtr copy;
  if (row) ZOLVIC_TRY(CopyFilterSource(call, &copy, call.site));
  return RunKernel(row, {"get func fail", call.site}, copy ? *copy : call.src, call.dst, args...);
}

// A table by element type, layout and size, whose kernels take `Args` after the two matrices. The
// fourth key is always 0.
template <typename... Args>
using FilterRow = ZolvicKernelRow4<int(const ZolvicMat&, const ZolvicMat&, Args...)>;

// The keys of a row for interleaved sources, which all filters need, and those of a call.
template <typename T>
constexpr std::array<int, 4> FilterKeys(int ksize) {
  return {kElemTypeOf<T>, ZOLVIC_LAYOUT_CH_LAST, ksize, 0};
}
inline std::array<int, 4> FilterKeys(const ZolvicMat& src, int ksize) {
  return {src.type(), src.layout(), ksize, 0};
}

// -5 unless the destination's elements are of `elem_type`: U8, S16, S32 or F32.
int CheckDstType(const ZolvicMat& dst, int elem_type, CallSite site = {});

}  // namespace zolvic
