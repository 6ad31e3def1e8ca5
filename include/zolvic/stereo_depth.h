// The depth stage: a rectified pair becomes a disparity map, which refine jobs make dense.
//
// A disparity is an 8-bit code: 0 is no match, 255 the farthest. D1 is the resolution of matching
// and D2 that of refining; each is the main size over its divisor.
#pragma once

#include <cstdint>

#include "zolvic/types.h"

struct cJSON;
struct ZolvicBokehHandle;

struct stMaskTagParams {
  uint8_t fillOn;
  uint8_t paramU;  // Unused, like paramR, paramBF, paramWR and paramAR.
  int32_t blurRepeats;
  int32_t blurKsize;
  int32_t blurSigma;
  float paramR;
  int32_t gradThresh;
  int32_t maskThresh;
  uint8_t paramBF;
  float paramWR;
  float paramAR;
  ZolvicImg* maskRef;  // Not owned.
  ZolvicImg* tag;
};

struct stDepthStereoBlock {
  ZolvicImg* bmWorkA;  // The prefiltered left and right images.
  ZolvicImg* bmWorkB;
  int32_t preFilterType;  // 0 normalised response, else x-Sobel.
  int32_t paramA;         // Prefilter window.
  int32_t paramB;         // Prefilter cap.
  int32_t paramE;         // Smallest disparity.
  int32_t paramF;         // Number of disparities.
  int32_t paramC;         // Matching window.
  int32_t textureThreshold;
  int32_t paramH;  // Uniqueness, in percent.
  ZolvicBokehHandle* handle;
  ZolvicImg* dispRot;
  uint32_t dispHist[256];
  stMaskTagParams tagParams;
  uint8_t sceneCheckOn;
  float sceneLapMain;
  float sceneLapDisp;
  float sceneValidShare;
};

struct stDepthSolveParams {
  int32_t paramT;  // Unused, like paramD and paramL1 to paramL4.
  int32_t paramD;
  ZolvicImg* guide;  // Not owned.
  int32_t shiftX;    // Log2 of a grid cell's width, height and span of grey levels.
  int32_t shiftY;
  int32_t paramL0;
  int32_t paramL1;
  int32_t paramL2;
  int32_t paramL3;
  int32_t paramL4;
  double lambda;
  uint8_t guideMedian;
};

// Starts zeroed. The caller sets the members marked "in" before the reader, and the pixels of the
// images marked "in" before a job. With equal divisors the D2 images are the D1 images.
struct stPreviewDepth {
  int32_t calibMode;    // In. 1 removes rare disparities.
  uint8_t accel;        // In. Match on the DSP.
  int32_t orientation;  // In. The clockwise turn that makes the baseline horizontal.
  ZolvicImg* mask;      // In, for refine jobs: 255 is a person.
  int32_t D1;           // In.
  int32_t D2;           // In.
  double focal;
  double baseline;  // In. Below 0 the main image is the left one.
  int32_t frameValue;
  ZolvicImg* invMapXY;  // In: the rectification's two inverse maps and its mode.
  ZolvicImg* invMapFrac;
  int32_t undisMode;
  uint64_t jobValue;  // In, for every job: the frame's value, zero-extended. Not read.
  ZolvicImg* mainD1;  // In, for stereo jobs.
  ZolvicImg* auxD1;   // In, for stereo jobs.
  ZolvicImg* mainD2;  // In, for refine jobs.
  ZolvicImg* mainRot;
  ZolvicImg* auxRot;
  int32_t d1Width;   // In.
  int32_t d1Height;  // In.
  stDepthStereoBlock stereo;
  ZolvicImg* dispD1;  // The result of a stereo job.
  ZolvicImg* confD1;
  ZolvicImg* mainD2Ref;  // mainD2 again; never released on its own.
  stDepthSolveParams solve;
  ZolvicImg* refined;  // The result of a refine job.
  ZolvicImg* conf;
  uint8_t blendOn;
  uint8_t ringFull;
  ZolvicImg* ring[3];  // The last results before blending, oldest first.
  int32_t ringCount;
  float paramSigma1;
  float paramSigma2;
  float paramSigma3;
  ZolvicBokehHandle* bokehHandle;  // In.
  bool invMapStill;                // In: the inverse pair takes every pixel from its own place.
  bool badParams;                  // The reader has logged a key that it cannot use.
};

ZOLVIC_API void PreviewVersion_StereoDepth();

ZOLVIC_API void PreviewReadParamsFromJSON_StereoDepth(cJSON* root, stPreviewDepth* ctx);

// -1 after a bad key, or when an image cannot be created. The release is due either way.
ZOLVIC_API int PreviewInitWhenLaunch_StereoDepth(stPreviewDepth* ctx, int mainWidth,
                                                 int mainHeight);

ZOLVIC_API void PreviewInitEachPic_StereoDepth(stPreviewDepth* ctx, ZolvicImg* main, ZolvicImg* aux,
                                               bool doStereo, bool doRefine);

// Runs the stereo job, the refine job or both, and returns the status of the scene check. When
// that check sets `recalcHomography`, the refine job of the same call is left out.
ZOLVIC_API int PreviewDepth(stPreviewDepth* ctx, char* dumpPath, bool doStereo, bool doRefine,
                            bool run, bool& recalcHomography);

ZOLVIC_API void PreviewDestoryEachPic_StereoDepth(stPreviewDepth* ctx, bool doStereo,
                                                  bool doRefine);

ZOLVIC_API void PreviewDestoryWhenClose_StereoDepth(stPreviewDepth* ctx);
