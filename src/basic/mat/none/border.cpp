#include "basic/mat/border.h"

#include <algorithm>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
#include "basic/utils/memory.h"

namespace zolvic {
namespace {

// Calls visit(i) for the indices of 0 to `size` that lie outside the `inner` ones from `first`.
template <typename Visit>
void ForEachOutside(int first, int inner, int size, Visit visit) {
  for (int i = 0; i < first; ++i) visit(i);
  for (int i = first + inner; i < size; ++i) visit(i);
}

inline constexpr char kBorderU8[] = "mat_make_border_u8";
inline constexpr char kBorderS16[] = "mat_make_border_s16";
inline constexpr char kBorderU16[] = "mat_make_border_u16";
inline constexpr char kBorderF32[] = "mat_make_border_f32";

#if defined(__AVX2__)
// `count` bytes from `from` to `to`, 32 a store, the stores after the first at whole 32 bytes of
// `to`, the last ending at the last byte. The two must not overlap, and `count` is at least 32.
inline void CopyRowBytes(const char* from, char* to, size_t count) {
  const auto load = [from](size_t at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at));
  };
  const auto store = [to](size_t at, __m256i bytes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at), bytes);
  };
  const __m256i last = load(count - 32);
  store(0, load(0));
  size_t at = 32 - reinterpret_cast<uintptr_t>(to) % 32;
  for (; at + 64 <= count; at += 64) {
    const __m256i first = load(at), second = load(at + 32);
    store(at, first);
    store(at + 32, second);
  }
  if (at + 32 <= count) store(at, load(at));
  store(count - 32, last);
}

// A bordered row of one channel: `left` elements of `before`, the source row, then `right` of
// `after`, in one pass over the row without a call. The fills go first, in whole vectors that
// the row's middle then overwrites, so the middle must hold 32 bytes at least. False, with
// nothing written, where the row is too short for that or the two rows overlap.
template <typename T>
bool FillRow(const T* from, int width, T* to, int left, int right, T before, T after) {
  const size_t middle = sizeof(T) * width;
  const size_t total = sizeof(T) * (left + width + right);
  const auto* source = reinterpret_cast<const char*>(from);
  auto* row = reinterpret_cast<char*>(to);
  if (middle < 32 || (source < row + total && row < source + middle)) return false;
  __m256i fill;
  if constexpr (sizeof(T) == 1) {
    fill = _mm256_set1_epi8(static_cast<char>(before));
  } else {
    fill = _mm256_set1_epi16(static_cast<short>(before));
  }
  for (size_t at = 0; at < sizeof(T) * left; at += 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + at), fill);
  }
  if constexpr (sizeof(T) == 1) {
    fill = _mm256_set1_epi8(static_cast<char>(after));
  } else {
    fill = _mm256_set1_epi16(static_cast<short>(after));
  }
  for (size_t at = 0; at < sizeof(T) * right; at += 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + total - 32 - at), fill);
  }
  CopyRowBytes(source, row + sizeof(T) * left, middle);
  return true;
}
#endif

// Reports under `kName`, the name of its row.
template <typename T, const char* kName>
int MakeBorder(PlaneView<const T> src, PlaneView<T> dst, int top, int left, ZolvicBorderType type,
               const float (&values)[4]) {
  const bool is_constant = type == ZOLVIC_BORDER_CONSTANT;
  ZOLVIC_TRY(
      Require(IsBorderType(type), "do not support the boundary expansion type", {__LINE__, kName}));
  ZOLVIC_TRY(Require(!is_constant || src.channels < 5, "the number of channels must be less than 5",
                     {__LINE__, kName}));
  T constant[4];
  std::transform(values, values + 4, constant, BorderConstant<T>);

  const auto set_pixel = [&](int x, int y, const T* from) {
    T* to = dst.pixel(x, y);
    for (int c = 0; c < dst.channels; ++c) to[c] = from[c];
  };
  // With one channel a constant or replicated border is one value on each side of a row.
  const bool filled = dst.channels == 1 && (is_constant || type == ZOLVIC_BORDER_REPLICATE);
  const int right = dst.width - left - src.width;
  for (int y = 0; y < src.height; ++y) {
#if defined(__AVX2__)
    // Rows of a few hundred bytes, where a call of the row copy costs as much as the copy.
    if constexpr (sizeof(T) <= 2) {
      const T* row = src.row(y);
      if (filled &&
          FillRow(row, src.width, dst.row(top + y), left, right, is_constant ? constant[0] : row[0],
                  is_constant ? constant[0] : row[src.width - 1])) {
        continue;
      }
    }
#endif
    ZolvicRawCopy(dst.pixel(left, top + y), src.row(y), static_cast<int>(src.row_bytes()));
    if (filled) {
      const T* row = src.row(y);
      std::fill_n(dst.row(top + y), left, is_constant ? constant[0] : row[0]);
      std::fill_n(dst.pixel(left + src.width, top + y), right,
                  is_constant ? constant[0] : row[src.width - 1]);
      continue;
    }
    ForEachOutside(left, src.width, dst.width, [&](int x) {
      set_pixel(x, top + y,
                is_constant ? constant : src.pixel(BorderIndex(x - left, src.width, type), y));
    });
  }
  ForEachOutside(top, src.height, dst.height, [&](int y) {
    if (is_constant) {
      for (int x = 0; x < dst.width; ++x) set_pixel(x, y, constant);
    } else {
      const int from = top + BorderIndex(y - top, src.height, type);
      ZolvicRawCopy(dst.row(y), dst.row(from), static_cast<int>(dst.row_bytes()));
    }
  });
  return ZOLVIC_OK;
}

