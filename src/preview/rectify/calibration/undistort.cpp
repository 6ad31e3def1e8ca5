#include "preview/rectify/calibration/undistort.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "basic/utils/memory.h"
#include "preview/rectify/calibration/camera_matrix.h"
#include "preview/rectify/calibration/distortion_table.h"
#include "preview/rectify/sampling/remap.h"

namespace zolvic::rectify {
namespace {

// Calls visit(member, size) for each matrix of the context, in the order in which they are made.
template <typename Visit>
void ForEachMatrix(stCalibRemapInfo& c, Visit visit) {
  for (auto* matrix : {&c.kMain, &c.kAux, &c.kMain2, &c.kAux2}) visit(*matrix, ZolvicSize{3, 3});
  for (auto* matrix : {&c.dMain, &c.dAux, &c.dMain2, &c.dAux2}) visit(*matrix, ZolvicSize{14, 1});
  for (auto* matrix : {&c.rectMain, &c.rectMain2, &c.rectAux, &c.rectAux2, &c.rStereo, &c.rSpare}) {
    visit(*matrix, ZolvicSize{3, 3});
  }
  for (auto* matrix : {&c.pMain, &c.pMain2, &c.pAux, &c.pAux2}) visit(*matrix, ZolvicSize{4, 3});
}

// F64 matrices whose data starts at zero; the first that cannot be made ends the group.
bool CreateMatrices(std::initializer_list<ZolvicImg**> group, ZolvicSize size) {
  for (ZolvicImg** matrix : group) {
    if (!(*matrix = CreateNumericImg(size, ZOLVIC_MAT_F64))) return false;
  }
  return true;
}

bool CreateTables(stCalibRemapInfo& info) {
  info.mainDistTable = AllocateArray<float>(kTableSize).release();
  info.auxDistTable = AllocateArray<float>(kTableSize).release();
  return info.mainDistTable && info.auxDistTable;
}

bool CreateMaps(stCalibRemapInfo& info) {
  const ZolvicSize size = info.mainMapSize;
  return CreateMapPair(size, info.mainMapXY, info.mainMapFrac) &&
         CreateMapPair(size, info.auxMapXY, info.auxMapFrac) &&
         CreateMapPair(size, info.mainInvMapXY, info.mainInvMapFrac);
}

// Half of what the crop leaves out of the sensor, in map pixels: both components are divided by
// the same width-derived scale. The crop comes from the parameter file, so the sizes' differences
// are taken in 64 bits, where no pair of 32-bit sizes overflows.
RectifyOffset CentreOffset(ZolvicSize sensor, ZolvicSize crop, int camera_width, int map_div) {
  const float scale =
      static_cast<float>(crop.w) / static_cast<float>(camera_width) * static_cast<float>(map_div);
  const auto half_left_out = [scale](int64_t whole, int64_t part) {
    return static_cast<float>(whole - part) * 0.5F / scale;
  };
  return {half_left_out(sensor.w, crop.w), half_left_out(sensor.h, crop.h)};
}

void SetCentreOffsets(stCalibRemapInfo& info) {
  ZolvicSize main = info.mainSize;
  ZolvicSize aux = info.auxSize;
  if (IsBinned(info)) {
    main = {info.binRoiWidth, info.binRoiHeight};
    aux = Unbinned(info, aux);
  }
  info.mainCentreOffset =
      CentreOffset(main, {info.imgTypeA, info.imgTypeB}, info.mainCamSize.w, info.mapDiv);
  info.auxCentreOffset =
      CentreOffset(aux, {info.imgTypeC, info.imgTypeD}, info.auxCamSize.w, info.mapDiv);
}

}  // namespace

int PreviewRectifyInitWhenLaunchFactoryForVEZedav(stCalibRemapInfo* info) {
  if (info->d1Size.w == 0 || info->d1Size.h == 0) {
    return LOG_FAIL(ZOLVIC_ERR_BAD_ARG, kTag,
                    "tgt_img_size err in PreviewRectifyInitWhenLaunchFactoryForVEZedav!\n");
  }
  // Each group of matrices reports its own line.
  stCalibRemapInfo& c = *info;
  if (!CreateMatrices({&c.kMain, &c.kAux, &c.kMain2, &c.kAux2}, {3, 3})) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kTag, "ZolvicCreateImg fail in line%d of %s.\n");
  }
  if (!CreateMatrices({&c.dMain, &c.dAux, &c.dMain2, &c.dAux2}, {14, 1})) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kTag, "ZolvicCreateImg fail in line%d of %s.\n");
  }
  if (!CreateMatrices({&c.rectMain, &c.rectMain2, &c.rectAux, &c.rectAux2, &c.rStereo, &c.rSpare},
                      {3, 3})) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kTag, "ZolvicCreateImg fail in line%d of %s.\n");
  }
  if (!CreateMatrices({&c.pMain, &c.pMain2, &c.pAux, &c.pAux2}, {4, 3})) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kTag, "ZolvicCreateImg fail in line%d of %s.\n");
  }
  std::fill_n(c.setValue, 2, 0);
  std::fill_n(c.setSecond, 2, 0);
  // The parser writes into both tables, so a launch without them goes no further.
  if (!CreateTables(c)) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kTag, "ZolvicCreateImg fail in line%d of %s.\n");
  }
  if (!(info->undisMode & RECTIFY_UNDIS_MAP)) return ZOLVIC_OK;
  if (!CreateMaps(*info)) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kTag, "ZolvicCreateImg fail in line%d of %s.\n");
  }

  if (!PreviewDecrptyBin2CalRemapInfoForVEZedav(info->pCalibData, info)) {
    LOG_ERROR_HERE(kTag, "Get params from bin file err!\n");
  }
  if (std::all_of(info->mainDistTable, info->mainDistTable + 9,
                  [](float percent) { return std::abs(percent) < 1e-6; })) {
    LOG_ERROR_HERE(kTag, "Distortion table is not be used .\n");
  }
  initUndistortMaps(info, info->undisMode);
  return ZOLVIC_OK;
}

