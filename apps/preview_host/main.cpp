// Stands in for the camera layer: loads the library, previews a still pair and saves a frame.

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <thread>

#include "depth_reach.h"
#include "made_scene.h"
#include "pictures.h"
#include "sample_calibration.h"
#include "zolvic/preview_bokeh.h"

namespace zolvic {
namespace {

constexpr char kUsage[] = R"(Usage: preview_host [OPTION]...
Previews a stereo pair for a second at 30 frames a second, and saves the last frame.

  --left PNG --right PNG  a rectified pair of one size (without them a scene is drawn): the
                          left view is the main one, the background lies near disparity 0,
                          and no disparity exceeds the matcher's range at the depth resolution
                          (the shipped file's: -6 to 26 pixels at half size). Otherwise little
                          or nothing blurs; a frame that comes back unblurred is reported,
                          with the likely cause.
  --touch X,Y             the point to focus on (default: the centre)
  --level N               the aperture, from 0 (most blur) to 24 (none; default: 8)
  --out PNG               where the result goes (default: preview.png)
  --compare               save the input and the result side by side
  --params JSON           the parameter file (default: the shipped one)
  --library SO            the library (default: the one built with this program)
  --help                  show this text
)";

constexpr int kFramesPerSecond = 30;

struct Options {
  std::string left;
  std::string right;
  // Empty means the centre, which is known only once the pair is loaded.
  std::optional<cv::Point> touch;
  int level = 8;
  std::string out = "preview.png";
  bool compare = false;
  std::string params = ZOLVIC_DEFAULT_PARAMS;
  std::string library = ZOLVIC_DEFAULT_LIBRARY;
  bool help = false;
};

void Check(bool condition, const std::string& complaint) {
  if (!condition) throw std::runtime_error(complaint);
}

// Takes digits only, so a sign or a space is refused. At most nine digits keep the value below
// 1,000,000,000, so std::stoi cannot overflow an int.
int ParseNumber(const std::string& text, int most, const char* complaint) {
  Check(!text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == text.npos &&
            std::stoi(text) <= most,
        complaint);
  return std::stoi(text);
}

cv::Point ParsePoint(const std::string& text) {
  constexpr char kComplaint[] = "--touch takes two numbers, as X,Y";
  const size_t comma = text.find(',');
  Check(comma != text.npos, kComplaint);
  // A second comma is refused too: "1,2,3" leaves "2,3" for Y, which is not all digits.
  return {ParseNumber(text.substr(0, comma), INT_MAX, kComplaint),
          ParseNumber(text.substr(comma + 1), INT_MAX, kComplaint)};
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    // Moves the loop's own index on, so the value is not read as an option in the next round. Call
    // it once for each option that takes a value.
    const auto value = [&] {
      Check(++i < argc, name + " needs a value");
      return std::string(argv[i]);
    };
    // clang-format off
    if (name == "--left") options.left = value();
    else if (name == "--right") options.right = value();
    else if (name == "--touch") options.touch = ParsePoint(value());
    else if (name == "--level") options.level = ParseNumber(value(), 24, "--level takes 0 to 24");
    else if (name == "--out") options.out = value();
    else if (name == "--compare") options.compare = true;
    else if (name == "--params") options.params = value();
    else if (name == "--library") options.library = value();
    else if (name == "--help") options.help = true;
    else Check(false, "unknown option " + name + "; try --help");
    // clang-format on
  }
  Check(options.left.empty() == options.right.empty(), "--left and --right go together");
  // Help is exempt, so the text can be shown even where the parameter file cannot be read.
  Check(options.help || std::ifstream(options.params), "cannot read " + options.params);
  return options;
}

// Cut to an even size.
StereoPair LoadPair(const Options& options) {
  if (options.left.empty()) return DrawScene();
  const StereoPair pair = {ReadPng(options.left), ReadPng(options.right)};
  Check(pair.left.size() == pair.right.size(), "the two images differ in size");
  // NV12 keeps one chroma pair for each 2 x 2 block, so an odd last column or row is dropped: 641
  // x 481 becomes 640 x 480. The cut views share the pixels of the full images and keep their row
  // step.
  const cv::Rect even(0, 0, pair.left.cols & ~1, pair.left.rows & ~1);
  Check(even.width >= 64 && even.height >= 64, "the images are under 64 pixels wide or high");
  return {pair.left(even), pair.right(even)};
}

// An image as the library takes it: one buffer and two descriptors that point into it. The buffer
// must stay the first member, since members are initialised in the order of declaration and both
// descriptors take their addresses from it. At 1440 x 1080 the chroma starts at byte 1,555,200 and
// has 540 rows of 1440 bytes.
struct Frame {
  explicit Frame(const cv::Mat& bgr)
      : nv12(ToNv12(bgr)),
        y{bgr.cols, bgr.rows, bgr.cols, nv12.data, 0},
        uv{bgr.cols, bgr.rows / 2, bgr.cols, nv12.ptr(bgr.rows), 0} {}

