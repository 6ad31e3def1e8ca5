#include "basic/mat/border.h"

#include <algorithm>

#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"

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

// Reports under `kName`, the name of its row.
template <typename T, const char* kName>
int MakeBorder(PlaneView<const T> src, PlaneView<T> dst, int top, int left, ZolvicBorderType type,
               ZolvicBorderValue value) {
  const bool is_constant = type == ZOLVIC_BORDER_CONSTANT;
  ZOLVIC_TRY(
      Require(IsBorderType(type), "do not support the boundary expansion type", {__LINE__, kName}));
  ZOLVIC_TRY(Require(!is_constant || src.channels < 5, "the number of channels must be less than 5",
                     {__LINE__, kName}));
  T constant[4];
  std::transform(value.value, value.value + 4, constant, BorderConstant<T>);

  const auto set_pixel = [&](int x, int y, const T* from) {
    T* to = dst.pixel(x, y);
    for (int c = 0; c < dst.channels; ++c) to[c] = from[c];
  };
  // With one channel a constant or replicated border is one value on each side of a row.
  const bool filled = dst.channels == 1 && (is_constant || type == ZOLVIC_BORDER_REPLICATE);
  const int right = dst.width - left - src.width;
  for (int y = 0; y < src.height; ++y) {
    std::memmove(dst.pixel(left, top + y), src.row(y), src.row_bytes());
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
      std::memcpy(dst.row(y), dst.row(from), dst.row_bytes());
    }
  });
  return ZOLVIC_OK;
}

using BorderKernel = int(const ZolvicMat& src, const ZolvicMat& dst, int top, int left,
                         ZolvicBorderType type, ZolvicBorderValue value);

constexpr ZolvicKernelRow<2, BorderKernel> kRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST}, kOnMats<MakeBorder<uint8_t, kBorderU8>>, kBorderU8},
    {{ZOLVIC_MAT_S16, ZOLVIC_LAYOUT_CH_LAST}, kOnMats<MakeBorder<int16_t, kBorderS16>>, kBorderS16},
    {{ZOLVIC_MAT_U16, ZOLVIC_LAYOUT_CH_LAST},
     kOnMats<MakeBorder<uint16_t, kBorderU16>>,
     kBorderU16},
    {{ZOLVIC_MAT_F32, ZOLVIC_LAYOUT_CH_LAST}, kOnMats<MakeBorder<float, kBorderF32>>, kBorderF32},
};

}  // namespace

int MatMakeBorderNone(const ZolvicMat& src, const ZolvicMat& dst, int top, int bottom, int left,
                      int right, ZolvicBorderType type, ZolvicBorderValue value) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  ZOLVIC_TRY(Require(src.type() == dst.type()));
  ZOLVIC_TRY(Require(!src.empty() && std::min({top, bottom, left, right}) >= 0));
  ZOLVIC_TRY(Require(dst.layout() == src.layout() && dst.channels() == src.channels() &&
                     dst.height() == int64_t{src.height()} + top + bottom &&
                     dst.width() == int64_t{src.width()} + left + right));
  return RunKernel(FindRow(kRows, {src.type(), src.layout()}), "get func fail", src, dst, top, left,
                   type, value);
}

}  // namespace zolvic
