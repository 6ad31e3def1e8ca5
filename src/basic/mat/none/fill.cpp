#include "basic/mat/fill.h"

#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"

namespace zolvic {
namespace {

template <typename T>
int Fill(const ZolvicMat& mat, const void* value) {
  for (int k = 0; k < PlaneCount(mat); ++k) {
    const PlaneView<T> plane = PlaneOf<T>(mat, k);
    const T* pixel = static_cast<const T*>(value) + k;
    if (plane.channels == 1) {
      FillPlane(plane, *pixel);
      continue;
    }
    for (int y = 0; y < plane.height; ++y) {
      for (int x = 0; x < plane.width; ++x) std::copy_n(pixel, plane.channels, plane.pixel(x, y));
    }
  }
  return ZOLVIC_OK;
}

constexpr ZolvicKernelRow<1, int(const ZolvicMat&, const void*)> kRows[] = {
    {{ZOLVIC_MAT_U8}, Fill<uint8_t>, "img_mat_u8_fill"},
    {{ZOLVIC_MAT_S8}, Fill<int8_t>, "img_mat_s8_fill"},
    {{ZOLVIC_MAT_U16}, Fill<uint16_t>, "img_mat_u16_fill"},
    {{ZOLVIC_MAT_S16}, Fill<int16_t>, "img_mat_s16_fill"},
    {{ZOLVIC_MAT_U32}, Fill<uint32_t>, "img_mat_u32_fill"},
    {{ZOLVIC_MAT_S32}, Fill<int32_t>, "img_mat_s32_fill"},
    {{ZOLVIC_MAT_F32}, Fill<float>, "img_mat_f32_fill"},
    {{ZOLVIC_MAT_F64}, Fill<double>, "img_mat_f64_fill"},
};

}  // namespace

void MatFillNone(const ZolvicMat& mat, const void* value) {
  // Without data there is nothing to write into.
  if (!mat.data) {
    FailNull();
    return;
  }
  if (CheckImageKind({&mat}) != ZOLVIC_OK) return;
  const bool known_layout = mat.layout() <= ZOLVIC_LAYOUT_CH_LAST;
  RunKernel(known_layout ? FindRow(kRows, {mat.type()}) : nullptr, "get fill func fail", mat,
            value);
}

}  // namespace zolvic
