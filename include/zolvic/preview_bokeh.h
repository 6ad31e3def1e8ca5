// The live portrait preview of a dual-camera phone: all that a camera layer needs to include.
//
// Call Launch once, Proc once for each preview frame from one thread at a time, then Destroy.
#pragma once

#include <cstdint>

#ifndef ZOLVIC_API
#define ZOLVIC_API __attribute__((visibility("default")))
#endif

// One plane of an NV12 or NV21 frame. The last row may end at its last pixel.
struct tag_PlaneDesc {
  int32_t width;   // Bytes of a row.
  int32_t height;  // Rows.
  int32_t stride;  // Bytes from row to row.
  uint8_t* data;
  uint32_t format;  // The host's own code. The output's U and V are in the order of the input's.
};

// The library keeps nothing that this points to beyond Launch.
struct tag_LaunchParam {
  uint8_t* pCalibData;  // The camera pair's factory calibration; only read.
  uint32_t calibDataLen;
  char* pParamPath;    // The JSON parameter file; only read.
  uint32_t mainWidth;  // All four sizes are even.
  uint32_t mainHeight;
  uint32_t mainStride;
  uint32_t auxWidth;
  uint32_t auxHeight;
  uint32_t auxStride;
  int32_t calibMode;     // Chooses between the parameter file's two sets of alignment keys.
  uint32_t aspect;       // 0 4:3, 1 16:9, 2 full.
  uint32_t debugDump;    // Not 0: record the inputs in /data/vendor/camera.
  uint32_t orientation;  // The clockwise turn that makes the baseline horizontal: 0, 90, 180, 270.
};

struct tag_ProcParam {
  tag_PlaneDesc* pMainY;
  tag_PlaneDesc* pMainUV;
  tag_PlaneDesc* pAuxY;   // At least as large as the main plane.
  tag_PlaneDesc* pAuxUV;  // Only recorded; may be null.

  // The focus is the touch point when it lies in the frame, else the centre of the face when that
  // does, else the centre of the frame.
  int32_t faceRect[4];  // x, y, width, height.
  int32_t faceExtra;    // Only recorded.
  int32_t touchX;
  int32_t touchY;

  int32_t frameValue;     // Only recorded.
  int32_t apertureLevel;  // 0 blurs most, 24 not at all.
  int32_t ctrlValue;      // Only recorded.

  tag_PlaneDesc* pOutY;  // At most as large as the main planes, which they may be.
  tag_PlaneDesc* pOutUV;
  tag_PlaneDesc* pMask;  // Cleared when maskEnable is set; otherwise null or without data.
  uint8_t maskEnable;
  uint8_t trigger;   // A rising edge asks for a new alignment of the two cameras.
  uint8_t hostFlag;  // Only recorded.
};

extern "C" {

// Stores a running engine in `*handle`. Returns 0, -1 with the cause in the log, -3 when there is
// no memory for the engine, or -5 for a null `handle`.
ZOLVIC_API int ZOLVIC_PreviewBokeh_Launch(void** handle, const tag_LaunchParam& param);

// Takes a frame and writes the newest finished one: after the first few calls, the frame of three
// calls ago, blurred with its own focus and level. Returns 0, or the error number of an unlock that
// failed, which the log names; having changed nothing, -5 for a null handle or while another Proc
// call on the same engine runs, and -1 for an unusable plane.
ZOLVIC_API int ZOLVIC_PreviewBokeh_Proc(void** handle, const tag_ProcParam& param);

// Clears `*handle`, then stops and frees the engine. A Proc call that another thread is still
// making is waited for up to 50 ms; one that takes longer frees the engine as it returns. Returns
// 0, or -5 for a null handle.
ZOLVIC_API int ZOLVIC_PreviewBokeh_Destroy(void** handle);

// Logs the library's version.
ZOLVIC_API void PreviewVersion();

}  // extern "C"
