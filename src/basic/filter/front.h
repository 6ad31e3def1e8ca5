// What every filter does on every back end: check, look up, border, run.
#pragma once

#include <type_traits>

#include "basic/filter/stencil.h"
#include "basic/mat/border.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"

namespace zolvic {

// How the destination's size must meet the source's; any other is refused as "mat shape no
// match".
enum class DstFit {
  kSameShape,  // Channels, height, width and layout alike.
  // Channels, height and width alike, of either layout: one channel is one plane either way.
  kSameSize,
  // No taller or wider: a bordered kernel takes its size from the destination and reads the
  // source's bordered copy around each of its pixels.
  kNoLarger,
  // At least as many rows and elements a row: the kernel writes the source's size into it.
  kNoSmaller,
};

// What a filter asks of its operands.
struct FilterRules {
  bool images_only;
  const char* type_mismatch;            // Null if the destination may have another element type.
  int float_channels;                   // Of an F32 source. Any other has one.
  bool kernel_counts_channels = false;  // Then the kernel refuses another count, not the front.
  DstFit fit = DstFit::kSameShape;
};

inline constexpr FilterRules kSmoothingRules = {true, "bad mat param", 1};
inline constexpr FilterRules kMedianRules = {true, "bad mat param", 1, true};
inline constexpr FilterRules kBoxRules = {true, "bad mat param", 3};
inline constexpr FilterRules kDerivativeRules = {true, nullptr, 1};
inline constexpr FilterRules kFilter2DRules = {false, nullptr, 1, false, DstFit::kSameSize};
// The NEON blur, median and derivative ask only what their kernels need of the two sizes.
inline constexpr FilterRules kNeonSmoothingRules = {true, "bad mat param", 1, false,
                                                    DstFit::kNoLarger};
inline constexpr FilterRules kNeonMedianRules = {true, "bad mat param", 1, true,
                                                 DstFit::kNoSmaller};
inline constexpr FilterRules kNeonDerivativeRules = {true, nullptr, 1, false, DstFit::kNoLarger};

// How a back end reports the failures of its bordered copy.
struct FilterCopyTexts {
  const char* create_fail;
  const char* border_fail;
  int border_fail_code;  // Of the report; the back end returns -1.
};
inline constexpr FilterCopyTexts kDottedCopyTexts = {"ZolvicCreateMat fail...",
                                                     "ZolvicMakeBorder fail...", -1};
inline constexpr FilterCopyTexts kPlainCopyTexts = {"ZolvicCreateMat fail", "ZolvicMakeBorder fail",
                                                    -1};

struct FilterCall {
  const FilterRules& rules;
  const ZolvicMat& src;
  const ZolvicMat& dst;
  // With a radius the kernel reads a copy of the source that has this much border on every side,
  // or without a border type no source at all. Without, it reads the source itself, or a plain
  // copy if the destination overlaps it.
  int radius = 0;
  ZolvicBorderType border = {};
  ZolvicBorderValue value = {};
  CallSite site = {};  // The entry's, for its reports.
  FilterCopyTexts texts = kDottedCopyTexts;
};

// The radius of a size that a back end borders for: the odd sizes from `least` to `most`. Other
// sizes have none, and are handed on unbordered.
constexpr int TableRadius(int ksize, int least, int most) {
  return ksize >= least && ksize <= most && ksize % 2 == 1 ? RadiusOf(ksize) : 0;
}

// What a bordered kernel is given in place of a source when there is no border type: a matrix
// without data, which the kernels refuse before they read anything.
inline const ZolvicMat kNoSource{};

int CheckFilterOperands(const FilterRules& rules, const ZolvicMat& src, const ZolvicMat& dst,
                        CallSite site = {});

// Leaves `copy` null if the kernel can read the source itself.
int CopyFilterSource(const FilterCall& call, MatPtr* copy, CallSite site = {});

// The source that the kernel of `row` reads: `copy`, the caller's source or kNoSource.
int FilterSource(const FilterCall& call, bool has_row, MatPtr* copy, const ZolvicMat** source);

// Runs the kernel of `row`, which may be null, on (source, destination, args...). A kernel that
// takes its matrices by pointer writes into `dst`, the back end's own destination, or the view of
// it when there is none; without a border type it is handed a source without pixels, or with
// `null_without_source` none at all.
template <typename Row, typename... Args>
int RunFilterInto(const FilterCall& call, const Row* row, ZolvicMat* dst, bool null_without_source,
                  Args... args) {
  ZOLVIC_TRY(CheckFilterOperands(call.rules, call.src, call.dst, call.site));
  MatPtr copy;
  const ZolvicMat* source = nullptr;
  ZOLVIC_TRY(FilterSource(call, row != nullptr, &copy, &source));
  using Kernel = std::remove_pointer_t<decltype(Row::kernel)>;
  if constexpr (std::is_invocable_v<Kernel, const ZolvicMat*, ZolvicMat*, Args...>) {
    if (null_without_source && source == &kNoSource) source = nullptr;
    // The destination's header is the back end's view; its pixels are the kernel's to write.
    return RunKernel(row, {"get func fail", call.site}, source,
                     dst ? dst : const_cast<ZolvicMat*>(&call.dst), args...);
  } else {
    return RunKernel(row, {"get func fail", call.site}, *source, call.dst, args...);
  }
}

template <typename Row, typename... Args>
int RunFilter(const FilterCall& call, const Row* row, Args... args) {
  return RunFilterInto(call, row, nullptr, false, args...);
}

// For kernels that take a missing source as null.
template <typename Row, typename... Args>
int RunFilterOn(const FilterCall& call, const Row* row, ZolvicMat* dst, Args... args) {
  return RunFilterInto(call, row, dst, true, args...);
}

// A table by element type, layout and size, whose kernels take `Args` after the two matrices. The
// fourth key is always 0.
template <typename... Args>
using FilterRow = ZolvicKernelRow4<int(const ZolvicMat&, const ZolvicMat&, Args...)>;
// The same for kernels that take their matrices by pointer.
template <typename... Args>
using FilterPointerRow = ZolvicKernelRow4<int(const ZolvicMat*, ZolvicMat*, Args...)>;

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
