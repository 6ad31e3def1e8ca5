// The blur stage: a frame, a depth map, a focus point and an aperture level become a blurred frame.
//
// Depth values grow with distance. G, the guide resolution, is the full size over D1; the depth
// map's is the full size over D2.
#pragma once

#include <cstdint>

#include "zolvic/gather_blur.h"
#include "zolvic/types.h"

struct cJSON;
struct ZolvicBokehHandle;

// Mode 0: one Gaussian of the background. Its weights are 255 where the frame is in focus.
struct stBokehMode0 {
  int32_t nearMargin;
  int32_t farWidth;
  float farGain;
  float nearGain;
  int32_t ksize;  // Of the job's level.
  float sigma;
  ZolvicImg* weightG;  // At G.
  ZolvicImg* blurFull;
  ZolvicImg* depthRef;  // The job's depth map, when it has the depth size.
  ZolvicImg* focusLut;  // 256 weights, one for each depth value.
  // At G.
  ZolvicImg* invWeight;
  ZolvicImg* maskedY;
  ZolvicImg* invWeightBlur;
  ZolvicImg* maskedYBlur;
  ZolvicImg* blurG;
};

// Mode 1: a box of each pixel's own radius. Weights are 255 where it is blurred.
struct stBokehMode1 {
  int32_t padRadius;  // The largest half size of a box, plus one; of the current job.
  // At G.
  ZolvicImg* radiusG;
  ZolvicImg* boxG;
  ZolvicImg* weightFull;  // At the full size.
  ZolvicImg* weightG;
  ZolvicImg* ySmall;
  // At the chroma size over D1.
  ZolvicImg* uSmall;
  ZolvicImg* vSmall;
  ZolvicImg* uBlur;
  ZolvicImg* vBlur;
  ZolvicImg* radiusGc;
};

// Mode 2: a disc of each pixel's own radius, each source pixel counting with its weight.
struct stBokehMode2 {
  // At G.
  ZolvicImg* radiusG;
  ZolvicImg* gatherOut;
  ZolvicImg* weightG16;
  ZolvicImg* weightG;
  ZolvicImg* weightFull;  // At the full size.
  ZolvicImg* ySmall;
  // At the chroma size over D1.
  ZolvicImg* uSmall;
  ZolvicImg* vSmall;
  ZolvicImg* uBlur;
  ZolvicImg* vBlur;
  ZolvicImg* radiusGc;
};

// The discs of mode 2 without the accelerator: disc r has rows -r to r, the half-width of row i
// being hw[r][i], and count[r] pixels.
inline constexpr int kQxDiscSteps = 41;
struct QxDiscTable {
  uint32_t hw[kQxDiscSteps][kQxDiscSteps];
  uint32_t hwCopy[kQxDiscSteps][kQxDiscSteps];
  uint32_t count[kQxDiscSteps];
};

// A radius value r asks for ceil(r / radiusScale) discs; a fraction mixes in the next smaller disc
// by weightA * fraction against weightB * (radiusScale - fraction).
struct QxGatherParam {
  int32_t radius;  // The largest number of discs.
  int32_t reserved;
  int32_t radiusScale;
  int32_t weightA;
  int32_t weightB;
  int32_t minStep;      // Only larger discs are mixed,
  int32_t weightMax;    // and only those of at most this mean weight.
  int32_t stepBlendOn;  // Else the mix is with half the discs, by weightA and weightB alone.
};

// Mode 3: a light and a strong Gaussian, blended by the class in the radius map.
struct stBokehMode3 {
  int32_t radius;  // The strong Gaussian's size.
  float sigma;
  int32_t radiusMaxCopy;  // The context's radiusMax, taken before each blur.
  ZolvicImg* smallY;      // At G.
  ZolvicImg* classG;      // The chroma's weights, at its size.
  // At the full size.
  ZolvicImg* weightLight;
  ZolvicImg* weightStrong;
  ZolvicImg* blurG;       // At G.
  ZolvicImg* blendLight;  // Y with the light blur alone.
  ZolvicImg* lightFull;
  ZolvicImg* strongFull;
};

