#include "basic/mat/core/img.h"

#include "basic/mat/core/img_format.h"
#include "basic/mat/core/img_format_entries.h"
#include "basic/utils/memory.h"

namespace zolvic {
namespace {

// The memory information of the data block, or -3 "ZolvicGetMemInfo fail" under `site`; a failed
// data allocation shows here too.
int ReadMemInfo(ZolvicImg& img, CallSite site = {}) {
  if (ZolvicGetMemInfo(img.data[0], &img.mem_info) == ZOLVIC_OK) return ZOLVIC_OK;
  return PassOn(ZOLVIC_ERR_NO_MEM, "ZolvicGetMemInfo fail", site);
}

}  // namespace

int CreateImg(ZolvicImg& img, ZolvicSize size, int channels, ZolvicImgFormat format, int planar,
              ZolvicImgPitch pitch) {
  if (format.code == ZOLVIC_IMG_NUMERIC) {
    return numeric_img_create(&img, size, channels, format.elem_type, planar, pitch.value[0]);
  }
  const ZolvicImgFormatInfo* row = ImgFormatRow(format.code);
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
  if (!row->create) return FailNull();  // The type and the channels belong in the other arguments.
  return row->create(&img, size.w, size.h, pitch.value[0]);
}

int InitImg(ZolvicImg& img, ZolvicSize size, int channels, ZolvicImgFormat format, int planar,
            void* data, ZolvicImgPitch pitch) {
  if (format.code == ZOLVIC_IMG_NUMERIC) {
    return numeric_img_init(&img, size, channels, format.elem_type, planar, data, pitch.value[0]);
  }
  const ZolvicImgFormatInfo* row = ImgFormatRow(format.code);
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
  if (!row->init) return FailNull();
  img = {};
  return row->init(&img, size.w, size.h, data, pitch.value[0]);
}

ZolvicImg* ZolvicCreateImg(ZolvicSize size, int channels, ZolvicImgFormat format, int planar,
                           ZolvicImgPitch pitch) {
  ImgPtr img(NewRecord<ZolvicImg>());
  if (!img) return FailWithNull(ZOLVIC_ERR_NO_MEM, "no mem");
  if (CreateImg(*img, size, channels, format, planar, pitch) != ZOLVIC_OK) return nullptr;
  return ReadMemInfo(*img) == ZOLVIC_OK ? img.release() : nullptr;
}

namespace {

// The bytes from data[0] to the last pixel of the last plane. The last row's slack is left out: an
// image over a matrix that ends at its last pixel (a crop of another's last rows, say) owns no
// bytes beyond it.
uint64_t BytesToLastPixel(const ZolvicImg& img) {
  const uint64_t total = TotalBytes(img);
  ZolvicImgGeometry geometry;
  int last = 3;
  while (last > 0 && img.plane[last] == 0) --last;
  const int64_t pitch = img.pitch[last];
  if (!GeometryOfCode(img.format, geometry) || pitch <= 0 ||
      img.plane[last] < static_cast<uint64_t>(pitch) ||
      img.plane[last] % static_cast<uint64_t>(pitch) != 0) {
    return total;
  }
  // Chroma rows hold the pair of an odd width's last pixel too.
  const int64_t chroma = (int64_t{img.width} + 1) / 2 * ElemBytes(geometry.elem_type);
  int64_t used = MinRowBytes(geometry, img.width);
  if (last > 0 && geometry.planes == ZolvicImgGeometry::kSemiPlanar) used = 2 * chroma;
  if (last > 0 && geometry.planes == ZolvicImgGeometry::kTriPlanar) used = chroma;
  return used < pitch ? total - static_cast<uint64_t>(pitch - used) : total;
}

}  // namespace

ZolvicImg* ZolvicCloneImg(const ZolvicImg* src) {
  if (!src) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  ImgPtr clone(NewRecord<ZolvicImg>());
  if (!clone) return FailWithNull(ZOLVIC_ERR_NO_MEM, "no mem");
  clone->format = src->format;
  clone->width = src->width;
  clone->height = src->height;
  std::copy_n(src->pitch, 4, clone->pitch);
  std::copy_n(src->plane, 4, clone->plane);
  const uint64_t total = TotalBytes(*clone);
  clone->data[0] = static_cast<uint8_t*>(ZolvicAllocate(total));
  // One run from the first plane: the planes of every image made here lie back to back.
  ZolvicRawCopy(clone->data[0], src->data[0], static_cast<int>(BytesToLastPixel(*src)));
  for (int i = 1; i < 4 && clone->data[0]; ++i) {
    if (src->data[i]) clone->data[i] = clone->data[i - 1] + clone->plane[i - 1];
  }
  return ReadMemInfo(*clone) == ZOLVIC_OK ? clone.release() : nullptr;
}

int ZolvicDeleteImg(ZolvicImg** img) {
  if (!img || !*img) return ZOLVIC_OK;
  // The data block goes where the header holds the whole block as its own. A header laid over
  // memory by ZolvicInitImg says caller memory, or, over the first plane of another image with
  // that image's memory information, describes less than the block: freeing would leave the
  // image without data. The manager ignores a header in the caller's storage.
  ZolvicImg& header = **img;
  ZolvicMemInfo block{};
  if (header.data[0] && header.mem_info.type != ZOLVIC_MEM_INVALID &&
      ZolvicGetMemInfo(header.data[0], &block) == ZOLVIC_OK && block.size == TotalBytes(header)) {
    ZolvicFree(header.data[0]);
  }
  ZolvicFree(*img);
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
  *img = {};
  const int status = CreateImg(*img, size, channels, format, planar, pitch);
  if (ReadMemInfo(*img) != ZOLVIC_OK) {
    ZolvicImgReleaseData(img);
    return ZOLVIC_ERR_UNKNOWN;
  }
  return status;
}

int ZolvicImgReleaseData(ZolvicImg* img) {
  if (!img) return FailNull();
  if (!ImgFormatRow(img->format)) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
  if (img->data[0]) {
    ZolvicFree(img->data[0]);
    std::fill_n(img->data, 4, nullptr);
  }
  img->mem_info = {};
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
