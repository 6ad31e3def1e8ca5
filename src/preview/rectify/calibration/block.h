// The factory's calibration block: fields at fixed offsets, little-endian, with a checksum as its
// last byte, and all of it scrambled under the build's key. The host's block is unscrambled in
// place while it is read, and leaves each call scrambled as it came.
#pragma once

#include "preview/rectify/common.h"

namespace zolvic::rectify {

inline constexpr int kTableSize = 11;

// Unscrambles the `calibDataLen` bytes in place, verifies and parses them, and scrambles them back.
// 1, or 0 with both tables zeroed. The matrices and the tables of `info` must exist.
int PreviewDecrptyBin2CalRemapInfoForVEZedav(uint8_t* block, stCalibRemapInfo* info);
void PreviewBin2calOutputInfoForVEZedav(const uint8_t* plainBlock, stCalibRemapInfo* info);

bool checksumCheck(const uint8_t* block, int len);
void calibKeyCopy(char* dst);

inline void calibFieldCopy(uint8_t* blockField, void* value, int n, bool read) {
  std::memcpy(read ? value : blockField, read ? blockField : value, n);
}

// Like the two exported getters. Of the first set: 5, 8, 9, 9 and 6 values.
int qxGetIntrinsic_aux(uint8_t* block, double* out, int len);
int qxGetDistortion_main(uint8_t* block, double* out, int len);
int qxGetDistortion_aux(uint8_t* block, double* out, int len);
int qxGetR(uint8_t* block, double* out, int len);
int qxGetRect_main(uint8_t* block, double* out, int len);
int qxGetRect_aux(uint8_t* block, double* out, int len);
int qxGetProjection_main(uint8_t* block, double* out, int len);
int qxGetProjection_aux(uint8_t* block, double* out, int len);

}  // namespace zolvic::rectify