// Starts zeroed. The caller sets the members marked "in" before the reader, and those marked "job",
// or their pixels, before a job. The keys behind the parameters are in docs/parameters.md.
struct stBokehPreview {
  uint8_t accel;                       // In. Mode 2 blurs on the DSP.
  ZolvicBokehHandle** bokehHandleRef;  // In, with `accel`.

  // From the parameter file.
  float tailLowFraction;
  float tailHighFraction;
  float bandWidth;
  float nearFactor;
  float radiusGain;
  float farRadiusGain;
  float nearRadiusGain;
  float levelBoost;
  float farExponent;
  float nearExponent;

  // Of the last job with `depthChanged`.
  uint8_t farRadiusMax;
  uint8_t nearRadiusMax;
  uint8_t radiusMax;
  float radiusLut[256];
  float radiusLutScaled[256];  // For another blur size; the job does not use it.

  int32_t blurMode;  // From the parameter file.
  stBokehMode3 mode3;
  stBokehMode0 mode0;
  stBokehMode1 mode1;
  ZolvicGatherBlurTable gatherTable;  // Mode 2 with `accel`: the library's disc table.
  ZolvicGatherBlurParam gatherParam;  // The same, of the current job.
  QxDiscTable discTable;              // Mode 2 without `accel`.
  QxGatherParam gatherCpuParam;       // The same, of the current job.
  stBokehMode2 mode2;

  uint8_t depthChanged;  // Job. Without it modes 1 to 3 keep their radii, whatever focus and level.
  float dispStep;        // From the parameter file: depth values in one pixel of disparity.
  int32_t dispOffset;
  float focusDistance;
  int32_t stretchLimit;  // The job does not use it.

  // Of the current job.
  int32_t focusValue;  // The depth in focus.
  int32_t bandLow;     // The depths that stay sharp.
  int32_t bandHigh;
  int32_t tailLow;  // The depths of the scene, without its outliers.
  int32_t tailHigh;
  int32_t level;
  int32_t focusY;
  int32_t focusX;

  float lowFraction;  // From the parameter file.
  float highFraction;
  int32_t D1;  // In.
  int32_t height;
  int32_t width;
  int32_t D2;           // In.
  int32_t radiusScale;  // From the parameter file: radius values in one pixel at G.
  bool badParams;       // The reader has logged a key that it cannot use.

  ZolvicImg* mapD2;  // Each pixel's radius, or in mode 0 its weight.
  ZolvicImg* depth;  // Job. Modes 1 to 3 clip it in place.
  ZolvicImg* inY;    // Job.
  ZolvicImg* yWork;
  ZolvicImg* inU;      // Job.
  ZolvicImg* inV;      // Job.
  ZolvicImg* guideY;   // Job: Y at G.
  ZolvicImg* mapFull;  // Modes 0 and 3 alone.

  // The caller's, to keep its output planes in.
  ZolvicImg* resultY;
  ZolvicImg* resultU;
  ZolvicImg* resultV;
};

ZOLVIC_API void PreviewVersion_BokehEffect();

ZOLVIC_API void PreviewReadParamsFromJSON_BokehEffect(cJSON* root, stBokehPreview* ctx);

// -1 after a bad key or a divisor of 0, or when an image cannot be created. The release is due
// either way.
ZOLVIC_API int PreviewInitWhenLaunch_BokehEffect(stBokehPreview* ctx, int width, int height);

ZOLVIC_API void PreviewInitEachPic_BokehEffect(stBokehPreview* ctx);

// `focus` is in pixels of the full size, with (0, 0) for the centre. Level 0 blurs most; 24 copies
// the input, even without `run`, and anything else fails. The outputs have the inputs' sizes.
ZOLVIC_API int PreviewBokehEffect(stBokehPreview* ctx, ZolvicPoint focus, int level,
                                  ZolvicImg* outY, char* dumpPath, bool run, ZolvicImg* outU,
                                  ZolvicImg* outV);

ZOLVIC_API void PreviewDestoryEachPic_BokehEffect(stBokehPreview* ctx);

ZOLVIC_API int PreviewDestoryWhenClose_BokehEffect(stBokehPreview* ctx);
