#include "preview_run.h"

#include <adreno/adreno_stand_in.h>

#include "fuzzer.h"
#include "preview/pipeline/engine.h"

namespace zolvic {
namespace {

// Calibration, stereo, refine, and the first blur that has a depth.
constexpr int kFrames = 4;

// `desc` points into `pixels`, so `pixels` must be declared, and thus built, first. A move keeps
// the buffer and the pointer valid; a copy would still point at the source's pixels.
struct Plane {
  Plane(int width, int height)
      : pixels(static_cast<size_t>(width) * height), desc{width, height, width, pixels.data(), 0} {}

  std::vector<uint8_t> pixels;
  tag_PlaneDesc desc;
};

// Random tiles, whose lower half is nearer than the upper. `baseline` is 0 for the main view.
Plane View(int width, int height, int baseline) {
  constexpr int kTile = 6;
  Plane view(width, height);
  for (int y = 0; y < height; ++y) {
    std::minstd_rand tiles(1 + y / kTile * 7919);
    uint8_t grey = 0;
    // Both views draw the same tiles for a row, since the seed depends on y alone. With baseline 1
    // a lower row starts at x = -12, so the main view's column 12 lands in column 0; an upper row
    // shifts by 2.
    for (int x = -baseline * (y < height / 2 ? 2 : 12), run = 0; x < width; ++x, ++run) {
      if (run % kTile == 0) grey = tiles() >> 8;
      if (x >= 0) view.pixels[y * width + x] = grey;
    }
  }
  return view;
}

// The job cycle belongs to the process. This leaves it one step before its calibration frame.
void RewindJobCycle(const TimingPeriods& periods) {
  uint8_t trigger = 0;
  ScheduleNextJob({1, 0, 0, 0}, trigger, 0);
  // The period comes from the fuzzed file, so the cap bounds the loop: 5 gives 4 steps, and
  // anything from 100 up gives 99.
  for (int i = 1; i < std::min(periods.calibPeriod, 100); ++i) {
    ScheduleNextJob(periods, trigger, 0);
  }
}

void SendFrames(void* handle, int width, int height) {
  Plane main = View(width, height, 0);
  Plane aux = View(width, height, 1);
  Plane chroma = View(width, height / 2, 0);
  Plane out_y(width, height);
  Plane out_uv(width, height / 2);
  tag_ProcParam frame{};
  frame.pMainY = &main.desc;
  frame.pMainUV = &chroma.desc;
  frame.pAuxY = &aux.desc;
  frame.pOutY = &out_y.desc;
  frame.pOutUV = &out_uv.desc;
  frame.touchX = width / 2;
  // In the nearer half of the scene that View draws: row 144 of 192.
  frame.touchY = height * 3 / 4;

  auto& engine = *static_cast<stPreviewEngine*>(handle);
  RewindJobCycle(engine.periods);
  for (int i = 0; i < kFrames; ++i) {
    Require(ZOLVIC_PreviewBokeh_Proc(&handle, frame) == 0, "Proc takes the frame");
    // Waiting for each thread makes the jobs that run depend on the input alone.
    for (stThreadCtrl* ctrl : {&engine.mainThread, &engine.depthJob.ctrl, &engine.bokehJob.ctrl}) {
      const HandOff idle(*ctrl);
    }
  }
}

}  // namespace

std::string ShippedParams(const std::string& key, const std::string& value) {
  std::string params = ReadBytes(ZOLVIC_PARAMS);
  if (key.empty()) return params;
  const size_t begin = params.find(key);
  Require(begin != std::string::npos, "the shipped file has the key");
  const size_t place = begin + key.size();
  // Without a later comma the count is clamped, and the rest of the file is replaced.
  return params.replace(place, params.find(',', place) - place, value);
}

void RunPreview(uint8_t choices, const std::string& params, std::vector<uint8_t> calibration) {
  stand_in::Gpu gpu;
  gpu.present = (choices & kAccelerated) == kAccelerated;
  stand_in::SetGpu(gpu);

  std::string params_path = CachePath("params.json");
  WriteBytes(params_path, params);
  const int width = choices & kTinyFrames ? 44 : 256;
  const int height = choices & kTinyFrames ? 34 : 192;
  tag_LaunchParam launch{};
  launch.pCalibData = calibration.data();
  launch.calibDataLen = calibration.size();
  launch.pParamPath = params_path.data();
  launch.mainWidth = launch.mainStride = launch.auxWidth = launch.auxStride = width;
  launch.mainHeight = launch.auxHeight = height;
  launch.calibMode = (choices & kCalibMode) != 0;
  launch.aspect = (choices & kWideAspect) != 0;
  // For example, choices 0x1A means tiny frames, the wide aspect and 2 * 90 = 180 degrees.
  launch.orientation = (choices & kQuarterTurns) * 90;

  void* handle = nullptr;
  // Refusing a bad file or block is a valid outcome; only an engine that launched has to keep the
  // promises below.
  if (ZOLVIC_PreviewBokeh_Launch(&handle, launch) != 0) return;
  SendFrames(handle, width, height);
  Require(ZOLVIC_PreviewBokeh_Destroy(&handle) == 0, "Destroy succeeds");
}

}  // namespace zolvic

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

extern "C" ZOLVIC_API size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                                     unsigned seed) {
  std::minstd_rand random(seed);
  // An empty input has no first byte to change and would make ChangeValue divide by zero. The
  // other one in eight gets libFuzzer's own byte changes, which can also break the format.
  if (size == 0 || random() % 8 == 0) return LLVMFuzzerMutate(data, size, max_size);
  std::string input(data, data + size);
  if (random() % 8 == 0) input[0] = static_cast<char>(random());
  for (int changes = 1 + random() % 4; changes > 0; --changes) zolvic::ChangeValue(input, random);
  // A longer value can push the input past `max_size`; copy cuts it there and returns the length
  // written.
  return input.copy(reinterpret_cast<char*>(data), max_size);
}
