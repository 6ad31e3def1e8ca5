// Pictures for the developer's eye: false colour, an inset and a marker.
#include <array>

#include "basic/cvtcolor/cvtcolor.h"
#include "basic/mat/core/img.h"
#include "basic/resize/resize.h"
#include "basic/utils/log.h"
#include "basic/utils/saturate.h"
#include "preview/helpers/log_tags.h"
#include "zolvic/helpers.h"

using namespace zolvic;
using namespace zolvic::helpers;

namespace {

std::array<int, 3> FalseColor(int gray) {
  if (gray <= 51) return {255, 5 * gray, 0};
  if (gray <= 102) return {510 - 5 * gray, 255, 0};
  if (gray <= 153) return {0, 255, 5 * gray - 510};
  if (gray <= 204) return {0, 255 - static_cast<int>((gray - 153) * (128.0 / 51) + 0.5), 255};
  return {0, 127 - static_cast<int>((gray - 204) * (127.0 / 51) + 0.5), 255};
}

// The part of `length` positions from `start` that lies within 0 to `size`.
struct Span {
  Span(int64_t start, int64_t length, int size)
      : begin(std::clamp<int64_t>(start, 0, size)),
        end(std::clamp<int64_t>(start + length, begin, size)) {}

  int begin, end;
};

void PasteGray(PlaneView<const uint8_t> gray, ZolvicPoint corner, PlaneView<uint8_t> rgb) {
  const Span rows(corner.y, gray.height, rgb.height), columns(corner.x, gray.width, rgb.width);
  for (int y = rows.begin; y < rows.end; ++y) {
    for (int x = columns.begin; x < columns.end; ++x) {
      std::fill_n(rgb.pixel(x, y), 3, *gray.pixel(x - corner.x, y - corner.y));
    }
  }
}

// The inset reduced to `size` in `gray`, which stays empty when the size is: nothing is pasted
// then.
int ReduceInset(const ZolvicImg* inset, ZolvicSize size, ImgPtr& gray) {
  if (size.w < 1 || size.h < 1) return ZOLVIC_OK;
  // Engine images, as the frame's own are.
  gray.reset(CreateGrayImg(size));
  if (!gray) return ZOLVIC_ERR_NO_MEM;
  return ZolvicResize(inset, gray.get(), ZOLVIC_RESIZE_BILINEAR);
}

ZolvicSize InsetSize(ZolvicSize frame, float w_ratio, float h_ratio) {
  return {Saturate<int>(frame.w * w_ratio), Saturate<int>(frame.h * h_ratio)};
}

ZolvicPoint InsetCorner(ZolvicSize frame, float pos) {
  return {Saturate<int>(frame.w * pos), Saturate<int>(frame.h * pos)};
}

// Goes through RGB, so the whole frame is requantised, also when there is no inset to paste.
int PasteThroughRgb(const ZolvicImg* gray, void* nv12, ZolvicImg& rgb, ZolvicPoint corner) {
  ZOLVIC_TRY(ZolvicCvtcolor(nv12, &rgb, ZOLVIC_CVT_NV122RGB));
  if (gray) PasteGray(PlaneOf<const uint8_t>(*gray), corner, PlaneOf(rgb, 3));
  return ZolvicCvtcolor(&rgb, nv12, ZOLVIC_CVT_RGB2NV12);
}

// Whether `plane` holds `size` samples, or none are asked of it.
bool Holds(const ZolvicImg* plane, ZolvicSize size) {
  if (size.w < 1 || size.h < 1) return true;
  return plane && plane->data[0] && plane->width >= size.w && plane->height >= size.h;
}

}  // namespace