// The kernel writes the source's size and the four widths into `dst`, and compares no shapes.
template <typename T, const char* kName>
int MakeBorderOn(const ZolvicMat* src, ZolvicMat* dst, int top, int bottom, int left, int right,
                 ZolvicBorderType type, const float (&values)[4]) {
  if (!src || !dst || !src->data || !dst->data) return FailNull({__LINE__, kName});
  const PlaneView<const T> from = PlaneOf<const T>(*src);
  PlaneView<T> to = PlaneOf<T>(*dst);
  to.width = left + from.width + right;
  to.height = top + from.height + bottom;
  return MakeBorder<T, kName>(from, to, top, left, type, values);
}

// The table's kernel of one element type, named after it.
#define MAT_MAKE_BORDER(name, T, text)                                                      \
  int name(const ZolvicMat* src, ZolvicMat* dst, int top, int bottom, int left, int right,  \
           ZolvicBorderType type, float value0, float value1, float value2, float value3) { \
    const float values[4] = {value0, value1, value2, value3};                               \
    return MakeBorderOn<T, text>(src, dst, top, bottom, left, right, type, values);         \
  }
MAT_MAKE_BORDER(mat_make_border_u8, uint8_t, kBorderU8)
MAT_MAKE_BORDER(mat_make_border_s16, int16_t, kBorderS16)
MAT_MAKE_BORDER(mat_make_border_u16, uint16_t, kBorderU16)
MAT_MAKE_BORDER(mat_make_border_f32, float, kBorderF32)
#undef MAT_MAKE_BORDER

using BorderKernel = int(const ZolvicMat* src, ZolvicMat* dst, int top, int bottom, int left,
                         int right, ZolvicBorderType type, float value0, float value1, float value2,
                         float value3);

constexpr ZolvicKernelRow<2, BorderKernel> kRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST}, mat_make_border_u8, kBorderU8},
    {{ZOLVIC_MAT_S16, ZOLVIC_LAYOUT_CH_LAST}, mat_make_border_s16, kBorderS16},
    {{ZOLVIC_MAT_U16, ZOLVIC_LAYOUT_CH_LAST}, mat_make_border_u16, kBorderU16},
    {{ZOLVIC_MAT_F32, ZOLVIC_LAYOUT_CH_LAST}, mat_make_border_f32, kBorderF32},
};

}  // namespace

int MatMakeBorderNone(const ZolvicMat* src, ZolvicMat* dst, int top, int bottom, int left,
                      int right, ZolvicBorderType type, float value0, float value1, float value2,
                      float value3) {
  if (!src || !dst || !src->data || !dst->data) return FailNull();
  ZOLVIC_TRY(CheckImageKind({src, dst}));
  ZOLVIC_TRY(Require(src->type() == dst->type()));
  const auto* row = FindRow(kRows, {src->type(), src->layout()});
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
  // The limits that the callers keep are held here too: a border of a source without pixels, or
  // a destination of another shape, would take the kernel outside one of the two.
  ZOLVIC_TRY(Require(!src->empty() && std::min({top, bottom, left, right}) >= 0));
  ZOLVIC_TRY(Require(dst->layout() == src->layout() && dst->channels() == src->channels() &&
                     dst->height() == int64_t{src->height()} + top + bottom &&
                     dst->width() == int64_t{src->width()} + left + right));
  return RunKernel(row, "get func fail", src, dst, top, bottom, left, right, type, value0, value1,
                   value2, value3);
}

}  // namespace zolvic
