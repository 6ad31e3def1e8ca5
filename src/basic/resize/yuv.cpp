/*
 * Runs YUV 4:2:0 scaling behind geometry checks, for a whole frame or for a region of one. Both
 * paths split the matrix into a luma view and a half-size chroma view, check the sizes, and hand
 * the views to the scaler passed in. The first check that fails decides the status.
 */
#include "basic/resize/yuv.h"

namespace zolvic {

int CheckLumaSizes(std::initializer_list<ZolvicSize> sizes, CallSite site) {
  for (const ZolvicSize size : sizes) {
    ZOLVIC_TRY(Require(size.w % 2 == 0 && size.h % 2 == 0, "width & height must align to 2", site));
  }
  return ZOLVIC_OK;
}

// Catches what the parity check lets through, as 0 and -2 are both even.
int RefuseEmptySizes(std::initializer_list<ZolvicSize> sizes, CallSite site) {
  for (const ZolvicSize size : sizes) {
    ZOLVIC_TRY(Require(size.w > 0 && size.h > 0, "bad mat param", site));
  }
  return ZOLVIC_OK;
}

int ScaleYuv420Frame(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst, Yuv420Scaler* scale,
                     CallSite site) {
  const auto from = SplitYuv420(src);
  const auto to = SplitYuv420(dst);
  ZOLVIC_TRY(CheckLumaSizes({from.luma.size(), to.luma.size()}, site));
  ZOLVIC_TRY(RefuseEmptySizes({from.luma.size(), to.luma.size()}, site));
  return scale(from, to, site);
}

int ScaleYuv420Region(const ZolvicMat& src, ZolvicPoint origin, ZolvicSize size,
                      const ZolvicMat& dst, Yuv420Scaler* scale, CallSite site) {
  const auto [luma, chroma] = SplitYuv420(FrameOf<const uint8_t>(src));
  const auto to = SplitYuv420(FrameOf<uint8_t>(dst));
  // Measured against the whole matrix, chroma rows included: of 1080 rows 720 are luma, so a
  // height of 800 passes here and fails the rectangle check below.
  ZOLVIC_TRY(Require(size.w <= src.width() && size.h <= src.height(),
                     "ROI(width, height) should be little than Mat(width, height)", site));
  ZOLVIC_TRY(CheckLumaSizes({luma.size(), size, to.luma.size()}, site));
  // In 64 bits, as the sizes have not yet been found positive.
  ZOLVIC_TRY(Require(origin.x >= 0 && origin.x <= int64_t{luma.width} - size.w && origin.y >= 0 &&
                         origin.y <= int64_t{luma.height} - size.h,
                     "error: rect (offset + size) gt src size", site));
  ZOLVIC_TRY(Require(dst.data_bytes == static_cast<uint64_t>(dst.height()) * dst.pitch,
                     "dst data_bytes should equal (dst->shape.img.h * dstStride) * sizeof(QX_U8)",
                     site));
  ZOLVIC_TRY(RefuseEmptySizes({luma.size(), size, to.luma.size()}, site));
  // Chroma is halved both ways: a 320x240 region at (64, 32) takes 160x120 chroma pairs from (32,
  // 16).
  return scale({luma.window(origin.x, origin.y, size.w, size.h),
                chroma.window(origin.x / 2, origin.y / 2, size.w / 2, size.h / 2)},
               to, site);
}

}  // namespace zolvic