void initUndistortMaps(stCalibRemapInfo* info, uint32_t undisMode) {
  SetCentreOffsets(*info);
  if (!(undisMode & RECTIFY_UNDIS_MAP)) return;
  const ZolvicSize size = info->mainMapSize;
  const RectifyOffset main = info->mainCentreOffset, aux = info->auxCentreOffset;
  qxDistorTableinitUndistortRectifyMapForVEZedav(
      info->mainDistTable, size.w, size.h, info->unwritten, kMainCamera, info->mainMapXY,
      info->mainMapFrac, info->paramM, info->paramS, main.x, main.y, aux.x, aux.y);
  qxDistorTableinitUndistortRectifyMapForVEZedav(
      info->auxDistTable, size.w, size.h, info->unwritten, kAuxCamera, info->auxMapXY,
      info->auxMapFrac, info->paramM, info->paramS, main.x, main.y, aux.x, aux.y);
  qxDistorTableInitUndistortRectifyMap_invForVEZedav(
      info->mainDistTable, size.w, size.h, info->unwritten, kMainCamera, info->mainInvMapXY,
      info->mainInvMapFrac, info->paramM, main.x, main.y, aux.x, aux.y);
  info->mainMapStill = MapMovesNoPixel(info->mainMapXY, info->mainMapFrac);
  info->auxMapStill = MapMovesNoPixel(info->auxMapXY, info->auxMapFrac);
  info->mainInvMapStill = MapMovesNoPixel(info->mainInvMapXY, info->mainInvMapFrac);
}

void releaseFactoryRectify(stCalibRemapInfo* info) {
  ForEachMatrix(*info, [](ZolvicImg*& matrix, ZolvicSize) { ZolvicDeleteImg(&matrix); });
  std::fill_n(info->setValue, 2, 0);
  std::fill_n(info->setSecond, 2, 0);
  ZolvicFree(std::exchange(info->mainDistTable, nullptr));
  ZolvicFree(std::exchange(info->auxDistTable, nullptr));
  // Every map that exists goes, whatever the mode says by now: the older set is built by flags of
  // its own, and the mode is a member that its owner may rewrite after the launch.
  for (auto& set : info->polyMaps) {
    for (auto& pair : set) {
      for (ZolvicImg*& map : pair) ZolvicDeleteImg(&map);
    }
  }
  for (auto* img : {&info->mainMapXY, &info->mainMapFrac, &info->auxMapXY, &info->auxMapFrac,
                    &info->mainInvMapXY, &info->mainInvMapFrac}) {
    ZolvicDeleteImg(img);
  }
}

