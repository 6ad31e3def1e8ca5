// Records the host's frames and values and the person mask in raw files, for analysis off line.
// Both recording calls run under the main thread's mutex, a frame's before its mask's.
#pragma once

#include "basic/utils/file.h"
#include "preview/pipeline/pipeline_common.h"

namespace zolvic {

struct stInputDump {
  File mainFile;
  File auxFile;
  File paramFile;
  File maskFile;
  bool allOpen;        // The four files and paramImg: the dumps run.
  ImgPtr paramImg;     // A ring of records, one in each row. Null unless all four files are open.
  int32_t paramDR;     // The period, in calls of either kind.
  uint32_t dumpCount;  // Dump events so far.
  uint32_t sinceDump;
  int32_t paramD;  // 0 dumps periodically, anything else the calibration frames.
  bool enabled;
};

// A failure is silent, and means no dumps. The files close with the record.
void PreviewDumpOpen(stInputDump* dump, int32_t mainHeight, int32_t mainStride, int32_t auxHeight,
                     int32_t auxStride);

// `face` is the face rectangle and the fifth face value. The planes may be null.
void PreviewDumpFrame(stInputDump* dump, int32_t frameValue, const int32_t face[5], int32_t touchX,
                      int32_t touchY, int32_t ctrlValue, int32_t apertureLevel, uint8_t trigger,
                      uint8_t hostFlag, tag_PlaneDesc* mainY, tag_PlaneDesc* mainUV,
                      tag_PlaneDesc* auxY, tag_PlaneDesc* auxUV, bool calibFrame);

// The mask is written only in the accelerated configuration.
void PreviewDumpMask(stInputDump* dump, ZolvicImg* mask, bool accel);

// Closes the files that are open and deletes the ring of records; nothing when not enabled.
void PreviewDumpClose(stInputDump* dump);

}  // namespace zolvic
