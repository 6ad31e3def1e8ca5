/*
 * Sets every pixel of an image matrix to one value per channel. MatFillNone checks its arguments
 * and picks the kernel for the element type from kRows; the kernel runs Fill, which goes plane by
 * plane. Nothing is returned, so a caller learns of a failure only through the report.
 */
#include "basic/mat/fill.h"

#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"

namespace zolvic {
namespace {

template <typename T>
void Fill(const ZolvicMat& mat, const void* value) {
  for (int k = 0; k < PlaneCount(mat); ++k) {
    const PlaneView<T> plane = PlaneOf<T>(mat, k);
    // The values are read as T without conversion, so an F32 matrix needs floats. Plane k starts
    // at value k: three planes of one channel take values 0, 1 and 2, while an interleaved matrix
    // copies all its channels from value 0 on.
    const T* pixel = static_cast<const T*>(value) + k;
    if (plane.channels == 1) {
      FillPlane(plane, *pixel);
      continue;
    }
    for (int y = 0; y < plane.height; ++y) {
      for (int x = 0; x < plane.width; ++x) std::copy_n(pixel, plane.channels, plane.pixel(x, y));
    }
  }
}

// The kernels dereference `mat` unchecked and rely on the tests in MatFillNone.
#define FILL(name, T) \
  void name(ZolvicMat* mat, const void* value) { Fill<T>(*mat, value); }
FILL(img_mat_u8_fill, uint8_t)
FILL(img_mat_s8_fill, int8_t)
FILL(img_mat_u16_fill, uint16_t)
FILL(img_mat_s16_fill, int16_t)
FILL(img_mat_u32_fill, uint32_t)
FILL(img_mat_s32_fill, int32_t)
FILL(img_mat_f32_fill, float)
FILL(img_mat_f64_fill, double)
#undef FILL

constexpr ZolvicKernelRow<2, void(ZolvicMat* mat, const void* value)> kRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_FIRST}, img_mat_u8_fill, "img_mat_u8_fill"},
    {{ZOLVIC_MAT_S8, ZOLVIC_LAYOUT_CH_FIRST}, img_mat_s8_fill, "img_mat_s8_fill"},
    {{ZOLVIC_MAT_U16, ZOLVIC_LAYOUT_CH_FIRST}, img_mat_u16_fill, "img_mat_u16_fill"},
    {{ZOLVIC_MAT_S16, ZOLVIC_LAYOUT_CH_FIRST}, img_mat_s16_fill, "img_mat_s16_fill"},
    {{ZOLVIC_MAT_U32, ZOLVIC_LAYOUT_CH_FIRST}, img_mat_u32_fill, "img_mat_u32_fill"},
    {{ZOLVIC_MAT_S32, ZOLVIC_LAYOUT_CH_FIRST}, img_mat_s32_fill, "img_mat_s32_fill"},
    {{ZOLVIC_MAT_F32, ZOLVIC_LAYOUT_CH_FIRST}, img_mat_f32_fill, "img_mat_f32_fill"},
    {{ZOLVIC_MAT_F64, ZOLVIC_LAYOUT_CH_FIRST}, img_mat_f64_fill, "img_mat_f64_fill"},
};

}  // namespace

void MatFillNone(ZolvicMat* mat, const void* value) {
  if (!mat || !value) {
    FailNull();
    return;
  }
  // Without data there is nothing to write into.
  if (!mat->data) {
    FailNull();
    return;
  }
  // CheckImageKind has already reported the failure.
  if (CheckImageKind({mat}) != ZOLVIC_OK) return;
  // Channels-last matrices take the rows of channels-first ones: the kernels walk the planes,
  // and an interleaved matrix is one plane whose every pixel takes the values of all channels.
  const int layout =
      mat->layout() == ZOLVIC_LAYOUT_CH_LAST ? ZOLVIC_LAYOUT_CH_FIRST : mat->layout();
  // The table holds channels-first keys alone, so any layout other than the two named above finds
  // no row, and neither do U64 and S64.
  const auto* row = FindRow(kRows, {mat->type(), layout});
  if (!row) {
    Fail(ZOLVIC_ERR_UNKNOWN, "get fill func fail");
    return;
  }
  row->kernel(mat, value);
}

}  // namespace zolvic
