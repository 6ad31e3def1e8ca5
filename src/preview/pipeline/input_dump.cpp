#include "preview/pipeline/input_dump.h"

#include <climits>
#include <ctime>
#include <string>

#include "preview/pipeline/person_mask.h"

namespace zolvic {
namespace {

constexpr int kRecordValues = 13;

// Each takes the folder, the launch time, the version and a width and height.
constexpr char kMainName[] = "%s%d_%s_input_Main_%dx%d.NV12";
constexpr char kAuxName[] = "%s%d_%s_input_Aux_%dx%d.NV12";
constexpr char kParamName[] = "%s%d_%s_input_Param_%dx%d.NV12";
constexpr char kMaskName[] = "%s%d_%s_input_Mask_%dx%d.GRAY";

File OpenDumpFile(const char* name, const char* folder, int stamp, int width, int height) {
  char path[PATH_MAX];
  std::snprintf(path, sizeof path, name, folder, stamp, PreviewBokehVersionString(), width, height);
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

void WriteRecord(stInputDump& dump, const int32_t (&record)[kRecordValues], int row) {
  std::memcpy(PlaneOf<uint32_t>(*dump.paramImg).row(row), record, sizeof record);
  WriteImg(*dump.paramImg, dump.paramFile);
}

}  // namespace

void PreviewDumpOpen(stInputDump* dump_in, int32_t mainHeight, int32_t mainStride,
                     int32_t auxHeight, int32_t auxStride) {
  stInputDump& dump = *dump_in;
  if (!dump.enabled) return;
  const auto stamp = static_cast<int>(std::time(nullptr));
  const std::string root = std::string(DeviceRoot()) + "/data/vendor/camera/";
  const char* const folder = root.c_str();
  dump.mainFile = OpenDumpFile(kMainName, folder, stamp, mainStride, mainHeight);
  dump.auxFile = OpenDumpFile(kAuxName, folder, stamp, auxStride, auxHeight);
  dump.paramFile = OpenDumpFile(kParamName, folder, stamp, mainStride, dump.paramDR);
  dump.maskFile = OpenDumpFile(kMaskName, folder, stamp, kMaskSide, kMaskSide);

  dump.allOpen = dump.mainFile && dump.auxFile && dump.paramFile && dump.maskFile;
  // A row too short for a record would be overrun, so it means no dumps too.
  if (dump.allOpen && dump.paramDR > 0 && (mainStride >> 2) >= kRecordValues) {
    dump.paramImg.reset(CreateNumericImg({mainStride >> 2, dump.paramDR}, ZOLVIC_MAT_U32));
  }
  dump.allOpen = dump.allOpen && dump.paramImg;
  dump.dumpCount = 0;
  dump.sinceDump = 0;
}

void PreviewDumpFrame(stInputDump* dump_in, int32_t frameValue, const int32_t face[5],
                      int32_t touchX, int32_t touchY, int32_t ctrlValue, int32_t apertureLevel,
                      uint8_t trigger, uint8_t hostFlag, tag_PlaneDesc* mainY,
                      tag_PlaneDesc* mainUV, tag_PlaneDesc* auxY, tag_PlaneDesc* auxUV,
                      bool calibFrame) {
  stInputDump& dump = *dump_in;
  if (!dump.enabled || !dump.allOpen) return;
  const auto row = static_cast<int>(dump.sinceDump % dump.paramDR);
  if (StepPeriod(dump) || (dump.paramD != 0 && calibFrame)) {
    WritePlane(mainY, dump.mainFile);
    WritePlane(mainUV, dump.mainFile);
    WritePlane(auxY, dump.auxFile);
    WritePlane(auxUV, dump.auxFile);
    CountEvent(dump);
  }
  if (dump.dumpCount == 0) return;
  const int32_t record[kRecordValues] = {frameValue,
                                         face[0],
                                         face[1],
                                         face[2],
                                         face[3],
                                         face[4],
                                         touchX,
                                         touchY,
                                         ctrlValue,
                                         apertureLevel,
                                         trigger,
                                         hostFlag,
                                         static_cast<int32_t>(dump.dumpCount)};
  WriteRecord(dump, record, row);
}

void PreviewDumpMask(stInputDump* dump_in, ZolvicImg* mask, bool accel) {
  stInputDump& dump = *dump_in;
  if (!dump.enabled || !dump.allOpen || !StepPeriod(dump)) return;
  if (accel) WriteImg(*mask, dump.maskFile);
  CountEvent(dump);
}

void PreviewDumpClose(stInputDump* dump_in) {
  stInputDump& dump = *dump_in;
  if (!dump.enabled) return;
  for (File* file : {&dump.mainFile, &dump.auxFile, &dump.paramFile, &dump.maskFile}) file->reset();
  dump.paramImg.reset();
}

}  // namespace zolvic