int QxUndisImageProc(stCalibRemapInfo* info, ZolvicImg* mainD1, ZolvicImg* auxD1) {
  if (!HasData(mainD1) || !HasData(auxD1)) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kTag, "Input null ptr in line%d of %s.\n");
  }
  if (!(info->undisMode & RECTIFY_UNDIS_MAP)) return ZOLVIC_OK;
  // Each image is undistorted through a temporary of its own.
  const ImgPtr main_out(CreateNumericImg(SizeOf(*mainD1), ZOLVIC_MAT_U8));
  if (!main_out)
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kTag, "ZolvicCreateImg fail in line%d of %s.\n");
  const ImgPtr aux_out(CreateNumericImg(SizeOf(*auxD1), ZOLVIC_MAT_U8));
  if (!aux_out)
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kTag, "ZolvicCreateImg fail in line%d of %s.\n");
  const ZolvicSize main = SizeOf(*mainD1), aux = SizeOf(*auxD1);
  if (!MapFits(info->mainMapXY, int64_t{2} * main.w, main.h) ||
      !MapFits(info->auxMapXY, info->mainMapXY->width, info->mainMapXY->height)) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kTag,
                      "Distortion_rectify_map0 size err in line%d if %s.\n");
  }
  if (!MapFits(info->mainMapFrac, main.w, main.h) || !MapFits(info->auxMapFrac, aux.w, main.h)) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kTag,
                      "Distortion_rectify_map0 size err in line%d if %s.\n");
  }
  // A map that takes every pixel from its own place gives a tight image back as it came: where the
  // remap would run and succeed, it and its copy are left out. Otherwise the remap measures its
  // maps against the image it makes, so a pair that fits the main image and not the auxiliary one
  // leaves both images as they were.
  const auto left_alone = [](const ZolvicImg& img, const ZolvicImg* xy, const ZolvicImg* fraction,
                             bool still) {
    return still && img.pitch[0] == img.width && MapPairFits(xy, fraction, SizeOf(img));
  };
  const bool main_moves =
      !left_alone(*mainD1, info->mainMapXY, info->mainMapFrac, info->mainMapStill);
  const bool aux_moves = !left_alone(*auxD1, info->auxMapXY, info->auxMapFrac, info->auxMapStill);
  if (main_moves && remapImage(mainD1, main_out.get(), info->mainMapXY, info->mainMapFrac,
                               kBilinear, kConstant) != ZOLVIC_OK) {
    return ZOLVIC_ERR_UNKNOWN;
  }
  if (aux_moves && remapImage(auxD1, aux_out.get(), info->auxMapXY, info->auxMapFrac, kBilinear,
                              kConstant) != ZOLVIC_OK) {
    return ZOLVIC_ERR_UNKNOWN;
  }
  // One block each: the module's images have their pitch equal to their width.
  if (main_moves) ZolvicRawCopy(mainD1->data[0], main_out->data[0], main.w * main.h);
  if (aux_moves) ZolvicRawCopy(auxD1->data[0], aux_out->data[0], aux.w * aux.h);
  return ZOLVIC_OK;
}

int QxUndisPointProc(const stCalibRemapInfo* info, Points& mainPts, Points& auxPts, int w, int h) {
  if (!(info->undisMode & RECTIFY_UNDIS_MAP)) return ZOLVIC_OK;
  // The lists change only when both cameras have been undistorted. The copies and the results
  // keep their room from one calibration frame to the next, so that a frame makes none.
  thread_local Points main_copy, main_result;
  thread_local Points aux_copy, aux_result;
  main_copy.assign(mainPts.begin(), mainPts.end());
  aux_copy.assign(auxPts.begin(), auxPts.end());
  if (addDistortionTablePoint(info, main_copy, main_result, kMainCamera, w, h) != ZOLVIC_OK) {
    return LOG_FAIL(ZOLVIC_ERR_BAD_ARG, kTag, "addDistortionTablePoint err!\n");
  }
  if (addDistortionTablePoint(info, aux_copy, aux_result, kAuxCamera, w, h) != ZOLVIC_OK) {
    return LOG_FAIL(ZOLVIC_ERR_BAD_ARG, kTag, "addDistortionTablePoint err!\n");
  }
  // Pairs are written back by the main result's indices; an auxiliary list that is shorter is not
  // read past its end, and one that is longer keeps the rest as it came.
  std::copy_n(main_result.begin(), main_result.size(), mainPts.begin());
  std::copy_n(aux_result.begin(), std::min(main_result.size(), aux_result.size()), auxPts.begin());
  return ZOLVIC_OK;
}

}  // namespace zolvic::rectify
