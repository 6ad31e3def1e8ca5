#include <ion/ion_stand_in.h>

#include <array>
#include <functional>
#include <iostream>
#include <optional>

#include "host.h"
#include "preview/pipeline/engine.h"
#include "sample_calibration.h"

namespace zolvic {
namespace {

using testing::HasSubstr;

void ExpectRefused(Host& host, const std::string& cause) {
  host.engine = &host;
  EXPECT_EQ(host.Launch(), -1) << cause;
  EXPECT_EQ(std::exchange(host.engine, nullptr), nullptr);
  EXPECT_THAT(host.log.Text(), HasSubstr(cause));
}

// Whether an engine launched here takes the accelerated configuration (not where OpenCL is
// missing).
bool LaunchesAccelerated() {
  Host host;
  if (host.Launch() != 0) return false;
  const bool accel = static_cast<stPreviewEngine*>(host.engine)->accel;
  host.Destroy();
  return accel;
}

TEST(LaunchTest, NullHandlesAreRefused) {
  Host host;
  EXPECT_EQ(ZOLVIC_PreviewBokeh_Launch(nullptr, host.launch), -5);
  ASSERT_EQ(host.Launch(), 0);
  host.Destroy();
  for (void** handle : {static_cast<void**>(nullptr), &host.engine}) {
    EXPECT_EQ(ZOLVIC_PreviewBokeh_Proc(handle, host.frame), -5);
    EXPECT_EQ(ZOLVIC_PreviewBokeh_Destroy(handle), -5);
  }
}

TEST(LaunchTest, ABadRecordOrFileNamesItsCause) {
  const std::pair<const char*, std::function<void(Host&)>> cases[] = {
      {"read json (null) file fail", [](Host& h) { h.launch.pParamPath = nullptr; }},
      {"file fail", [](Host& h) { h.params_path.back() = '?'; }},
      // The memory manager has no block of 0 bytes for an empty file.
      {"ZolvicAllocate fail", [](Host& h) { h.dir.Write("params.json", ""); }},
      {"cJSON_Parse fail", [](Host& h) { h.dir.Write("params.json", "{\"StructS\": \"cut"); }},
      {"main size 0x", [](Host& h) { h.launch.mainWidth = 0; }},
      {"main size 320x281", [](Host& h) { ++h.launch.mainHeight; }},
      {"main stride 318", [](Host& h) { h.launch.mainStride = 318; }},
      {"aux stride 0", [](Host& h) { h.launch.auxStride = 0; }},
      {"Depth size larger than input aux", [](Host& h) { h.launch.auxWidth = 158; }},
      {"orientation 45", [](Host& h) { h.launch.orientation = 45; }},
      {"orientation 360", [](Host& h) { h.launch.orientation = 360; }}};
  for (const auto& [cause, spoil] : cases) {
    Host host;
    spoil(host);
    ExpectRefused(host, cause);
  }

  // However long the file, it is read whole.
  Host padded;
  padded.dir.Write("params.json", padded.dir.Read("params.json") + std::string(300 << 10, ' '));
  EXPECT_EQ(padded.Launch(), 0);
  padded.Destroy();

  Host fifo;
  const std::string fifo_path = fifo.dir.MakeFifo("params.json");
  EXPECT_TRUE(
      EndsWithoutWaitingOn(fifo_path, [&] { ExpectRefused(fifo, "read json " + fifo_path); }));

  const bool can_accelerate = LaunchesAccelerated();
  const std::string pair = can_accelerate ? "StructH" : "StructC";
  const std::string keys[][3] = {
      {"/StructS", "", "StructS.paramDR is missing"},
      {"/StructS/" + pair + "/paramD2", "0", "StructS." + pair + ".paramD2 is 0"},
      {"/StructS/paramS", "-1", "StructS.paramS is -1"},
      // A warm-up whose first scheduled frame would come after the frame counter stops at
      // 2^30 - 1, or whose length would overflow.
      {"/StructS/paramS", "1073741823", "StructS.paramS is 1.07374e+09"},
      {"/StructS/paramS", "2147483647", "StructS.paramS is 2.14748e+09"},
      {"/StructC/paramL0", "", "StructC.paramL0 is missing"},
      {"/StructB1/StructSR", "0", "StructB1.StructSR"}};
  for (const auto& [path, value, cause] : keys) {
    Host host(ParamEdits{{path, value}});
    ExpectRefused(host, cause);
  }
  // The longest: its first scheduled frame is the counter's last count.
  Host longest(ParamEdits{{"/StructS/paramS", "1073741822"}});
  ASSERT_EQ(longest.Launch(), 0);
  EXPECT_EQ(static_cast<stPreviewEngine*>(longest.engine)->warmUp, (1U << 30) + 1);
  longest.Destroy();

  // Only the divisors in use divide; those of the other configuration must only be there.
  for (const bool accelerated : {true, false}) {
    if (accelerated && !can_accelerate) {
      std::cout
          << "[ SKIPPED  ] the accelerated configuration's divisors: no engine here takes it\n";
      continue;
    }
    std::optional<WithoutGpu> portable;
    if (!accelerated) portable.emplace();
    const std::string in_use = accelerated ? "StructH" : "StructC";
    const std::string spare = accelerated ? "StructC" : "StructH";
    Host refused(ParamEdits{{"/StructS/" + in_use + "/paramD1", "0"}});
    ExpectRefused(refused, "StructS." + in_use + ".paramD1 is 0");
    Host spare_zero(ParamEdits{{"/StructS/" + spare + "/paramD1", "0"}});
    EXPECT_EQ(spare_zero.Launch(), 0) << spare;
    spare_zero.Send();
    spare_zero.Destroy();
    Host spare_missing(ParamEdits{{"/StructS/" + spare + "/paramD1", ""}});
    ExpectRefused(spare_missing, "StructS." + spare + ".paramD1 is missing");
  }
}

// The baseline is the larger of the first two translations, with its sign; a tie takes the second.
TEST(LaunchTest, TheDepthStageGetsTheFocalLengthAndTheBaseline) {
  const struct {
    std::array<double, 3> translation;
    double baseline;
  } cases[] = {{{-60, 2, 7}, -60}, {{1, -1, 9}, -1}, {{0.5, -3, 0}, -3}, {{-16, 0, 0}, -16}};
  for (const auto& [translation, baseline] : cases) {
    Host host;
    SampleRig rig;
    rig.main.focal = 2800;
    rig.translation = translation;
    host.calibration = MakeCalibrationBlock(rig);
    host.launch.pCalibData = host.calibration.data();
    host.launch.calibDataLen = host.calibration.size();
    ASSERT_EQ(host.Launch(), 0);
    const stPreviewDepth& depth = static_cast<stPreviewEngine*>(host.engine)->depthJob.context;
    EXPECT_EQ(depth.baseline, baseline) << translation[0] << ", " << translation[1];
    EXPECT_EQ(depth.focal, rig.main.focal);
    host.Destroy();
  }

  // Without data both stay 0.
  Host host;
  host.launch.pCalibData = nullptr;
  host.launch.calibDataLen = 0;
  ASSERT_EQ(host.Launch(), 0);
  const stPreviewDepth& depth = static_cast<stPreviewEngine*>(host.engine)->depthJob.context;
  EXPECT_EQ(depth.focal, 0);
  EXPECT_EQ(depth.baseline, 0);
}

TEST(LaunchTest, SaysOnceWhatAnOddAspectOrCalibrationModeWillNotDo) {
  const WithoutGpu portable;
  const std::pair<const char*, std::function<void(Host&)>> cases[] = {
      {"", [](Host&) {}},
      {"aspect class 3 is not 0, 1 or 2", [](Host& h) { h.launch.aspect = 3; }},
      // The shipped file asks for undistortion.
      {"calibMode 2 is not 0 or 1", [](Host& h) { h.launch.calibMode = 2; }},
      {"calibMode -1 is not 0 or 1", [](Host& h) { h.launch.calibMode = -1; }}};
  for (const auto& [warning, spoil] : cases) {
    Host host;
    spoil(host);
    ASSERT_EQ(host.Launch(), 0);
    for (int i = 0; i < 4; ++i) host.Send();
    const std::string log = host.log.Text();
    const auto count = [&](const std::string& text) {
      int found = 0;
      for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        ++found;
      }
      return found;
    };
    EXPECT_EQ(count(" is not 0, 1 or 2: ") + count(" is not 0 or 1 but "), *warning ? 1 : 0);
    if (*warning) {
      EXPECT_EQ(count(warning), 1);
    }
  }
  Host plain_undistortion(ParamEdits{{"/StructM/paramB", "1"}});
  plain_undistortion.launch.calibMode = 2;
  ASSERT_EQ(plain_undistortion.Launch(), 0);
  EXPECT_THAT(plain_undistortion.log.Text(), testing::Not(HasSubstr("calibMode 2")));
}

TEST(LaunchTest, EachImageThatCannotBeMadeLeavesNothingBehind) {
  const WithoutDsp portable;
  int refusals = 0;
  int rectification = 0;
  for (int nth = 1;; ++nth) {
    Host host;
    const int before = stand_in::IonAllocationCount();
    FaultGuard faults;
    faults.FailIonAllocation(nth);
    const int status = host.Launch();
    faults.Disarm();
    if (stand_in::IonAllocationCount() - before < nth) break;
    // Neither the rectification's own images nor its factory data stop the launch: frames pass
    // unrectified, or keep the alignment they have.
    const std::string text = host.log.Text();
    if (text.find("[PreviewInitWhenLaunch_CalibAndRectify ") != std::string::npos ||
        text.find("Rectify Init Err\n") != std::string::npos) {
      EXPECT_EQ(status, 0) << nth;
      host.Send();
      host.Destroy();
      ++rectification;
      continue;
    }
    EXPECT_EQ(status, -1) << nth;
    EXPECT_EQ(host.engine, nullptr);
    ++refusals;
  }
  EXPECT_GT(refusals, 30);
  EXPECT_GT(rectification, 4);
}

// A disparity count of 0 is no reason to refuse the launch: the bokeh stage logs it and keeps its
// step, and block matching refuses each stereo job; frames still come back.
TEST(LaunchTest, NoDisparitiesStillLaunches) {
  Host host({{"/StructB/StructHS/paramF", "0"}, {"/StructB/StructQS/paramF", "0"}});
  ASSERT_EQ(host.Launch(), 0) << host.log.Text();
  EXPECT_THAT(host.log.Text(), HasSubstr("Json params error!"));
  for (int i = 0; i < 12; ++i) host.Send();
  host.Destroy();
}

// The accelerated configuration stands when both libraries start for it: a second engine finds the
// engine library started (without OpenCL, by a first one that fell back) and keeps it.
TEST(LaunchTest, TheAcceleratedStartIsTheTwoLibraryStartsAlone) {
  const WithoutGpu no_gpu;
  Host first, second;
  ASSERT_EQ(first.Launch(), 0);
  EXPECT_FALSE(static_cast<stPreviewEngine*>(first.engine)->accel);
  ASSERT_EQ(second.Launch(), 0);
  EXPECT_TRUE(static_cast<stPreviewEngine*>(second.engine)->accel);
  second.Send();
  second.Destroy();
  first.Destroy();
}

TEST(LaunchTest, TheShippedFileServesEveryAspectClassAndCalibrationMode) {
  for (const uint32_t aspect : {0, 1, 2}) {
    Host host;
    host.launch.aspect = aspect;
    host.launch.calibMode = aspect == 1;
    ASSERT_EQ(host.Launch(), 0) << host.log.Text();
    EXPECT_TRUE(host.SendUntilBlurred()) << aspect;
  }
}

}  // namespace
}  // namespace zolvic
