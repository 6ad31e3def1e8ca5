// The first stage of the stereo road: it removes lens distortion from both images and aligns the
// auxiliary image with the main one.
//
// D1 is the resolution of rectification and block matching, D2 the smaller one of feature matching.
// A context starts zeroed and belongs to one thread at a time. The homography in force, which the
// warp applies, is one for the process: every context's calibration frames write it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "zolvic/types.h"

struct cJSON;
struct ZolvicBokehHandle;

// The bits of `undisMode`. The preview uses only the last; the others steer the polynomial maps.
enum RectifyUndisBit : uint32_t {
  RECTIFY_POLY_BOTH = 0x1,      // Rectify both images, not just the auxiliary one.
  RECTIFY_POLY_MAPS = 0x2,      // The context holds polynomial maps.
  RECTIFY_POLY_ONE_STEP = 0x4,  // Bring the auxiliary image to the main one in a single remap.
  RECTIFY_UNDIS_MAP = 0x20,     // Undistort by the radial tables.
};

struct RectifyOffset {
  float x;
  float y;
};

// The factory calibration and the maps made from it. "In" marks what the caller sets before the
// when-launch initialisation, "file" what the parameter reader fills.
struct stCalibRemapInfo {
  uint32_t undisMode;  // File.
  // In. The block is unscrambled in place while it is read, and scrambled back.
  uint8_t* pCalibData;
  uint32_t calibDataLen;
  ZolvicImg* polyMaps[2][3]
                     [2];  // The polynomial maps: by calibration set, by map, XY and fraction.
  // Made at launch, and constant from then on. The inverse pair is for the depth stage.
  ZolvicImg *mainMapXY, *auxMapXY, *mainInvMapXY;
  ZolvicImg *mainMapFrac, *auxMapFrac, *mainInvMapFrac;
  float *mainDistTable, *auxDistTable;      // Percent at 0, 0.1, ... 1 of the corner radius.
  ZolvicSize d1Size;                        // In.
  int32_t polyWidth, polyHeight, polyMode;  // Of the polynomial path; the preview leaves them 0.

  // From the calibration block. Matrices are F64 images; a name with 2 is of the second set.
  ZolvicImg *kMain, *kAux, *kMain2, *kAux2;              // Camera matrices.
  ZolvicImg *dMain, *dAux, *dMain2, *dAux2;              // 14 distortion coefficients.
  ZolvicImg *rectMain, *rectMain2, *rectAux, *rectAux2;  // Rectifying rotations.
  ZolvicImg *rStereo, *rSpare;                           // Between the cameras.
  ZolvicImg *pMain, *pMain2, *pAux, *pAux2;              // Projections, 3 x 4.
  char projectNumber[17];                                // File.
  double calibExtra[3];
  double tStereo[3];
  uint32_t setValue[2];
  uint32_t setSecond[2];
  // In, for each frame: it picks the calibration set of the polynomial maps.
  int32_t frameValue;
  ZolvicSize mainSize;
  ZolvicSize mainCamSize;  // In.
  ZolvicSize auxSize;
  ZolvicSize auxCamSize;   // In.
  ZolvicSize calibSize;    // At which the matrices are defined.
  ZolvicSize mainMapSize;  // In: mainCamSize / mapDiv.
  int32_t unwritten;       // Nothing writes it; it stays 0.
  // File: the part of each sensor that the preview shows, main A x B, auxiliary C x D.
  int32_t imgTypeA, imgTypeB, imgTypeC, imgTypeD;
  int32_t binRoiWidth, binRoiHeight;
  RectifyOffset mainCentreOffset, auxCentreOffset;
  int32_t d1Div;             // In: from the camera's size to D1.
  int32_t d2Div;             // In: to D2; D2 is D1 over the integer quotient of the two.
  uint8_t enhance;           // File.
  int32_t calibModeNonZero;  // In.
  int32_t binShift;          // File.
  float paramM;              // File: scales the radius at which the main table is read.
  float paramS;              // File: the same for the auxiliary table.
  int32_t mapDiv;            // In: d1Div.
  int32_t paramF;            // File. Not 0: the tables are the block's, not the built-in ones.
  int32_t pointShift;        // Never written, so 0.

  // Set where a pair takes every pixel from its own place (as a zero distortion table makes it),
  // so that a frame need not pass through it.
  bool mainMapStill, auxMapStill, mainInvMapStill;
};

// Matching and fitting, and the homography in force. The keys are in docs/parameters.md.
struct RectifyParams {
  int32_t orientation = 0;

  // What variant 2 keeps between fits.
  int32_t shearReuseState = 0;
  int32_t shearStateB = 0;
  int32_t shearStateC = 0;
  int32_t shearReuseMode = 0;
  float storedShear[2] = {};
  uint8_t affineFirstStage = 1;

