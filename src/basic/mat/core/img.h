// Making and viewing images. The record itself, ZolvicImg, is in zolvic/types.h.
#pragma once

#include <memory>

#include "basic/mat/core/mat.h"

namespace zolvic {

struct ZolvicImgFormat {
  uint32_t code;
  int32_t elem_type = -1;  // Of a numeric image.
};

// Only the first value is read: it asks for a row wider than the tight one.
struct ZolvicImgPitch {
  template <typename Number = int, typename = std::enable_if_t<std::is_arithmetic_v<Number>>>
  constexpr ZolvicImgPitch(Number bytes = 0) : value{static_cast<float>(bytes), 0, 0, 0} {}

  float value[4];
};

struct ZolvicImgShape {
  int32_t width;
  int32_t height;
  int32_t channels;  // Of a numeric image, else 0.
};

// `channels` and `planar` are read for ZOLVIC_IMG_NUMERIC alone. New data is ION and reads as 0.
// The dispatchers behind the public entries: geometry and a new data block, or geometry over
// `data`. Both leave `img` zeroed but for what they could lay out when they fail.
int CreateImg(ZolvicImg& img, ZolvicSize size, int channels, ZolvicImgFormat format, int planar,
              ZolvicImgPitch pitch);
int InitImg(ZolvicImg& img, ZolvicSize size, int channels, ZolvicImgFormat format, int planar,
            void* data, ZolvicImgPitch pitch);

ZolvicImg* ZolvicCreateImg(ZolvicSize size, int channels, ZolvicImgFormat format, int planar,
                           ZolvicImgPitch pitch);
ZolvicImg* ZolvicCloneImg(const ZolvicImg* src);
// Frees what ZolvicCreateImg or ZolvicCloneImg made, but never data that a header only wraps.
int ZolvicDeleteImg(ZolvicImg** img);

// For a header of the caller's: over the caller's data, or with data of its own.
int ZolvicInitImg(ZolvicImg* img, ZolvicSize size, int channels, ZolvicImgFormat format, int planar,
                  void* data, ZolvicImgPitch pitch);
int ZolvicImgAllocData(ZolvicImg* img, ZolvicSize size, int channels, ZolvicImgFormat format,
                       int planar, ZolvicImgPitch pitch);
int ZolvicImgReleaseData(ZolvicImg* img);

int ZolvicImgSetMemInfo(ZolvicImg* imgs, const ZolvicMemInfo* infos, int n);
int ZolvicGetImgType(const ZolvicImg* img);
int ZolvicGetImgPlane(const ZolvicImg* img);
ZolvicImgShape ZolvicGetImgShape(const ZolvicImg* img);

// Each takes an image or a matrix, and returns it as it is or described in `view`; null when it is
// neither. A 4:2:0 image is viewed as one channel with its chroma rows under the luma.
ZolvicMat* ZolvicGetMat(const void* operand, ZolvicMat* view);
ZolvicImg* ZolvicGetImg(const void* operand, ZolvicImg* view, uint32_t code);

struct ImgDeleter {
  void operator()(ZolvicImg* img) const { ZolvicDeleteImg(&img); }
};
using ImgPtr = std::unique_ptr<ZolvicImg, ImgDeleter>;

inline ZolvicImg* CreateGrayImg(ZolvicSize size, ZolvicImgPitch pitch = 0) {
  return ZolvicCreateImg(size, 1, {ZOLVIC_IMG_GRAY}, -1, pitch);
}

inline ZolvicImg* CreateNumericImg(ZolvicSize size, int elem_type, int channels = 1) {
  return ZolvicCreateImg(size, channels, {ZOLVIC_IMG_NUMERIC, elem_type}, 0, 0);
}

inline ZolvicSize SizeOf(const ZolvicImg& img) { return {img.width, img.height}; }

// The first plane. T must be its sample type.
template <typename T = uint8_t>
PlaneView<T> PlaneOf(const ZolvicImg& img, int channels = 1) {
  return {reinterpret_cast<T*>(img.data[0]), img.width, img.height, channels, img.pitch[0]};
}

}  // namespace zolvic
