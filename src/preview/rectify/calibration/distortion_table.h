// The radial lens model. Entry k of a table says by how many percent the lens has pushed out the
// point that it shows at k / 10 of the radius to the sensor's corner.
#pragma once

#include <array>
#include <cmath>

#include "preview/rectify/calibration/block.h"

namespace zolvic::rectify {

// How a camera's table lies over an image.
struct RadialLens {
  const float* table;
  float scale;           // Of the radius at which the table is read.
  RectifyOffset offset;  // How far the sensor reaches beyond the image on each side.
};

RadialLens LensOf(const stCalibRemapInfo& info, Camera camera);

// The table as straight segments between its entries.
struct TableSegments {
  // Distorted radius over undistorted radius.
  float Factor(int segment, float radius) const {
    return std::fma(std::fma(slope[segment], radius, intercept[segment]), 0.01F, 1.0F);
  }

  std::array<float, kTableSize - 1> slope;
  std::array<float, kTableSize - 1> intercept;
};

// The map pair that undistorts an image, and the one that distorts it again.
void qxDistorTableinitUndistortRectifyMapForVEZedav(const RadialLens& lens, ZolvicImg* mapXY,
                                                    ZolvicImg* mapFrac);
void qxDistorTableInitUndistortRectifyMap_invForVEZedav(const RadialLens& lens, ZolvicImg* mapXY,
                                                        ZolvicImg* mapFrac);

// The segments over the distorted radius; -4 without a table.
int QxSaveLineKandLineBOrgToBarWithdistortion(TableSegments& segments, const float* table);

// A point beyond the table's reach becomes (-1, -1). The second always returns 0.
Point undistortPointByTable(const TableSegments& segments, const RadialLens& lens, Point point,
                            Point centre);
int QxGetPointsWithDistrotionTableOrgToBar(const TableSegments& segments, const RadialLens& lens,
                                           Points& points, Point centre);

// Undistorts the points of a w x h image in place.
int addDistortionTablePoint(const stCalibRemapInfo* info, Points& points, Camera camera, int w,
                            int h);

}  // namespace zolvic::rectify
