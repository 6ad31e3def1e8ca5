/*
 * Lets a caller pass an image or a matrix through one untyped pointer, told apart by marker bits
 * in the operand's first word. An operand already of the wanted kind comes back itself and `view`
 * stays untouched; otherwise the format row's function fills `view`. Callers must therefore use
 * the returned pointer, not `view`.
 */
#include "basic/mat/core/img.h"
#include "basic/mat/core/img_format.h"

namespace zolvic {
namespace {

constexpr uint32_t kImgMarker = 0x11000;

uint32_t MarkerOf(const void* operand) {
  uint32_t first_word = 0;
  std::memcpy(&first_word, operand, sizeof first_word);
  // An interleaved heap matrix has the flag 0x12041; the mask drops layout, kind and memory and
  // leaves 0x12000.
  return first_word & 0xff000;
}

}  // namespace

ZolvicMat* ZolvicGetMat(const void* operand, ZolvicMat* view) {
  if (!operand || !view) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  const uint32_t marker = MarkerOf(operand);
  if (marker == ZOLVIC_MAT_MARKER) return static_cast<ZolvicMat*>(const_cast<void*>(operand));
  if (marker != kImgMarker) return nullptr;
  const auto& img = *static_cast<const ZolvicImg*>(operand);
  const ZolvicImgFormatInfo* row = ImgFormatRow(img.format);
  if (!row) return FailWithNull(ZOLVIC_ERR_UNKNOWN, "get func fail");
  if (!row->img_2_mat) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  *view = {};
  // `view` was cleared above, so its former contents are lost even on failure.
  if (row->img_2_mat(&img, view) != ZOLVIC_OK) return PassOnWithNull(ZOLVIC_ERR_UNKNOWN, row->name);
  view->mem_info = img.mem_info;
  return view;
}

// `code` counts only for a matrix; an image keeps its own format.
ZolvicImg* ZolvicGetImg(const void* operand, ZolvicImg* view, uint32_t code) {
  if (!operand || !view) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  const uint32_t marker = MarkerOf(operand);
  if (marker == kImgMarker) return static_cast<ZolvicImg*>(const_cast<void*>(operand));
  if (marker != ZOLVIC_MAT_MARKER) return nullptr;
  const auto& mat = *static_cast<const ZolvicMat*>(operand);
  const ZolvicImgFormatInfo* row = ImgFormatRow(code);
  if (!row) return FailWithNull(ZOLVIC_ERR_UNKNOWN, "get func fail");
  if (!row->mat_2_img) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  *view = {};
  if (row->mat_2_img(&mat, view) != ZOLVIC_OK) return PassOnWithNull(ZOLVIC_ERR_UNKNOWN, row->name);
  view->mem_info = mat.mem_info;
  return view;
}

}  // namespace zolvic
