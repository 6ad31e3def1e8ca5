// Whole frames at 30 a second with the shipped parameters. The CPU column is that of all threads,
// and `proc_ms` the median time for which Proc holds up its caller.
#include <benchmark/benchmark.h>
#include <fastrpc/fastrpc_stand_in.h>

#include <chrono>
#include <thread>

#include "frames/frame_feed.h"
#include "sample_calibration.h"
#include "support/engine.h"
#include "support/preview_scene.h"
#include "zolvic/preview_bokeh.h"

namespace zolvic {
namespace {

// In frames. A run times two periods, 58 frames, so it spans whole periods wherever in one it
// starts.
constexpr int kCalibrationPeriod = 29;

// Returns the engine's handle, which the caller must destroy; a null handle is how it learns that
// the launch failed.
void* Launch(cv::Size size, bool accelerated) {
  const TempDir dir;
  std::string path = dir.Write("params.json", ShippedParams());
  std::vector<uint8_t> block = MakeCalibrationBlock();
  const uint32_t width = size.width, height = size.height;
  // Filled by position: width, height and stride of the main camera, then of the auxiliary one.
  // Stride equals width, as the rows carry no padding.
  const tag_LaunchParam param = {block.data(),
                                 static_cast<uint32_t>(block.size()),
                                 path.data(),
                                 width,
                                 height,
                                 width,
                                 width,
                                 height,
                                 width,
                                 0,
                                 0,
                                 0,
                                 0};
  void* engine = nullptr;
  // The refusal is a process-wide switch, so it is lifted straight after the launch and does not
  // reach the next run.
  stand_in::RefuseDsp(!accelerated);
  ZOLVIC_PreviewBokeh_Launch(&engine, param);
  stand_in::RefuseDsp(false);
  return engine;
}

void PreviewFrame(benchmark::State& state) {
  const stand_in::LogCapture quiet;
  const int width = static_cast<int>(state.range(0));
  const cv::Size size(width, width * 3 / 4);
  void* engine = Launch(size, state.range(1) != 0);
  if (!engine) return state.SkipWithError("Launch failed");

  const CardScene scene(size, 4, 40);
  const cv::Mat chroma = Texture({size.width, size.height / 2});
  const cv::Mat out_y = scene.main.clone(), out_uv = chroma.clone();
  // The order is the one FrameOf expects. The frame keeps pointers into this array, so the array
  // must outlive every send.
  tag_PlaneDesc planes[] = {Describe(scene.main), Describe(chroma), Describe(scene.aux),
                            Describe(out_y), Describe(out_uv)};
  tag_ProcParam frame = FrameOf(planes);

  std::vector<double> waits;
  const auto send = [&] {
    const auto start = std::chrono::steady_clock::now();
    if (ZOLVIC_PreviewBokeh_Proc(&engine, frame) != 0) state.SkipWithError("Proc failed");
    waits.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    // Paced from the start of the call, not its end: a Proc of 5 ms leaves about 28 ms of sleep,
    // and one longer than 33.3 ms leaves none. The sleep falls within the row's wall time but uses
    // no CPU time.
    std::this_thread::sleep_until(start + std::chrono::microseconds(33333));
  };
  for (int i = 0; i < 8; ++i) send();  // Until the blur has begun.
  while (state.KeepRunning()) send();

  std::sort(waits.begin(), waits.end());
  // With the 8 warm-up frames waits holds 66 values, so this takes the 34th smallest.
  state.counters["proc_ms"] = waits[waits.size() / 2];
  ZOLVIC_PreviewBokeh_Destroy(&engine);
}

// Three widths, each without and with acceleration, give six runs.
BENCHMARK(PreviewFrame)
    ->ArgNames({"width", "accelerated"})
    ->ArgsProduct({{960, 1440, 1920}, {0, 1}})
    ->Iterations(2 * kCalibrationPeriod)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zolvic
