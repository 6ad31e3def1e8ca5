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
  ImgPtr paramImg;     // A ring of records, one in each row. Null unless all four files are open.
  int32_t paramDR;     // The period, in calls of either kind.
  uint32_t dumpCount;  // Dump events so far.
  uint32_t sinceDump;
  int32_t paramD;  // 0 dumps periodically, anything else the calibration frames.
  bool enabled;
};

// A failure is silent, and means no dumps. The files close with the record.
void PreviewDumpOpen(stInputDump& dump, const tag_LaunchParam& launch);

void PreviewDumpFrame(stInputDump& dump, const tag_ProcParam& frame, bool calibFrame);

// `mask` is null in the portable configuration.
void PreviewDumpMask(stInputDump& dump, const ZolvicImg* mask);

// Closes the files that are open and deletes the ring of records; nothing when not enabled.
void PreviewDumpClose(stInputDump& dump);

}  // namespace zolvic
