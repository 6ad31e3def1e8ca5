#include "basic/mat/core/img.h"

#include "basic/mat/core/img_format.h"
#include "basic/utils/memory.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

int DescribeImg(ZolvicImg& img, ZolvicSize size, int channels, ZolvicImgFormat request, int planar,
                ZolvicImgPitch pitch) {
  img = {};
  uint32_t code = request.code;
  if (code == ZOLVIC_IMG_NUMERIC) {
    ZOLVIC_TRY(MakeNumericCode(request.elem_type, channels, planar == 1, code));
  } else if (IsNumericCode(code)) {
    return FailNull();  // The type and the channels belong in the other arguments.
  }
  ZolvicImgFormatInfo format{};
  ZOLVIC_TRY(FindImgFormat(code, format));
  const int64_t tight = format.ViewWidth(size.w) * ElemBytes(format.elem_type) *
                        (format.planes == ZolvicImgFormatInfo::kPlanar ? 1 : format.channels);
  return LayOutPlanes(format, size, std::max<int64_t>(tight, Saturate<int>(pitch.value[0])), img);
}

int AllocatePlanes(ZolvicImg& img) {
  void* block = ZolvicAllocate(TotalBytes(img));
  if (ZolvicGetMemInfo(block, &img.mem_info) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_NO_MEM, "ZolvicGetMemInfo fail");
  }
  AttachPlanes(img, block);
  return ZOLVIC_OK;
}

void FreePlanes(ZolvicImg& img) {
  if (img.mem_info.type != ZOLVIC_MEM_INVALID) ZolvicFree(img.data[0]);
  std::fill_n(img.data, 4, nullptr);
  img.mem_info = {};
}

}  // namespace

int CreateImg(ZolvicImg& img, ZolvicSize size, int channels, ZolvicImgFormat format, int planar,
              ZolvicImgPitch pitch) {
  ZOLVIC_TRY(DescribeImg(img, size, channels, format, planar, pitch));
  return AllocatePlanes(img);
}

int InitImg(ZolvicImg& img, ZolvicSize size, int channels, ZolvicImgFormat format, int planar,
            void* data, ZolvicImgPitch pitch) {
  ZOLVIC_TRY(DescribeImg(img, size, channels, format, planar, pitch));
  if (!data) return FailNull();
  AttachPlanes(img, data);
  return ZOLVIC_OK;
}

ZolvicImg* ZolvicCreateImg(ZolvicSize size, int channels, ZolvicImgFormat format, int planar,
                           ZolvicImgPitch pitch) {
  ImgPtr img(NewRecord<ZolvicImg>());
  if (!img) return FailWithNull(ZOLVIC_ERR_NO_MEM, "no mem");
  const int status = ZolvicImgAllocData(img.get(), size, channels, format, planar, pitch);
  return status == ZOLVIC_OK ? img.release() : nullptr;
}

ZolvicImg* ZolvicCloneImg(const ZolvicImg* src) {
  if (!src || !src->data[0]) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  ImgPtr clone(NewRecord<ZolvicImg>());
  if (!clone) return FailWithNull(ZOLVIC_ERR_NO_MEM, "no mem");
  *clone = {src->format, src->width, src->height, {}, {}, {}, {}};
  std::copy_n(src->pitch, 4, clone->pitch);
  std::copy_n(src->plane, 4, clone->plane);
  if (AllocatePlanes(*clone) != ZOLVIC_OK) return nullptr;
  std::memcpy(clone->data[0], src->data[0], TotalBytes(*src));
  return clone.release();
}

int ZolvicDeleteImg(ZolvicImg** img) {
  if (!img || !*img) return ZOLVIC_OK;
  // A header of the caller's may wrap another image's block and carry its memory information.
  if (ZolvicMemInfo header{}; ZolvicGetMemInfo(*img, &header) == ZOLVIC_OK) {
    FreePlanes(**img);
    ZolvicFree(*img);
  }
  *img = nullptr;
  return ZOLVIC_OK;
}

int ZolvicInitImg(ZolvicImg* img, ZolvicSize size, int channels, ZolvicImgFormat format, int planar,
                  void* data, ZolvicImgPitch pitch) {
  if (!img) return FailNull();
  const int status = InitImg(*img, size, channels, format, planar, data, pitch);
  // Caller's memory, also when the header is no usable image.
  img->mem_info = {ZOLVIC_MEM_INVALID, TotalBytes(*img), 0, 0};
  return status;
}

int ZolvicImgAllocData(ZolvicImg* img, ZolvicSize size, int channels, ZolvicImgFormat format,
                       int planar, ZolvicImgPitch pitch) {
  if (!img) return FailNull();
  return CreateImg(*img, size, channels, format, planar, pitch) == ZOLVIC_OK ? ZOLVIC_OK
                                                                             : ZOLVIC_ERR_UNKNOWN;
}

int ZolvicImgReleaseData(ZolvicImg* img) {
  if (!img) return FailNull();
  ZolvicImgFormatInfo format{};
  ZOLVIC_TRY(FindImgFormat(img->format, format));
  FreePlanes(*img);
  return ZOLVIC_OK;
}

int ZolvicImgSetMemInfo(ZolvicImg* imgs, const ZolvicMemInfo* infos, int n) {
  if (!imgs || !infos) return FailNull();
  for (int i = 0; i < n; ++i) imgs[i].mem_info = infos[i];
  return ZOLVIC_OK;
}

int ZolvicGetImgType(const ZolvicImg* img) {
  return img ? static_cast<int>(img->format >> 20 & 15) : FailNull();
}

int ZolvicGetImgPlane(const ZolvicImg* img) {
  return img ? static_cast<int>(img->format >> 27 & 1) : FailNull();
}

ZolvicImgShape ZolvicGetImgShape(const ZolvicImg* img) {
  if (!img) return {};
  const int channels = IsNumericCode(img->format) ? static_cast<int>(img->format >> 24 & 7) : 0;
  return {img->width, img->height, channels};
}

}  // namespace zolvic
