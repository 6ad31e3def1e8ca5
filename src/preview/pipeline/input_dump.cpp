#include "preview/pipeline/input_dump.h"

#include <climits>
#include <ctime>

#include "preview/pipeline/person_mask.h"

namespace zolvic {
namespace {

constexpr int kRecordValues = 13;

File OpenDumpFile(int stamp, const char* kind, int width, int height, const char* extension) {
  char path[PATH_MAX];
  std::snprintf(path, sizeof path, "%s/data/vendor/camera/%d_%s_input_%s_%dx%d.%s", DeviceRoot(),
                stamp, PreviewBokehVersionString(), kind, width, height, extension);
  return OpenFile(path, "wb+");
}

// Whole strides. The last row's padding need not exist, so zeros stand for it.
void WritePlane(const tag_PlaneDesc* plane, const File& file) {
  if (!IsPlane(plane) || plane->height == 0) return;
  const size_t bytes = static_cast<size_t>(plane->height - 1) * plane->stride + plane->width;
  std::fwrite(plane->data, 1, bytes, file.get());
  for (int x = plane->width; x < plane->stride; ++x) std::fputc(0, file.get());
}

void WriteImg(const ZolvicImg& img, const File& file) {
  std::fwrite(img.data[0], 1, img.plane[0], file.get());
}

// Counts a call, and tells whether it ends a period.
bool StepPeriod(stInputDump& dump) {
  const bool due = (++dump.sinceDump + 1) % dump.paramDR == 0 && dump.paramD == 0;
  if (due) dump.sinceDump = 0;
  return due;
}

void CountEvent(stInputDump& dump) { dump.dumpCount = (dump.dumpCount + 1) % (1U << 30); }

void WriteRecord(stInputDump& dump, const tag_ProcParam& frame, int row) {
  const int32_t record[kRecordValues] = {frame.frameValue,
                                         frame.faceRect[0],
                                         frame.faceRect[1],
                                         frame.faceRect[2],
                                         frame.faceRect[3],
                                         frame.faceExtra,
                                         frame.touchX,
                                         frame.touchY,
                                         frame.ctrlValue,
                                         frame.apertureLevel,
                                         frame.trigger,
                                         frame.hostFlag,
                                         static_cast<int32_t>(dump.dumpCount)};
  std::memcpy(PlaneOf<uint32_t>(*dump.paramImg).row(row), record, sizeof record);
  WriteImg(*dump.paramImg, dump.paramFile);
}

}  // namespace

void PreviewDumpOpen(stInputDump& dump, const tag_LaunchParam& launch) {
  if (!dump.enabled) return;
  const auto stamp = static_cast<int>(std::time(nullptr));
  const auto stride = static_cast<int>(launch.mainStride);
  dump.mainFile = OpenDumpFile(stamp, "Main", stride, static_cast<int>(launch.mainHeight), "NV12");
  dump.auxFile = OpenDumpFile(stamp, "Aux", static_cast<int>(launch.auxStride),
                              static_cast<int>(launch.auxHeight), "NV12");
  dump.paramFile = OpenDumpFile(stamp, "Param", stride, dump.paramDR, "NV12");
  dump.maskFile = OpenDumpFile(stamp, "Mask", kMaskSide, kMaskSide, "GRAY");

  const bool all_open = dump.mainFile && dump.auxFile && dump.paramFile && dump.maskFile;
  if (all_open && dump.paramDR > 0 && stride / 4 >= kRecordValues) {
    dump.paramImg.reset(CreateNumericImg({stride / 4, dump.paramDR}, ZOLVIC_MAT_U32));
  }
}

void PreviewDumpFrame(stInputDump& dump, const tag_ProcParam& frame, bool calibFrame) {
  if (!dump.paramImg) return;
  const auto row = static_cast<int>(dump.sinceDump % dump.paramDR);
  if (StepPeriod(dump) || (dump.paramD != 0 && calibFrame)) {
    WritePlane(frame.pMainY, dump.mainFile);
    WritePlane(frame.pMainUV, dump.mainFile);
    WritePlane(frame.pAuxY, dump.auxFile);
    WritePlane(frame.pAuxUV, dump.auxFile);
    CountEvent(dump);
  }
  if (dump.dumpCount != 0) WriteRecord(dump, frame, row);
}

void PreviewDumpMask(stInputDump& dump, const ZolvicImg* mask) {
  if (!dump.paramImg || !StepPeriod(dump)) return;
  if (mask) WriteImg(*mask, dump.maskFile);
  CountEvent(dump);
}

void PreviewDumpClose(stInputDump& dump) {
  if (!dump.enabled) return;
  for (File* file : {&dump.mainFile, &dump.auxFile, &dump.paramFile, &dump.maskFile}) file->reset();
  dump.paramImg.reset();
}

}  // namespace zolvic
