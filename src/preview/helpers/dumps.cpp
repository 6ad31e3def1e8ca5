// Images as bitmap files, and their histograms as text.
#include <zolvic_utils/bmp.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "basic/utils/file.h"
#include "basic/utils/log.h"
#include "basic/utils/saturate.h"
#include "preview/helpers/full_range.h"
#include "preview/helpers/log_tags.h"
#include "zolvic/helpers.h"

using namespace zolvic;
using namespace zolvic::helpers;

namespace {

constexpr char kGallery[] = "/sdcard/DCIM/camera";
constexpr char kVendorData[] = "/data/vendor/camera";

bool HasPixels(const ZolvicImg* img) {
  return img && img->data[0] && img->width > 0 && img->height > 0;
}

// What the bitmap writer is given as it stands: a plane to read, of the sizes the writer checks.
bool HasPlane(const ZolvicImg* img) { return img && img->data[0]; }

// Composes <folder>/<name>_<seconds>.bmp or, with a suffix, <name>_<seconds>_<suffix>.bmp under
// the device root. A name that does not fit or that leaves the folder is logged under the dump
// that `site` names, and gives false.
bool ComposePath(char (&path)[PATH_MAX], const char* folder, const char* name, const char* suffix,
                 CallSite site = {}) {
  char file[NAME_MAX + 1];
  const int seconds = static_cast<int>(std::time(nullptr));
  const int length = suffix
                         ? std::snprintf(file, sizeof file, "%s_%d_%s.bmp", name, seconds, suffix)
                         : std::snprintf(file, sizeof file, "%s_%d.bmp", name, seconds);
  if (length < 0 || length > NAME_MAX || std::strchr(file, '/') ||
      std::snprintf(path, sizeof path, "%s%s/%s", DeviceRoot(), folder, file) >= PATH_MAX) {
    LOG_ERROR(kDumpTag, "[%s %d] bad dump name\n", site.func, site.line);
    return false;
  }
  return true;
}

// Each byte of `src` times 255 / its largest one; an all-zero plane stays zero.
void Stretch(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst) {
  uint8_t peak = 0;
  for (int y = 0; y < src.height; ++y) {
    peak = std::max(peak, *std::max_element(src.row(y), src.row(y) + src.width));
  }
  const float inverse = 1.0F / std::max<int>(peak, 1);
  for (int y = 0; y < src.height; ++y) {
    std::transform(src.row(y), src.row(y) + src.width, dst.row(y),
                   [=](uint8_t byte) { return Saturate<uint8_t>(byte * 255.0F * inverse); });
  }
}

}  // namespace

int saveHist2CSVFile(ZolvicImg* img, const char* path, const char* label) {
  if (!img || !img->data[0] || !path || !label) return 0;
  const File file = OpenFile(path, "a+");
  if (!file) return 0;
  // The plane is read as packed rows: width x height bytes from its start, whatever the pitch.
  uint32_t counts[256] = {};
  const auto packed = TightPlane<const uint8_t>(img->data[0], img->width, img->height);
  for (int y = 0; y < packed.height; ++y) {
    for (int x = 0; x < packed.width; ++x) ++counts[packed.row(y)[x]];
  }
  std::fseek(file.get(), 0, SEEK_END);
  std::fprintf(file.get(), "\n%s,", label);
  for (const uint32_t count : counts) std::fprintf(file.get(), "%d,", static_cast<int>(count));
  return 0;
}

int SaveYuvToBmp(const char* path, ZolvicImg* yuv) {
  // A missing picture is refused as its missing luma. The path goes to the bitmap writer as it
  // is, whose result is not examined.
  if (!yuv) return STAGE_FAIL(-1, kDumpTag, "ZolvicInitImg Y failed in line%d of %s.\n");
  const ImgPtr bgr(ZolvicCreateImg(SizeOf(*yuv), 1, {ZOLVIC_IMG_RGB}, -1, 0));
  if (!bgr) return STAGE_FAIL(-1, kDumpTag, "ZolvicCreateImg fail in line%d of %s.\n");
  ZolvicImg y, uv;
  if (WrapLuma(*yuv, &y) != ZOLVIC_OK) {
    return STAGE_FAIL(-1, kDumpTag, "ZolvicInitImg Y failed in line%d of %s.\n");
  }
  if (WrapChroma(*yuv, yuv->height / 2, &uv) != ZOLVIC_OK) {
    return STAGE_FAIL(-1, kDumpTag, "ZolvicInitImg UV failed in line%d of %s.\n");
  }
  if (yuv->format != ZOLVIC_IMG_NV12 && yuv->format != ZOLVIC_IMG_NV21) {
    return LOG_FAIL(
        -1, kDumpTag,
        "Input Img Format does not match, must be ZOLVIC_IMG_NV12 or ZOLVIC_IMG_NV21\n");
  }
  const ZolvicCvtCode code =
      yuv->format == ZOLVIC_IMG_NV21 ? ZOLVIC_CVT_NV212BGR_601 : ZOLVIC_CVT_NV122BGR_601;
  ZolvicCvtcolorYUVToRGB(&y, &uv, bgr.get(), code);
  SaveBmp(path, bgr->data[0], yuv->width, yuv->height);
  return 0;
}

void DumpRGBImage(char* /*spare*/, ZolvicImg* rgb, const char* name, bool enable,
                  const char* /*spare2*/) {
  // Only the format is refused with a message; an image without pixels writes nothing.
  if (!rgb || rgb->format != ZOLVIC_IMG_RGB) {
    LOG_ERROR_HERE(kDumpTag, "NormImg dumping fail in line%d of %s.\n", __LINE__, __FILE__);
    return;
  }
  // The bitmap writer reads rows of 3 x width bytes straight from the plane, padding or not.
  char path[PATH_MAX];
  if (enable && HasPlane(rgb) && name && ComposePath(path, kGallery, name, nullptr)) {
    SaveBmp(path, rgb->data[0], rgb->width, rgb->height);
  }
}

void DumpGrayImage(char* /*spare*/, ZolvicImg* gray, const char* name, bool enable,
                   const char* /*spare2*/) {
  // The bitmap is as wide as the pitch, whatever the width.
  char path[PATH_MAX];
  if (enable && HasPlane(gray) && name && ComposePath(path, kGallery, name, nullptr)) {
    SaveBmp8BitDefPal(path, gray->data[0], gray->pitch[0], gray->height);
  }
}

void DumpGrayImage(char* /*spare*/, ZolvicImg* gray, const char* name, const char* suffix,
                   bool normalise, bool crop) {
  if (!gray || gray->format != ZOLVIC_IMG_GRAY) {
    LOG_ERROR_HERE(kDumpTag, "NormImg dumping fail in line%d of %s.\n", __LINE__, __FILE__);
    return;
  }
  char path[PATH_MAX];
  if (!HasPlane(gray) || !name || !suffix || !ComposePath(path, kVendorData, name, suffix)) return;
  if (!normalise && !crop) {
    SaveBmp8BitDefPal(path, gray->data[0], gray->pitch[0], gray->height);
    return;
  }
  if (!HasPixels(gray)) return;
  // A cropped picture has rows of its width alone; a stretched one keeps the source's pitch.
  const ImgPtr picture(CreateGrayImg(SizeOf(*gray), crop ? 0 : gray->pitch[0]));
  if (!picture) return;
  if (normalise) {
    Stretch(PlaneOf<const uint8_t>(*gray), PlaneOf(*picture));
  } else {
    ZolvicImgCrop(gray, picture.get());
  }
  SaveBmp8BitDefPal(path, picture->data[0], picture->pitch[0], picture->height);
}
