#include "basic/mat/core/img.h"
#include "basic/mat/core/img_format.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

using Format = ZolvicImgFormatInfo;

constexpr uint32_t kImgMarker = 0x11000;

uint32_t MarkerOf(const void* operand) {
  uint32_t first_word = 0;
  std::memcpy(&first_word, operand, sizeof first_word);
  return first_word & 0xff000;
}

int ImgToMat(const ZolvicImg& img, ZolvicMat& view) {
  Format format{};
  ZOLVIC_TRY(FindImgFormat(img.format, format));
  if (!img.data[0]) return FailNull();

  int64_t rows = img.height;
  if (format.planes == Format::kSemiPlanar) rows += rows / 2;
  if (format.planes == Format::kTriPlanar) rows += rows / 4 * 2;
  const int shape[3] = {format.channels, Saturate<int>(rows),
                        Saturate<int>(format.ViewWidth(img.width))};
  const int pitch[3] = {0, 0, img.pitch[0]};
  const bool planar = format.planes == Format::kPlanar;
  if (ZolvicInitMat(&view, 3, shape, format.elem_type, pitch,
                    planar ? ZOLVIC_LAYOUT_CH_FIRST : ZOLVIC_LAYOUT_CH_LAST,
                    img.data[0]) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, format.name);
  }
  view.mem_info = img.mem_info;
  return ZOLVIC_OK;
}

int MatToImg(const ZolvicMat& mat, uint32_t code, ZolvicImg& view) {
  if (IsNumericCode(code)) {
    ZOLVIC_TRY(MakeNumericCode(mat.type(), mat.channels(), mat.planar(), code));
  }
  Format format{};
  ZOLVIC_TRY(FindImgFormat(code, format));
  if (!mat.data) return FailNull();

  ZolvicSize size = mat.size();
  if (format.planes == Format::kPacked10) size.w = static_cast<int>(int64_t{size.w} * 4 / 5);
  if (format.planes == Format::kSemiPlanar || format.planes == Format::kTriPlanar) {
    size.h = static_cast<int>(int64_t{size.h} * 2 / 3);
  }
  ZOLVIC_TRY(LayOutPlanes(format, size, mat.pitch, view));
  AttachPlanes(view, mat.data);
  view.mem_info = mat.mem_info;
  return ZOLVIC_OK;
}

}  // namespace

ZolvicMat* ZolvicGetMat(const void* operand, ZolvicMat* view) {
  if (!operand || !view) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  const uint32_t marker = MarkerOf(operand);
  if (marker == ZOLVIC_MAT_MARKER) return static_cast<ZolvicMat*>(const_cast<void*>(operand));
  if (marker != kImgMarker) return nullptr;
  return ImgToMat(*static_cast<const ZolvicImg*>(operand), *view) == ZOLVIC_OK ? view : nullptr;
}

ZolvicImg* ZolvicGetImg(const void* operand, ZolvicImg* view, uint32_t code) {
  if (!operand || !view) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  const uint32_t marker = MarkerOf(operand);
  if (marker == kImgMarker) return static_cast<ZolvicImg*>(const_cast<void*>(operand));
  if (marker != ZOLVIC_MAT_MARKER) return nullptr;
  const int status = MatToImg(*static_cast<const ZolvicMat*>(operand), code, *view);
  return status == ZOLVIC_OK ? view : nullptr;
}

}  // namespace zolvic
