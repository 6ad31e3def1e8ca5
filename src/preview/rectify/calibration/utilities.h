// Operations on a calibration that the preview itself has no use for.
#pragma once

#include <array>

#include "preview/rectify/common.h"

namespace zolvic::rectify {

// For images turned a quarter counter-clockwise. The turned `rStereo` goes into `rectAux`.
void rotateCalibration90(stCalibRemapInfo* info);

// R = Rz(az) Ry(ay) Rx(ax), in radians and to single precision.
void rotationToEuler(const double* R, double* ax, double* ay, double* az);
// 0, or 4 with R untouched when an angle exceeds 1 in magnitude.
int eulerToRotation(double* R, float ax, float ay, float az);

// Of kMain, kAux, kMain2 and kAux2; null for one that cannot be made.
void copyCameraMatrices(const stCalibRemapInfo* info, std::array<ZolvicImg*, 4>& copies);
void deleteMapImages(std::array<ZolvicImg*, 4>& images);

void* memAllocate(uint32_t size);
void memDeleteAllocate(void** block);

// Eight characters without a terminator.
void calibFormatVersion(char* dst);
// "YYYYMMDD" and "HH:MM:SS", each terminated. The date is UTC's; the hour is UTC's plus 8, up
// to 31.
void calibDateTimeText(char* date, char* time);

// Logs the time between two readings of the clock.
void time_usecase();
inline void calibEmptyStub() {}

// `pitch` is that of `source`.
inline int copyPlaneIntoImg(ZolvicImg* img, const uint8_t* source, int pitch) {
  CopyPlane(GrayView{source, img->width, img->height, 1, pitch}, PlaneOf(*img));
  return ZOLVIC_OK;
}

}  // namespace zolvic::rectify
