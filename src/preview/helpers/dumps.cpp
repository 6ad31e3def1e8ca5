// Images as bitmap files, and their histograms as text.
#include <zolvic_utils/bmp.h>

#include <climits>
#include <ctime>

#include "basic/utils/file.h"
#include "basic/utils/log.h"
#include "basic/utils/memory.h"
#include "basic/utils/saturate.h"
#include "preview/helpers/full_range.h"
#include "preview/helpers/log_tags.h"
#include "zolvic/helpers.h"

using namespace zolvic;
using namespace zolvic::helpers;

namespace {

using Pixels = PlaneView<const uint8_t>;

constexpr char kGallery[] = "/sdcard/DCIM/camera";
constexpr char kVendorData[] = "/data/vendor/camera";

bool HasPixels(const ZolvicImg* img) {
  return img && img->data[0] && img->width > 0 && img->height > 0;
}

// The rows with their padding.
Pixels PitchWide(const ZolvicImg& img) { return TightPlane(img.data[0], img.pitch[0], img.height); }

// Writes `pixels` at the left of a black bitmap of `width`, each byte times 255 / `peak`.
void SaveBitmap(const char* path, Pixels pixels, int width, int peak = 255) {
  const auto block = AllocateArray<uint8_t>(size_t{1} * width * pixels.channels * pixels.height);
  if (!block) return;
  const auto bitmap = TightPlane(block.get(), width, pixels.height, pixels.channels);
  const float inverse = 1.0F / std::max(peak, 1);
  for (int y = 0; y < pixels.height; ++y) {
    std::transform(pixels.row(y), pixels.row(y) + pixels.row_length(), bitmap.row(y),
                   [=](uint8_t byte) { return Saturate<uint8_t>(byte * 255.0F * inverse); });
  }
  (pixels.channels == 3 ? SaveBmp : SaveBmp8BitDefPal)(path, bitmap.data, width, bitmap.height);
}

// The same into `folder`, as <name>_<seconds>.bmp or, with a suffix, <name>_<seconds>_<suffix>.bmp.
// A name that does not fit is logged under the dump that `site` names.
void Dump(const char* folder, const char* name, const char* suffix, Pixels pixels, int width,
          int peak = 255, CallSite site = {}) {
  char file[NAME_MAX + 1], path[PATH_MAX];
  const int seconds = static_cast<int>(std::time(nullptr));
  const int length = suffix
                         ? std::snprintf(file, sizeof file, "%s_%d_%s.bmp", name, seconds, suffix)
                         : std::snprintf(file, sizeof file, "%s_%d.bmp", name, seconds);
  if (length < 0 || length > NAME_MAX || std::strchr(file, '/') ||
      std::snprintf(path, sizeof path, "%s%s/%s", DeviceRoot(), folder, file) >= PATH_MAX) {
    LOG_ERROR(kDumpTag, "[%s %d] bad dump name\n", site.func, site.line);
    return;
  }
  SaveBitmap(path, pixels, width, peak);
}

int Peak(Pixels pixels) {
  uint8_t peak = 0;
  for (int y = 0; y < pixels.height; ++y) {
    peak = std::max(peak, *std::max_element(pixels.row(y), pixels.row(y) + pixels.width));
  }
  return peak;
}

}  // namespace

int saveHist2CSVFile(const ZolvicImg* img, const char* path, const char* label) {
  if (!img || !img->data[0] || !path || !label) return 0;
  const File file = OpenFile(path, "a+");
  if (!file) return 0;
  // The plane is read as packed rows: width x height bytes from its start, whatever the pitch.
  uint32_t counts[256] = {};
  const auto packed = TightPlane<const uint8_t>(img->data[0], img->width, img->height);
  for (int y = 0; y < packed.height; ++y) {
    for (int x = 0; x < packed.width; ++x) ++counts[packed.row(y)[x]];
  }
  std::fprintf(file.get(), "\n%s,", label);
  for (const uint32_t count : counts) std::fprintf(file.get(), "%d,", static_cast<int>(count));
  return 0;
}

int SaveYuvToBmp(const char* path, const ZolvicImg* yuv) {
  // In the order of the steps: the picture, the two planes, then their format. The path goes to
  // the bitmap writer as it is, whose result is not examined.
  if (!yuv) return STAGE_FAIL(-1, kDumpTag, "ZolvicInitImg Y failed in line%d of %s.\n");
  const ImgPtr bgr(ZolvicCreateImg(SizeOf(*yuv), 1, {ZOLVIC_IMG_RGB}, -1, 0));
  if (!bgr) return STAGE_FAIL(-1, kDumpTag, "ZolvicCreateImg fail in line%d of %s.\n");
  if (!HasPixels(yuv)) return STAGE_FAIL(-1, kDumpTag, "ZolvicInitImg Y failed in line%d of %s.\n");
  if (!yuv->data[1]) return STAGE_FAIL(-1, kDumpTag, "ZolvicInitImg UV failed in line%d of %s.\n");
  if (yuv->format != ZOLVIC_IMG_NV12 && yuv->format != ZOLVIC_IMG_NV21) {
    return LOG_FAIL(
        -1, kDumpTag,
        "Input Img Format does not match, must be ZOLVIC_IMG_NV12 or ZOLVIC_IMG_NV21\n");
  }
  const ZolvicCvtCode code =
      yuv->format == ZOLVIC_IMG_NV12 ? ZOLVIC_CVT_NV122BGR_601 : ZOLVIC_CVT_NV212BGR_601;
  ConvertPlanesOf(*yuv, bgr.get(), code);
  SaveBmp(path, bgr->data[0], yuv->width, yuv->height);
  return 0;
}

void DumpRGBImage(char* /*spare*/, const ZolvicImg* rgb, const char* name, bool enable,
                  const char* /*spare2*/) {
  // Only the format is refused with a message; an image without pixels writes nothing.
  if (!rgb || rgb->format != ZOLVIC_IMG_RGB) {
    LOG_ERROR_HERE(kDumpTag, "NormImg dumping fail in line%d of %s.\n", __LINE__, __FILE__);
  } else if (enable && HasPixels(rgb) && name) {
    // The bitmap writer reads rows of 3 x width bytes straight from the plane, padding or not.
    Dump(kGallery, name, nullptr,
         TightPlane<const uint8_t>(rgb->data[0], rgb->width, rgb->height, 3), rgb->width);
  }
}

void DumpGrayImage(char* /*spare*/, const ZolvicImg* gray, const char* name, bool enable,
                   const char* /*spare2*/) {
  if (enable && HasPixels(gray) && name)
    Dump(kGallery, name, nullptr, PitchWide(*gray), gray->pitch[0]);
}

void DumpGrayImage(char* /*spare*/, const ZolvicImg* gray, const char* name, const char* suffix,
                   bool normalise, bool crop) {
  if (!gray || gray->format != ZOLVIC_IMG_GRAY) {
    LOG_ERROR_HERE(kDumpTag, "NormImg dumping fail in line%d of %s.\n", __LINE__, __FILE__);
    return;
  }
  if (!HasPixels(gray) || !name || !suffix) return;
  const Pixels pixels = normalise || crop ? Pixels(PlaneOf(*gray)) : PitchWide(*gray);
  Dump(kVendorData, name, suffix, pixels, crop ? gray->width : gray->pitch[0],
       normalise ? Peak(pixels) : 255);
}
