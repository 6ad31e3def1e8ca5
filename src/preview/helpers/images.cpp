// Copies and turns of whole images.
#include <cstring>

#include "basic/mat/core/img.h"
#include "basic/mat/none/transpose.h"
#include "basic/utils/log.h"
#include "preview/helpers/log_tags.h"
#include "zolvic/helpers.h"

using namespace zolvic;
using namespace zolvic::helpers;

namespace {

void RotateHalfTurn(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst) {
  for (int y = 0; y < src.height; ++y) {
    std::reverse_copy(src.row(y), src.row(y) + src.width, dst.flipped().row(y));
  }
}

void ExtractChannel(PlaneView<const uint8_t> src, int channel, PlaneView<uint8_t> dst) {
  for (int y = 0; y < dst.height; ++y) {
    for (int x = 0; x < dst.width; ++x) dst.row(y)[x] = src.pixel(x, y)[channel];
  }
}

}  // namespace

int ZolvicImgCrop(ZolvicImg* src, ZolvicImg* dst) {
  if (!src || !dst) return STAGE_FAIL(-1, kProcTag, "input image is NULL at Line %d of %s ! \n");
  if (dst->width != src->width || dst->height > src->height) {
    return STAGE_FAIL(-1, kProcTag, "input image size error at Line %d of %s ! \n");
  }
  if (!src->data[0] || !dst->data[0]) {
    return STAGE_FAIL(-1, kProcTag, "input image is NULL at Line %d of %s ! \n");
  }
  // Rows of the destination's width in bytes. Equal pitches copy the destination's rows as one
  // block, which is the source's whole plane when the heights agree.
  return ImgCrop(src->data[0], dst->data[0], dst->height, dst->width, src->pitch[0], dst->pitch[0]);
}

int ZolvicCvtcolorRGBToPlaneRGB(ZolvicImg* src, ZolvicImg* dst) {
  // The images and their formats before their views, so that a refusal is this message alone.
  ZolvicMat in, out;
  if (!src || !dst || (src->format != ZOLVIC_IMG_RGB && src->format != ZOLVIC_IMG_PRGB) ||
      dst->format != ZOLVIC_IMG_PRGB || !src->data[0] || !dst->data[0] || dst->width < src->width ||
      dst->height < src->height || !ZolvicGetMat(src, &in) || !ZolvicGetMat(dst, &out)) {
    return STAGE_FAIL(-1, kPlanarTag, "ZolvicCvtcolorRGBToPlaneRGB fail in line%d of %s.\n");
  }
  // Planes laid out alike go over as one block, their padding with them.
  if (in.planar() && in.pitch == out.pitch && in.c_step == out.c_step) {
    std::memcpy(out.data, in.data, size_t{3} * in.c_step);
    return 0;
  }
  for (int c = 0; c < 3; ++c) {
    const auto plane = PlaneOf<uint8_t>(out, c).window(0, 0, src->width, src->height);
    if (in.planar()) {
      CopyPlane(PlaneOf<const uint8_t>(in, c), plane);
    } else {
      ExtractChannel(PlaneOf<const uint8_t>(in), c, plane);
    }
  }
  return 0;
}

// A failed check is logged and nothing is written, but the result is 0 in every case.
int ImageRotation(ZolvicImg* src, ZolvicImg* dst, int angle) {
  if (angle != 90 && angle != 180 && angle != 270) {
    return STAGE_FAIL(0, kProcTag, "input angle error at Line %d of %s ! \n");
  }
  if (!src || !dst || !src->data[0] || !dst->data[0] || src->data[0] == dst->data[0] ||
      SizeOf(*dst) != (angle == 180 ? SizeOf(*src) : ZolvicSize{src->height, src->width})) {
    return STAGE_FAIL(0, kProcTag, "input error at Line %d of %s ! \n");
  }
  const auto in = PlaneOf<const uint8_t>(*src);
  const auto out = PlaneOf(*dst);
  if (angle == 90) TransposePlane(in.flipped(), out);
  if (angle == 180) RotateHalfTurn(in, out);
  if (angle == 270) TransposePlane(in, out.flipped());
  return 0;
}
