// The two cameras expose differently; a tone curve pulls the auxiliary image to the main one.
#pragma once

#include "preview/depth/depth_common.h"

namespace zolvic {

// Remaps `aux` in place when the two means differ by a twentieth of the main mean or more.
int MatchAuxBrightness(ZolvicImg* main, ZolvicImg* aux);

// Searches for the curve that gives the auxiliary histogram the main one's mean, and smooths it.
int BuildGammaMatchLut(uint8_t lut[256], const uint32_t histMain[256], int meanMain,
                       const uint32_t histAux[256], int meanAux);

// Darkens for a gamma above 1.
void BuildPowerLut(uint8_t lut[256], float gamma);

// Brightens, reaching 255 at the input `top`. The identity for a gamma of 1 or less.
void BuildLogLut(uint8_t lut[256], double gamma, double top);

// Over a grid of about 640 samples a row. Returns sum / (samples + 1).
int SampleMeanHist(const uint8_t* data, int width, int height, int pitch, uint32_t hist[256]);

// The auxiliary mean after `lut`, in percent of the main mean plus 1.
int LutMeanRatio(const uint8_t lut[256], const uint32_t histMain[256], const uint32_t histAux[256],
                 int firstBin);

}  // namespace zolvic
