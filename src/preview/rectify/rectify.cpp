// The stage's life cycle and its step.
#include <zolvic_utils/bmp.h>

#include "basic/utils/memory.h"
#include "preview/helpers/pixels.h"
#include "preview/rectify/alignment.h"
#include "preview/rectify/calibration/undistort.h"
#include "preview/rectify/enhance.h"
#include "preview/rectify/library/steps.h"
#include "preview/rectify/sampling/remap.h"

namespace zolvic::rectify {
namespace {

constexpr uint32_t kModeRectify = 1;
constexpr uint32_t kLastMode = 2;

void LogUnsupportedMode(const stRectify* st, const char* gap = "") {
  if (st && st->enRectifyWorkingModeInst > kLastMode) {
    LOG_ERROR(kTag, "unsupported working mode %d%s\n", st->enRectifyWorkingModeInst, gap);
  }
}

// A failure is reported at the caller's line, so that the report tells which image is missing.
bool CreateModuleImg(ZolvicImg*& img, ZolvicSize size, CallSite site = {}) {
  img = CreateGrayImg(size);
  if (img) return true;
  LOG_ERROR(kTag, "[%s %d] ZolvicCreateImg fail in line%d  of %s.\n", site.func, site.line,
            site.line, site.file);
  return false;
}

bool NeedsFactoryData(const stRectify& st) {
  const int variant = st.rectParams.algType;
  return variant == 3 || (variant == 2 && (st.calibInfo.undisMode & RECTIFY_UNDIS_MAP));
}

void ResetFittingState(RectifyParams& params) {
  params.shearReuseState = params.shearStateB = params.shearStateC = params.shearReuseMode = 0;
  params.storedShear[0] = params.storedShear[1] = 0;
  params.affineFirstStage = 1;
}

void InitFactoryData(stRectify& st) {
  if (!NeedsFactoryData(st)) return;
  if (PreviewRectifyInitWhenLaunchFactoryForVEZedav(&st.calibInfo) != ZOLVIC_OK) {
    LOG_ERROR(kTag, st.rectParams.algType == 3 ? "FactoryRectify Init Err\n"
                                               : "FactoryAndOnline Rectify Init Err\n");
  }
}

bool CopyIn(const ZolvicImg* from, ZolvicImg* to) {
  if (!HasData(from) || !to || from->width < to->width || from->height < to->height) return false;
  CopyPlane(PlaneOf(*from), PlaneOf(*to));
  return true;
}

void CopyOut(const ZolvicImg& from, ZolvicImg& to) {
  CopyPlane(PlaneOf(from), PlaneOf(to).window(0, 0, from.width, from.height));
}

// A failure that returns has logged its cause; only one that throws (memory that cannot be had)
// is logged here. After a failure the previous homography stays in force.
int Calibrate(stRectify& st, const ZolvicImg* matched_aux, bool trigger, bool& recalcHomography,
              CallSite site) {
  bool returned = false;
  const int status = Guarded(
      [&] {
        const int outcome = UpdateAlignment(st, matched_aux, trigger, recalcHomography);
        returned = true;
        return outcome;
      },
      site);
  if (status == ZOLVIC_OK) return status;
  StoreShared(g_onlineHomography, st.rectParams.H);
  if (returned) return status;
  LOG_ERROR(kTag, "[%s %d] Err: calibration err with (%d)!\n", site.func, site.line, status);
  return status;
}

void RectifyImages(stRectify& st, bool warp) {
  if (QxUndisImageProc(&st.calibInfo, st.mainD1, st.auxD1) != ZOLVIC_OK || !warp) return;
  ZolvicImg& aux = *st.auxD1;
  float in_force[9];
  LoadShared(g_onlineHomography, in_force);
  const Block<uint8_t[]> warped =
      rectifyWarp(aux.data[0], aux.pitch[0], aux.height, in_force, &st.rectParams);
  if (!warped) {
    LOG_ERROR(kTag, "Allocate memory fail in line%d of %s.\n", __LINE__, __FILE__);
    return;
  }
  std::memcpy(aux.data[0], warped.get(), static_cast<size_t>(aux.pitch[0]) * aux.height);
}

int DumpImages(const stRectify& st, const std::string& prefix) {
  const auto save = [&](const ZolvicImg& img, const char* suffix) {
    const std::string path = prefix + "_rectifyLib_" + rectifyLibVersion() + suffix;
    SaveBmp8BitDefPal(path.c_str(), img.data[0], img.pitch[0], img.height);
  };
  save(*st.mainD1, "_L.bmp");
  save(*st.auxD1, "_R.bmp");
  return ZOLVIC_OK;
}

}  // namespace
}  // namespace zolvic::rectify

using namespace zolvic;
using namespace zolvic::rectify;

void PreviewVersion_CalibAndRectify() {
  LOG_INFO(kTag, "qxRectify version = %s \n", rectifyLibVersion());
}