  cv::Mat nv12;
  tag_PlaneDesc y;
  tag_PlaneDesc uv;
};

// The result points into `calibration` and `params`, so both must outlive its use, and neither may
// be resized meanwhile.
tag_LaunchParam LaunchParam(cv::Size size, std::vector<uint8_t>& calibration, std::string& params) {
  tag_LaunchParam launch{};
  launch.pCalibData = calibration.data();
  launch.calibDataLen = calibration.size();
  launch.pParamPath = params.data();
  launch.mainWidth = launch.mainStride = launch.auxWidth = launch.auxStride = size.width;
  launch.mainHeight = launch.auxHeight = size.height;
  // For example, 1440 x 1080 is 1.33 and gives 0, 1920 x 1080 is 1.78 and gives 1, and 2:1 or
  // wider gives 2.
  launch.aspect = size.aspectRatio() < 1.55 ? 0 : size.aspectRatio() < 2 ? 1 : 2;
  return launch;
}

// A macro, because the name serves both as the string to look up and as the source of the
// pointer's type. Inside decltype the function is not called or linked, so the program needs the
// library only at run time.
#define LOAD(library, function) reinterpret_cast<decltype(&(function))>(dlsym(library, #function))

struct Result {
  cv::Mat picture;
  bool unblurred;  // The saved frame is the input as it was sent.
};

// The options come by value because LaunchParam needs a parameter path it can point to as mutable
// characters.
Result Preview(const StereoPair& pair, Options options) {
  // RTLD_NOW resolves the library's functions here, so an unresolved one fails the load and not a
  // later frame.
  void* library = dlopen(options.library.c_str(), RTLD_NOW);
  if (!library) throw std::runtime_error(dlerror());
  const auto launch = LOAD(library, ZOLVIC_PreviewBokeh_Launch);
  const auto proc = LOAD(library, ZOLVIC_PreviewBokeh_Proc);
  const auto destroy = LOAD(library, ZOLVIC_PreviewBokeh_Destroy);
  Check(launch && proc && destroy, options.library + " is not the preview library");

  Frame main(pair.left);
  Frame aux(pair.right);
  // Starts as a copy of the input, so an output that is never written counts as unblurred below.
  Frame out(pair.left);
  const cv::Point touch = options.touch.value_or(cv::Point(pair.left.size() / 2));
  Check(touch.inside({{}, pair.left.size()}), "the touch point is outside the image");
  tag_ProcParam frame{};
  // The main view goes in with luma and chroma, the auxiliary one with luma alone.
  frame.pMainY = &main.y;
  frame.pMainUV = &main.uv;
  frame.pAuxY = &aux.y;
  frame.pOutY = &out.y;
  frame.pOutUV = &out.uv;
  frame.touchX = touch.x;
  frame.touchY = touch.y;
  frame.apertureLevel = options.level;

  std::vector<uint8_t> calibration = MakeCalibrationBlock();
  void* engine = nullptr;
  Check(launch(&engine, LaunchParam(pair.left.size(), calibration, options.params)) == 0,
        "the launch failed; the log above says why");
  int status = 0;
  auto due = std::chrono::steady_clock::now();
  for (int n = 0; n < kFramesPerSecond && status == 0; ++n) {
    status = proc(&engine, frame);
    // Each deadline is counted from the one before and not from the present, so a slow frame does
    // not push back the whole schedule. The step is 33,333 microseconds; once a deadline has
    // passed, the call returns at once.
    std::this_thread::sleep_until(due += std::chrono::microseconds(1'000'000 / kFramesPerSecond));
  }
  // Comes before the check, so that the engine is released when a frame was refused too.
  destroy(&engine);
  Check(status == 0, "a frame was refused");
  // Every frame sent is the same, so a blurred one differs from it.
  return {FromNv12(out.nv12), cv::norm(out.nv12, main.nv12, cv::NORM_INF) <= 1};
}

void Run(const Options& options) {
  const StereoPair pair = LoadPair(options);
  auto [result, unblurred] = Preview(pair, options);
  // At level 24 no blur was asked for, so an unchanged frame needs no explanation.
  if (unblurred && options.level < 24) {
    std::printf("%s came back unblurred: %s\n", options.out.c_str(),
                WhyUnblurred(pair, options.params).c_str());
  }
  // The result is both an input and the output here, and the output is allocated anew at twice the
  // width, so the input is a separate copy.
  if (options.compare) cv::hconcat(pair.left, result.clone(), result);
  WritePng(options.out, result);
}

}  // namespace
}  // namespace zolvic

// The try block covers the whole body, so a failed check anywhere below ends as one line on stderr
// and exit status 1.
int main(int argc, char** argv) try {
  const zolvic::Options options = zolvic::ParseOptions(argc, argv);
  if (options.help) {
    std::fputs(zolvic::kUsage, stdout);
  } else {
    zolvic::Run(options);
  }
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "preview_host: %s\n", error.what());
  return 1;
}
