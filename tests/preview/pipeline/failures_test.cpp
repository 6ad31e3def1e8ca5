// What each exported call returns and logs when it is refused.

#include <cctype>
#include <cerrno>
#include <functional>
#include <string_view>

#include "host.h"
#include "preview/pipeline/engine.h"
#include "shortage.h"

namespace zolvic {
namespace {

// One line the log must hold: its tag and a pattern for its whole text, in which # stands for a
// source line and @ for a path.
struct Line {
  const char* tag;
  const char* text;
};

// Whether `text` is `pattern`, in which # takes one digit or more and @ one character or more.
bool Matches(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return text.empty();
  const char head = pattern.front();
  if (head == '#' || head == '@') {
    for (size_t taken = 1; taken <= text.size(); ++taken) {
      if (head == '#' && !std::isdigit(static_cast<unsigned char>(text[taken - 1]))) break;
      if (Matches(text.substr(taken), pattern.substr(1))) return true;
    }
    return false;
  }
  return !text.empty() && text.front() == head && Matches(text.substr(1), pattern.substr(1));
}

testing::AssertionResult Logged(const stand_in::LogCapture& log, const Line& expected) {
  // The log puts the tag in front of the text as well.
  const std::string pattern = "[" + std::string(expected.tag) + "] " + expected.text;
  for (const stand_in::LogLine& line : log.Lines()) {
    if (line.tag == expected.tag && Matches(line.text, pattern)) {
      return testing::AssertionSuccess();
    }
  }
  return testing::AssertionFailure()
         << "no " << expected.tag << " line " << expected.text << " in\n"
         << log.Text();
}

constexpr char kProc[] = "DUZ_Preview_Proc";
constexpr char kLaunchFailed[] =
    "[ZOLVIC_PreviewBokeh_Launch #] Memory Allocation Failed for pEngine at Line # of @ !\n";

// How many threads a launch starts, of which the pipeline's are the last three.
int ThreadStartsOfLaunch() {
  Host host;
  const int starts = RefusingThreadStart(0, [&] { EXPECT_EQ(host.Launch(), 0); });
  host.Destroy();
  return starts;
}

// Launches with one ION block refused: the first, in allocation order, whose refusal fails the
// launch with a log that `is_it` takes for that block's.
int LaunchWithoutTheBlock(Host& h, const std::function<bool(const std::string&)>& is_it) {
  int nth = 1;
  for (; nth < 64; ++nth) {
    FaultGuard faults;
    faults.FailIonAllocation(nth);
    const stand_in::LogCapture probe;
    if (h.Launch() == 0) {
      ZOLVIC_PreviewBokeh_Destroy(&h.engine);
      continue;
    }
    if (is_it(probe.Text())) break;
  }
  FaultGuard faults;
  faults.FailIonAllocation(nth);
  return h.Launch();
}

// Whether a log holds `text`.
std::function<bool(const std::string&)> Holding(const char* text) {
  return [text](const std::string& log) { return log.find(text) != std::string::npos; };
}

TEST(FailureTest, EachCallReturnsItsStatusAndLogsThePartsText) {
  const WithoutGpu portable;
  const int starts = ThreadStartsOfLaunch();
  ASSERT_GE(starts, 3);

  struct Case {
    const char* what;
    std::function<int(Host&)> call;
    int status;
    std::vector<Line> lines;
  };
  const Case cases[] = {
      {"Launch without a handle address",
       [](Host& h) { return ZOLVIC_PreviewBokeh_Launch(nullptr, h.launch); },
       -5,
       {}},
      {"Launch without memory for the engine",
       [](Host& h) {
         int status = 0;
         RefusingRequest(1, [&] { status = ZOLVIC_PreviewBokeh_Launch(&h.engine, h.launch); });
         return status;
       },
       -3,
       {{kProc, kLaunchFailed}}},
      {"Launch when neither configuration's libraries start",
       [](Host& h) {
         FaultGuard faults;
         faults.RefuseIonDevice();
         return h.Launch();
       },
       -1,
       {{"DUZ_Preview_Test", "[InitPreviewZolvicLib #] error(-#) error_str(@)\n"},
        {kProc, "[ZOLVIC_PreviewBokeh_Launch #] InitPreviewZolvicLib fail...\n"}}},
      {"Launch without a parameter file",
       [](Host& h) {
         h.params_path += ".gone";
         h.launch.pParamPath = h.params_path.data();
         return h.Launch();
       },
       -1,
       {{"DUZ_Preview_Test", "[ZOLVIC_PreviewReadParamsFromJSON #] read json @.gone file fail\n"},
        {kProc, kLaunchFailed}}},
      {"Launch without a block for the parameter text",
       [](Host& h) {
         // The text is read into a block of the default kind, ION, after the libraries' start.
         return LaunchWithoutTheBlock(h, Holding("ZolvicAllocate fail"));
       },
       -1,
       {{"DUZ_Preview_Test", "[ZOLVIC_PreviewReadParamsFromJSON #] ZolvicAllocate fail...\n"},
        {kProc, kLaunchFailed}}},
      {"Launch with an aux camera smaller than the depth",
       [](Host& h) {
         h.launch.auxWidth = 100;
         return h.Launch();
       },
       -1,
       {{"DUZ_PreviewDepth",
         "[ZOLVIC_PreviewMallocMomery #] Depth size larger than input aux image size!\n"},
        {kProc, kLaunchFailed}}},
      {"Launch without the first image",
       [](Host& h) {
         // The first image's allocation follows those of the libraries' start.
         return LaunchWithoutTheBlock(h, Holding("ZolvicCreateImg fail"));
       },
       -1,
       {{"DUZ_PreviewBokeh",
         "[ZOLVIC_PreviewMallocMomery #] ZolvicCreateImg fail in line# of @.\n"},
        {kProc, kLaunchFailed}}},
      {"Launch without its output planes",
       [](Host& h) {
         // The first refused buffer that fails the set-up is that of the output, right after the
         // depth-size check, and has no line of its own.
         return LaunchWithoutTheBlock(h, [](const std::string& log) {
           if (Holding("InitPreviewZolvicLib fail")(log)) return false;
           EXPECT_THAT(log, testing::Not(testing::HasSubstr("ZolvicCreateImg fail")));
           return true;
         });
       },
       -1,
       {{kProc, kLaunchFailed}}},
      {"Launch without the depth thread",
       [starts](Host& h) {
         int status = 0;
         RefusingThreadStart(starts - 1, [&] { status = h.Launch(); });
         return status;
       },
       -1,
       {{kProc, "[PreviewInitThread #] Create Thread Failed for pEngine at Line # of @ !\n"},
        {kProc,
         "[ZOLVIC_PreviewBokeh_Launch #] Create Thread Failed for pEngine at Line # of @ !\n"}}},
      {"Proc without a handle address",
       [](Host& h) { return ZOLVIC_PreviewBokeh_Proc(nullptr, h.frame); },
       -5,
       {}},
      {"Proc without an engine",
       [](Host& h) { return ZOLVIC_PreviewBokeh_Proc(&h.engine, h.frame); },
       -5,
       {}},
      {"Proc with an output plane larger than the frame",
       [](Host& h) {
         EXPECT_EQ(h.Launch(), 0);
         ++h.out_y.desc.width;
         return ZOLVIC_PreviewBokeh_Proc(&h.engine, h.frame);
       },
       -1,
       {{kProc, "[ZOLVIC_PreviewBokeh_Proc #] pOutY is null or has the wrong size or stride\n"},
        {kProc, "[ZOLVIC_PreviewBokeh_Proc #] Img Crop fail at Line # of @ ! \n"}}},
      {"Proc asked for a mask without a plane",
       [](Host& h) {
         EXPECT_EQ(h.Launch(), 0);
         h.frame.maskEnable = 1;
         return ZOLVIC_PreviewBokeh_Proc(&h.engine, h.frame);
       },
       0,
       {{kProc, "[ZOLVIC_PreviewBokeh_Proc #] Err: input mask is NULL !\n"}}},
      {"Proc given a mask plane unasked",
       [](Host& h) {
         EXPECT_EQ(h.Launch(), 0);
         static uint8_t pixels[4];
         static tag_PlaneDesc mask = {2, 2, 2, pixels, 0};
         h.frame.pMask = &mask;
         return ZOLVIC_PreviewBokeh_Proc(&h.engine, h.frame);
       },
       0,
       {{kProc, "[ZOLVIC_PreviewBokeh_Proc #] Err: input mask should be NULL !\n"}}},
      {"A blur refused on the bokeh thread",
       [](Host& h) {
         EXPECT_EQ(h.Launch(), 0);
         h.frame.apertureLevel = 25;
         for (int i = 0; i < 8; ++i) h.Send();
         h.Settle();
         return 0;
       },
       0,
       {{"DUZ_PreviewBokeh", "[ThreadBokehProcess #] Err: PreviewBokehEffect() err with (-1)!\n"}}},
      {"Destroy without a handle address",
       [](Host&) { return ZOLVIC_PreviewBokeh_Destroy(nullptr); },
       -5,
       {}},
      {"Destroy without an engine",
       [](Host& h) { return ZOLVIC_PreviewBokeh_Destroy(&h.engine); },
       -5,
       {}},
      {"Destroy twice",
       [](Host& h) {
         EXPECT_EQ(h.Launch(), 0);
         EXPECT_EQ(ZOLVIC_PreviewBokeh_Destroy(&h.engine), 0);
         return ZOLVIC_PreviewBokeh_Destroy(&h.engine);
       },
       -5,
       {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    Host host;
    const stand_in::LogCapture log;
    EXPECT_EQ(test.call(host), test.status);
    for (const Line& line : test.lines) EXPECT_TRUE(Logged(log, line));
    if (test.status != 0 && std::string_view(test.what).rfind("Launch", 0) == 0) {
      EXPECT_EQ(host.engine, nullptr);  // A failed launch leaves nothing.
    }
  }
}

// A thread that cannot be started must not keep the other two from being tried, and the launch
// must leave nothing running.
TEST(FailureTest, EachRefusedThreadStartStillAttemptsTheOthers) {
  const WithoutGpu portable;
  const int starts = ThreadStartsOfLaunch();
  ASSERT_GE(starts, 3);
  const Holdings before = Holdings::Now();
  for (int nth = starts - 2; nth <= starts; ++nth) {
    SCOPED_TRACE(nth);
    Host host;
    const stand_in::LogCapture log;
    int status = 0;
    EXPECT_EQ(RefusingThreadStart(nth, [&] { status = host.Launch(); }), starts);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(host.engine, nullptr);
    int refusals = 0;
    for (const stand_in::LogLine& line : log.Lines()) {
      refusals += line.text.find("] [PreviewInitThread ") != std::string::npos;
    }
    EXPECT_EQ(refusals, 1);
  }
  ExpectNoMoreHandlesThan(before);
}

// A failed lock or unlock of a thread's mutex is logged under the function that hands the job over,
// but for the bokeh hand-off's lock, which is not looked at, and the frame goes on. Proc returns
// the status of its unlock.
TEST(FailureTest, AFailedLockOrUnlockIsLoggedAndTheFrameGoesOn) {
  const WithoutGpu portable;
  Host host;
  ASSERT_EQ(host.Launch(), 0);
  stPreviewEngine& engine = *static_cast<stPreviewEngine*>(host.engine);
  for (int i = 0; i < 4; ++i) host.Send();  // From calibration, stereo and refine frames on.
  const struct {
    stThreadCtrl* ctrl;
    const char* sender;
    int status;
    int lines;
  } cases[] = {{&engine.mainThread, "ZOLVIC_PreviewBokeh_Proc", EPERM, 2},
               {&engine.depthJob.ctrl, "PassDateToDepthModule", 0, 2},
               {&engine.bokehJob.ctrl, "PassDateToBokehModule", 0, 1}};
  for (const auto& [ctrl, sender, status, lines] : cases) {
    SCOPED_TRACE(sender);
    host.Settle();  // So that the frame's depth job is handed over.
    const stand_in::LogCapture log;
    MisreportingMutex(ctrl->mutex.native_handle(), [&, status = status] {
      host.MarkNextFrame();
      EXPECT_EQ(ZOLVIC_PreviewBokeh_Proc(&host.engine, host.frame), status);
      const HandOff main_job_ended(engine.mainThread, /*report_lock=*/false);
    });
    const std::string pattern =
        "[DUZ_Preview_Proc] [" + std::string(sender) + " #] Thread_proc fail at Line # of @ ! \n";
    int found = 0;
    for (const stand_in::LogLine& line : log.Lines()) found += Matches(line.text, pattern);
    EXPECT_EQ(found, lines) << log.Text();
  }
  for (int i = 0; i < 2; ++i) EXPECT_EQ(host.SendForLag(), 3);
}

}  // namespace
}  // namespace zolvic
