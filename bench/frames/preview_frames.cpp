// Whole frames through the pipeline, one after another, for two jobs that timings cannot do:
//
//   preview_frames count WIDTH FRAMES
//                                  a CPU-only launch, warm-up and FRAMES frames of a made scene at
//                                  WIDTH x WIDTH * 3 / 4; two runs under callgrind that differ in
//                                  FRAMES alone give the instructions of those frames, and under
//                                  qemu the FRAMES frames are marked as the window to count
//   preview_frames write DIR [SCENES]...
//                                  the output planes of every frame of made scenes, and of each
//                                  folder of SCENES that holds left.png and right.png (or of its
//                                  subfolders that do), one file a case, to compare with cmp
//
// Each frame waits until the pipeline's threads are idle, so that the same input gives the same
// jobs, whatever the machine's speed or load.
#include <android/log_stand_in.h>
#include <fastrpc/fastrpc_stand_in.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame_feed.h"
#include "pictures.h"
#include "preview/pipeline/engine.h"
#include "sample_calibration.h"
#include "support/engine.h"
#include "support/preview_scene.h"
#include "zolvic/preview_bokeh.h"

namespace zolvic {
namespace {

namespace fs = std::filesystem;

constexpr int kWarmUpFrames = 8;    // Until the blur has begun.
constexpr int kWrittenFrames = 66;  // Past the second calibration frame.
constexpr int kRefocusFrame = 40;   // From here on the touch point and the aperture change.
const cv::Size kRealSceneSize = {1440, 1080};

struct Scene {
  cv::Mat main_y;
  cv::Mat main_uv;
  cv::Mat aux_y;
  SampleRig rig;
};

// Made in the process that runs it.
struct Case {
  std::string name;
  std::function<Scene()> make;
};

class Engine {
 public:
  Engine(const Scene& scene, bool accelerated) {
    const TempDir dir;
    std::string params = dir.Write("params.json", ShippedParams());
    std::vector<uint8_t> block = MakeCalibrationBlock(scene.rig);
    tag_LaunchParam param{};
    param.pCalibData = block.data();
    param.calibDataLen = static_cast<uint32_t>(block.size());
    param.pParamPath = params.data();
    param.mainWidth = param.mainStride = param.auxWidth = param.auxStride = scene.main_y.cols;
    param.mainHeight = param.auxHeight = scene.main_y.rows;
    stand_in::RefuseDsp(!accelerated);
    const int status = ZOLVIC_PreviewBokeh_Launch(&handle_, param);
    stand_in::RefuseDsp(false);
    if (status != 0 || !handle_) throw std::runtime_error("Launch failed");
    if (static_cast<stPreviewEngine*>(handle_)->accel != accelerated) {
      ZOLVIC_PreviewBokeh_Destroy(&handle_);
      throw std::runtime_error(accelerated ? "no accelerated engine" : "no CPU-only engine");
    }
  }
  ~Engine() { ZOLVIC_PreviewBokeh_Destroy(&handle_); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Frame `index` of a run; the result lands in out_y and out_uv.
  void Frame(const Scene& scene, int index, const cv::Mat& out_y, const cv::Mat& out_uv) {
    tag_PlaneDesc planes[] = {Describe(scene.main_y), Describe(scene.main_uv),
                              Describe(scene.aux_y), Describe(out_y), Describe(out_uv)};
    tag_ProcParam frame = FrameOf(planes);
    const bool refocused = index >= kRefocusFrame;
    frame.touchX = refocused ? scene.main_y.cols / 2 : -1;
    frame.touchY = refocused ? scene.main_y.rows / 2 : -1;
    frame.apertureLevel = refocused ? 4 : 8;
    WaitUntilIdle();
    if (ZOLVIC_PreviewBokeh_Proc(&handle_, frame) != 0) throw std::runtime_error("Proc failed");
  }

  void WaitUntilIdle() const { WaitForThreads(*static_cast<stPreviewEngine*>(handle_)); }

 private:
  void* handle_ = nullptr;
};

Scene MadeScene(cv::Size size, const SampleRig& rig = {}) {
  const CardScene card(size, 4, 40);
  return {card.main, Texture({size.width, size.height / 2}), card.aux, rig};
}

Case MadeCase(cv::Size size, const SampleRig& rig = {}, const std::string& suffix = "") {
  return {"made_" + std::to_string(size.width) + "x" + std::to_string(size.height) + suffix,
          [=] { return MadeScene(size, rig); }};
}

Scene RealScene(const fs::path& folder) {
  const auto load = [&](const char* name) {
    cv::Mat picture;
    cv::resize(ReadPng((folder / name).string()), picture, kRealSceneSize, 0, 0, cv::INTER_AREA);
    return ToNv12(picture);
  };
  const cv::Mat main = load("left.png");
  const cv::Mat aux = load("right.png");
  const int height = kRealSceneSize.height;
  return {main.rowRange(0, height), main.rowRange(height, main.rows), aux.rowRange(0, height),
          SampleRig{}};
}

// Lenses that bend by up to 2 % at the corners, so that the undistortion maps move pixels.
SampleRig BentRig() {
  SampleRig rig;
  for (SampleCamera* camera : {&rig.main, &rig.aux}) {
    for (size_t i = 0; i < camera->table.size(); ++i) camera->table[i] = -0.02F * i * i;
  }
  return rig;
}

// Opens or closes the window that an instruction-counting emulator counts: a call that fails at
// once on any kernel. Where FRAME_MAPS names a file, the opening also copies the process's
// mappings there, so that a profile's addresses can be read as functions.
void MarkWindow(bool open) {
  if (open) {
    if (const char* maps = std::getenv("FRAME_MAPS")) {
      std::ifstream in("/proc/self/maps");
      std::ofstream(maps) << in.rdbuf();
    }
  }
  syscall(SYS_sched_getparam, open ? -424242 : -424243, nullptr);
}

void Count(int width, int frames) {
  const Scene scene = MadeScene({width, width * 3 / 4});
  const cv::Mat out_y = scene.main_y.clone(), out_uv = scene.main_uv.clone();
  Engine engine(scene, /*accelerated=*/false);
  for (int i = 0; i < kWarmUpFrames; ++i) engine.Frame(scene, i, out_y, out_uv);
  engine.WaitUntilIdle();
  MarkWindow(true);
  for (int i = 0; i < frames; ++i) engine.Frame(scene, kWarmUpFrames, out_y, out_uv);
  engine.WaitUntilIdle();
  MarkWindow(false);
}

void Write(const Scene& scene, bool accelerated, const fs::path& file) {
  const cv::Mat out_y(scene.main_y.size(), CV_8U), out_uv(scene.main_uv.size(), CV_8U);
  std::ofstream out(file, std::ios::binary);
  Engine engine(scene, accelerated);
  for (int i = 0; i < kWrittenFrames; ++i) {
    engine.Frame(scene, i, out_y, out_uv);
    for (const cv::Mat* plane : {&out_y, &out_uv}) {
      out.write(reinterpret_cast<const char*>(plane->data),
                static_cast<std::streamsize>(plane->total()));
    }
  }
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

// Each case in a process of its own: the frame index that chooses the jobs is the process's.
bool WriteApart(const Case& run, bool accelerated, const fs::path& file) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    try {
      Write(run.make(), accelerated, file);
      _exit(0);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s: %s\n", file.filename().c_str(), error.what());
      _exit(1);
    }
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

Case RealCase(const fs::path& folder) {
  return {folder.filename().string(), [=] { return RealScene(folder); }};
}

std::vector<Case> Cases(int argc, char** argv) {
  std::vector<Case> cases = {MadeCase({960, 720}), MadeCase({1440, 1080}),
                             MadeCase({1440, 1080}, BentRig(), "_bent"), MadeCase({2560, 1920})};
  for (int i = 0; i < argc; ++i) {
    const fs::path folder = argv[i];
    if (fs::exists(folder / "left.png")) {
      cases.push_back(RealCase(folder));
      continue;
    }
    std::vector<fs::path> inside;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (fs::exists(entry.path() / "left.png")) inside.push_back(entry.path());
    }
    if (inside.empty()) throw std::runtime_error("no scene in " + folder.string());
    std::sort(inside.begin(), inside.end());
    for (const fs::path& scene : inside) cases.push_back(RealCase(scene));
  }
  return cases;
}

int WriteAll(const fs::path& dir, int argc, char** argv) {
  fs::create_directories(dir);
  int failed = 0;
  for (const Case& run : Cases(argc, argv)) {
    for (const bool accelerated : {false, true}) {
      const fs::path file = dir / (run.name + (accelerated ? "_accelerated" : "_cpu") + ".yuv");
      const bool written = WriteApart(run, accelerated, file);
      std::printf("%s %s\n", written ? "wrote" : "FAILED", file.c_str());
      failed += written ? 0 : 1;
    }
  }
  return failed == 0 ? 0 : 1;
}

constexpr char kUsage[] =
    "usage: preview_frames count WIDTH FRAMES\n"
    "       preview_frames write DIR [SCENES]...\n";

}  // namespace
}  // namespace zolvic

int main(int argc, char** argv) try {
  const stand_in::LogCapture quiet;
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "count" && argc == 4) {
    zolvic::Count(std::stoi(argv[2]), std::stoi(argv[3]));
    return 0;
  }
  if (mode == "write" && argc >= 3) return zolvic::WriteAll(argv[2], argc - 3, argv + 3);
  std::fputs(zolvic::kUsage, stderr);
  return 2;
} catch (const std::exception& error) {
  std::fprintf(stderr, "preview_frames: %s\n", error.what());
  return 1;
}