void Gray2FalseColorRGB(ZolvicImg* gray, ZolvicImg* rgb) {
  // Images that could not hold the grey image's rows, also within their pitches, are refused as a
  // wrong format is.
  if (!gray || !rgb || !gray->data[0] || !rgb->data[0] || gray->format != ZOLVIC_IMG_GRAY ||
      rgb->format != ZOLVIC_IMG_RGB || rgb->width < gray->width || rgb->height < gray->height ||
      gray->pitch[0] < gray->width || rgb->pitch[0] < 3 * static_cast<int64_t>(gray->width)) {
    LOG_ERROR_HERE(kGeneralTag, "Image Format of SRC OR DST is incorrect!\n");
    return;
  }
  for (int y = 0; y < gray->height; ++y) {
    for (int x = 0; x < gray->width; ++x) {
      const auto color = FalseColor(PlaneOf(*gray).row(y)[x]);
      std::copy(color.begin(), color.end(), PlaneOf(*rgb, 3).pixel(x, y));
    }
  }
}

int MergeShowImg(ZolvicImg* inset, ZolvicImg* y, ZolvicImg* u, ZolvicImg* v, float pos,
                 float w_ratio, float h_ratio) {
  if (!y || !y->data[0]) return 0;
  // The frame's chroma is W / 2 pairs in each of H / 2 rows, U first, whatever the planes hold
  // beyond that; a frame narrower than 2 has its luma rows alone.
  const ZolvicSize chroma = {y->width / 2, y->height / 2};
  const bool has_chroma = chroma.w > 0 && chroma.h > 0;
  if (!Holds(u, chroma) || !Holds(v, chroma)) return 0;
  const ZolvicSize frame = SizeOf(*y);
  ImgPtr gray;
  if (ReduceInset(inset, InsetSize(frame, w_ratio, h_ratio), gray) != ZOLVIC_OK) return 0;
  const ImgPtr rgb(ZolvicCreateImg(frame, 1, {ZOLVIC_IMG_RGB}, -1, 0));
  const ImgPtr nv12(ZolvicCreateImg(frame, 1, {ZOLVIC_IMG_NV12}, -1, 0));
  if (!rgb || !nv12) return 0;
  const PlaneView<uint8_t> luma = PlaneOf(*nv12);
  const PlaneView<uint8_t> pairs = {nv12->data[1], 2 * chroma.w, chroma.h, 1, nv12->pitch[1]};
  CopyPlane(PlaneOf(*y), luma);
  if (has_chroma) {
    MergeUV(u->data[0], chroma.h, chroma.w, u->pitch[0], v->data[0], chroma.h, chroma.w,
            v->pitch[0], pairs.data, chroma.h, 2 * chroma.w, pairs.pitch);
  }

  if (PasteThroughRgb(gray.get(), nv12.get(), *rgb, InsetCorner(frame, pos)) == ZOLVIC_OK) {
    CopyPlane(PlaneView<const uint8_t>(luma), PlaneOf(*y));
    if (has_chroma) {
      SepUV(pairs.data, chroma.h, 2 * chroma.w, pairs.pitch, u->data[0], chroma.h, chroma.w,
            u->pitch[0], v->data[0], chroma.h, chroma.w, v->pitch[0]);
    }
  }
  return 0;
}

int MergeShowImg(ZolvicImg* inset, ZolvicImg* nv12, float pos, float w_ratio, float h_ratio) {
  if (!nv12) return 0;
  const ZolvicSize frame = SizeOf(*nv12);
  ImgPtr gray;
  if (ReduceInset(inset, InsetSize(frame, w_ratio, h_ratio), gray) != ZOLVIC_OK) return 0;
  const ImgPtr rgb(ZolvicCreateImg(frame, 1, {ZOLVIC_IMG_RGB}, -1, 0));
  if (rgb) PasteThroughRgb(gray.get(), nv12, *rgb, InsetCorner(frame, pos));
  return 0;
}

int DrawRect(ZolvicImg* img, int x, int y, int r) {
  if (!img || !img->data[0] || x >= img->width || y >= img->height) {
    return STAGE_FAIL(-1, kProcTag, "input error at Line %d of %s ! \n");
  }
  const int64_t side = 2 * int64_t{r} + 1;
  const Span rows(int64_t{y} - r, side, img->height), columns(int64_t{x} - r, side, img->width);
  FillPlane(PlaneOf(*img).window(columns.begin, rows.begin, columns.end - columns.begin,
                                 rows.end - rows.begin),
            255);
  return 0;
}
