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

// The table as straight segments between its entries.
struct TableSegments {
  // Distorted radius over undistorted radius.
  float Factor(int segment, float radius) const {
    return std::fma(std::fma(slope[segment], radius, intercept[segment]), 0.01F, 1.0F);
  }

  std::array<float, kTableSize - 1> slope;
  std::array<float, kTableSize - 1> intercept;
};

// The segments of each camera's table over the distorted radius, by Camera.
struct SegmentStore {
  TableSegments cameras[2];
};

// The map pair of a w x h image that undistorts it, and the one that distorts it again. `spare` is
// not read. A camera other than the main and the auxiliary one gives only the centre a source.
void qxDistorTableinitUndistortRectifyMapForVEZedav(const float* table, int w, int h, int spare,
                                                    int camera, ZolvicImg* mapXY,
                                                    ZolvicImg* mapFrac, float scaleMain,
                                                    float scaleAux, float mainOffX, float mainOffY,
                                                    float auxOffX, float auxOffY);
void qxDistorTableInitUndistortRectifyMap_invForVEZedav(const float* table, int w, int h, int spare,
                                                        int camera, ZolvicImg* mapXY,
                                                        ZolvicImg* mapFrac, float scale, float offX,
                                                        float offY, float auxOffX, float auxOffY);

// The `camera`'s segments (0 or 1) of its table of n entries (kTableSize); -4 without a table.
int QxSaveLineKandLineBOrgToBarWithdistortion(SegmentStore& store, const float* table, int n,
                                              int camera);

// A point beyond the table's reach becomes (-1, -1); camera is 0 or 1. The second empties `in`
// into `out` and always returns 0; each offset is divided by `divisor` first.
void undistortPointByTable(const SegmentStore& store, float* outX, float* outY, int camera,
                           float scaleMain, float scaleAux, float offX, float offY, float x,
                           float y, float cx, float cy);
int QxGetPointsWithDistrotionTableOrgToBar(int divisor, const SegmentStore& store, Points& in,
                                           Points& out, int camera, float scaleMain, float scaleAux,
                                           float mainOffX, float mainOffY, float auxOffX,
                                           float auxOffY, float cx, float cy);

// Undistorts the points of a w x h image from `in` into `out`; another camera than the main and
// the auxiliary one is left alone.
int addDistortionTablePoint(const stCalibRemapInfo* info, Points& in, Points& out, int camera,
                            int w, int h);

}  // namespace zolvic::rectify