void PreviewInitWhenLaunch_CalibAndRectify(stRectify* st) {
  if (!st) {
    FailNull();
    return;
  }
  ZolvicSetLogLevel(ZOLVIC_LOG_INFO);
  const int ratio = ScaleRatio(st->calibInfo);
  if (ratio == 0) {
    LOG_ERROR_HERE(kTag, "divisor %d is below %d, images pass unrectified\n", st->calibInfo.d2Div,
                   st->calibInfo.d1Div);
    return;
  }
  const ZolvicSize d1 = st->calibInfo.d1Size;
  const ZolvicSize d2 = {d1.w / ratio, d1.h / ratio};
  // One statement a line: each image's report carries a line of its own.
  if (!CreateModuleImg(st->mainD1, d1)) return;
  if (!CreateModuleImg(st->auxD1, d1)) return;
  if (!CreateModuleImg(st->mainD2, d2)) return;
  if (!CreateModuleImg(st->auxD2, d2)) return;
  LogUnsupportedMode(st);
  if (st->enRectifyWorkingModeInst != kModeRectify) return;
  ResetFittingState(st->rectParams);
  InitFactoryData(*st);
}

void PreviewInitEachPic_CalibAndRectify(stRectify* st) { LogUnsupportedMode(st); }

int PreviewCalibAndRectify(stRectify* st, ZolvicImg* mainD1, ZolvicImg* auxD1, ZolvicImg* mainD2,
                           ZolvicImg* auxD2, bool& recalcHomography, bool calib, bool stereo,
                           bool trigger, std::string dumpPrefix) {
  if (!st || !CopyIn(mainD1, st->mainD1) || !CopyIn(auxD1, st->auxD1) ||
      !CopyIn(mainD2, st->mainD2) || !CopyIn(auxD2, st->auxD2)) {
    return LOG_FAIL(ZOLVIC_OK, kTag, "an image is missing or too small, images pass unrectified\n");
  }
  LOG_DEBUG(kTag, "enRectifyWorkingModeInst = %d \n", st->enRectifyWorkingModeInst);
  LogUnsupportedMode(st, " ");
  if (st->enRectifyWorkingModeInst != kModeRectify) return ZOLVIC_OK;

  // Matching reads a clone of the auxiliary image, which the enhancement may change.
  const ImgPtr matched_aux(ZolvicCloneImg(st->auxD2));
  if (!matched_aux) return STAGE_FAIL(ZOLVIC_OK, kTag, "ZolvicCreateImg fail in line%d of %s.\n");
  // A failure leaves the caller's images as they came.
  if (st->calibInfo.enhance &&
      QxImageEnhanceProc(st, st->mainD2, st->auxD2, matched_aux.get()) != ZOLVIC_OK) {
    return ZOLVIC_OK;
  }

  if (!calib ||
      Calibrate(*st, matched_aux.get(), trigger, recalcHomography, CallSite{}) == ZOLVIC_OK) {
    RectifyImages(*st, stereo);
    CopyOut(*st->mainD1, *mainD1);
    CopyOut(*st->auxD1, *auxD1);
  }
  if (stereo && !dumpPrefix.empty()) Guarded([&] { return DumpImages(*st, dumpPrefix); });
  return ZOLVIC_OK;
}

void PreviewDestoryEachPic_CalibAndRectify(stRectify* st) { LogUnsupportedMode(st); }

void PreviewDestoryWhenClose_CalibAndRectify(stRectify* st) {
  if (!st) return;
  for (auto* img : {&st->mainD1, &st->auxD1, &st->mainD2, &st->auxD2}) {
    ZolvicDeleteImg(img);
  }
  LogUnsupportedMode(st);
  if (st->enRectifyWorkingModeInst == kModeRectify && NeedsFactoryData(*st)) {
    releaseFactoryRectify(&st->calibInfo);
  }
}

int PreviewAddDistortionInvAfterGetDepth(ZolvicImg* disparity, const ZolvicImg* mapXY,
                                         const ZolvicImg* mapFrac, int32_t undisMode) {
  if (!disparity || !mapXY || !mapFrac) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kTag, "Input nullptr in line%d  of %s.\n");
  }
  if (!(undisMode & RECTIFY_UNDIS_MAP)) return ZOLVIC_OK;
  // A header without its pixels has nothing to remap, and the remap would write through null.
  if (!HasData(disparity)) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kTag, "Input nullptr in line%d  of %s.\n");
  }
  const ImgPtr remapped(CreateNumericImg({disparity->pitch[0], disparity->height}, ZOLVIC_MAT_U8));
  if (!remapped) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kTag, "ZolvicCreateImg fail in line%d  of %s.\n");
  }
  // The fractions are measured too: a smaller map would be read past its end.
  if (!MapPairFits(mapXY, mapFrac, SizeOf(*disparity))) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kTag, "Map0 err in line%d  of %s.\n");
  }
  const int width = disparity->width, height = disparity->height, pitch = disparity->pitch[0];
  // The remap takes pitch / width bytes for a pixel: a map of rows padded to twice its width or
  // more would have pairs of values moved as one. It is remapped one byte a pixel instead.
  if (pitch >= 2 * width) {
    return RemapInPlace(PlaneOf(*disparity), PlaneOf(*remapped).window(0, 0, width, height), mapXY,
                        mapFrac, kNearest);
  }
  ZolvicImg into = *remapped;  // The temporary's rows, as wide as the disparity.
  into.width = width;
  remapImage(disparity, &into, mapXY, mapFrac, kNearest, kConstant);
  // Row by row, the disparity's width: past it lie a caller's other pixels, or no memory at all
  // after the last row.
  CopyPlane(PlaneOf<const uint8_t>(into), PlaneOf(*disparity));
  return ZOLVIC_OK;
}