  // Takes auxiliary D1 positions to main ones.
  float H[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float paramP0 = 0.1F;  // H is kept with at least this share of pairs within one D1 pixel
  float paramP2 = 6;     // and at most this share beyond three.

  uint8_t paramDS = 0;  // Matching runs on images reduced by 2^paramDS.
  int32_t featureNum = 800;
  float f_proc = 1.06F;  // Zoom of the auxiliary image before tracking.
  float ransacThd = 4;
  float paramX = 1;  // RANSAC's weights of the x and y residuals.
  float paramY = 1;
  float dispRankRatio = 0.1F;  // The share of disparities left on the other side of zero.
  int32_t paramH = 3;          // Highest pyramid level.
  float paramI = 0.01F;        // Corner quality.
  uint8_t bSwap = 1;           // The largest disparities go to zero, not the smallest.
  uint8_t bVerbose = 1;
  int32_t algType = 1;                // The fitting variant.
  int32_t paramG = 21;                // Side of the tracking window.
  std::ostream* logStream = nullptr;  // Takes the diagnostics in place of standard output.

  // Variant 3's starting model, at D2.
  double KMain[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double KAux[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double RAux[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

  // The auxiliary image is enhanced when its brightness is off by more than 1 / paramBD, and its
  // spread is paramSD times less than the main image's and below paramSJ.
  int32_t paramBD = 10;
  float paramSD = 3;
  float paramSJ = 6;

  // Variant 3's iteration limit, damping scale, and tolerances of gradient, step and cost.
  int32_t paramMI = 50;
  double paramDT = 1e-8;
  double paramDE = 1e-10;
  double paramBE = 1e-8;
  double paramCE = 1e-5;
};

struct stRectify {
  // From the caller: `aspectClass` before the parameter reader, the rest before the initialisation.
  uint8_t accel;
  uint32_t
      enRectifyWorkingModeInst;  // From the file: 1 rectifies; 0 and 2 pass the images through.
  ZolvicImg *mainD1, *auxD1, *mainD2, *auxD2;
  int32_t d1Width, d1Height;
  int32_t aspectClass;  // 0 for 4:3, 1 for 16:9, else the full frame.
  int32_t orientation;  // In degrees; 0 and 180 put the baseline along x.
  stCalibRemapInfo calibInfo;
  RectifyParams rectParams;
  ZolvicBokehHandle* bokehHandle;  // Handed to matching, which does not use it.
};

ZOLVIC_API void PreviewVersion_CalibAndRectify();

// Every key is optional. `calibMode` picks among the file's sets of keys and is not changed.
ZOLVIC_API void PreviewReadParamsFromJSON_CalibAndRectify(const cJSON* root, stRectify* st,
                                                          int32_t& calibMode);

// Reports no failure: an image that cannot be made, or factory data that cannot be read, is only
// logged, and later steps work with what was made. The when-close release is due in any case.
ZOLVIC_API void PreviewInitWhenLaunch_CalibAndRectify(stRectify* st);

ZOLVIC_API void PreviewInitEachPic_CalibAndRectify(stRectify* st);

// Undistorts both D1 images in place. With `calib` it first checks the alignment on the D2 images
// and fits it anew when it is poor or on `trigger`; with `stereo` it also aligns `auxD1` by the
// homography in force. A fit that is refused sets `recalcHomography`. Always 0: after a failure
// the context's previous alignment stays in force.
ZOLVIC_API int PreviewCalibAndRectify(stRectify* st, ZolvicImg* mainD1, ZolvicImg* auxD1,
                                      ZolvicImg* mainD2, ZolvicImg* auxD2, bool& recalcHomography,
                                      bool calib, bool stereo, bool trigger,
                                      std::string dumpPrefix);

ZOLVIC_API void PreviewDestoryEachPic_CalibAndRectify(stRectify* st);
ZOLVIC_API void PreviewDestoryWhenClose_CalibAndRectify(stRectify* st);

// Puts the main lens's distortion back into an 8-bit disparity map, through the inverse pair.
// Without RECTIFY_UNDIS_MAP it does nothing and needs no maps. Any thread may call it.
ZOLVIC_API int PreviewAddDistortionInvAfterGetDepth(ZolvicImg* disparity, const ZolvicImg* mapXY,
                                                    const ZolvicImg* mapFrac, int32_t undisMode);

// Fields of a scrambled block, unscrambled in place and scrambled back; the checksum is not
// verified. 1, or 0 without a block or one too short for the field.
// Five values, of which the first four are the main camera's fx, cx, fy and cy.
ZOLVIC_API int qxGetIntrinsic_main(uint8_t* block, double* out, int32_t len);
// The three of the translation between the cameras.
ZOLVIC_API int qxGetT(uint8_t* block, double* out, int32_t len);
