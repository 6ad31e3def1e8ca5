// A stream of frames that each tell where they came from, with faults injected at random: each
// kind alone, then all of them mixed. `make soak-faults` runs the long form and prints its table.

#include <adreno/adreno_stand_in.h>
#include <ai_vision/ai_vision_stand_in.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <random>
#include <thread>

#include "basic/utils/memory.h"
#include "host.h"
#include "preview/pipeline/engine.h"
#include "shortage.h"

namespace zolvic {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Generous, so that no machine is too slow for it: a Proc call this long is a hang.
constexpr auto kHangBound = std::chrono::seconds(5);
// A call that has not returned by then never will; the run ends there.
constexpr auto kDeadlock = std::chrono::seconds(120);
// Frames, each let run to its end, from the last fault until the wall is blurred again.
constexpr int kRecoveryBound = 64;
// Frames between fresh log captures, which would otherwise be what grows.
constexpr int kRound = 25;
// What the heap and the resident set may gain over the run, in KB.
constexpr int64_t kHeapSlackKb = 512;
constexpr int64_t kResidentSlackKb = 8 * 1024;

int FramesToRun() {
  const char* frames = std::getenv("ZOLVIC_FAULT_SOAK_FRAMES");
  return frames ? std::atoi(frames) : 300;
}

enum Fault {
  kAllocations,    // Every nth request refused, in bursts, for one frame.
  kDspFailure,     // Some of the next calls fail.
  kDspStall,       // One of the next calls outlasts the pipeline's wait for a refine job.
  kOpenClCall,     // An enqueue, a map or a build fails, at a frame or at a launch.
  kThreadStart,    // A launch that cannot start one of its threads.
  kPersonMask,     // The segmentation fails for a frame.
  kCalibration,    // The host triggers a calibration frame whose auxiliary view is blank.
  kSecondProc,     // Another thread calls Proc at the same time.
  kDestroyInProc,  // Destroy while another thread calls Proc.
  kFaultKinds,
};

constexpr const char* kFaultNames[] = {
    "allocations refused", "DSP call failed",           "DSP call stalled",
    "OpenCL call failed",  "thread start refused",      "person mask failed",
    "calibration failed",  "Proc from a second thread", "Destroy during Proc"};
static_assert(std::size(kFaultNames) == kFaultKinds);

constexpr const char* kClCalls[] = {"clEnqueueNDRangeKernel", "clEnqueueSVMMap", "clBuildProgram",
                                    "clEnqueueMapBuffer"};

struct Tally {
  int frames = 0;
  int injected[kFaultKinds] = {};
  int refused_requests = 0;
  int mixed_frames = 0;  // Whose Y and UV came from different jobs.
  int older_frames = 0;  // Older than the frame shown before.
  int hangs = 0;
  int failed_launches = 0;
  int refused_calls = 0;  // Of the second thread, or of the first, which found the engine busy.
  int failed_blurs = 0;
  int failed_depths = 0;
  int frame_cl_calls = 0;  // OpenCL calls while frames ran.
  Clock::duration longest_call{};
  int recovery_frames = -1;
  uint64_t leaked_blocks = 0;
  Holdings start{}, end{};
};

// Ends the process if a call outlasts kDeadlock, with what it was doing.
class Watchdog {
 public:
  Watchdog()
      : thread_([this] {
          while (!stop_) {
            std::this_thread::sleep_for(milliseconds(100));
            const int64_t began = began_;
            if (began != 0 && Clock::now().time_since_epoch().count() - began >
                                  Clock::duration(kDeadlock).count()) {
              std::cerr << "a call has not returned for " << kDeadlock.count() << " s\n";
              std::abort();
            }
          }
        }) {}
  ~Watchdog() {
    stop_ = true;
    thread_.join();
  }

  void Begin() { began_ = Clock::now().time_since_epoch().count(); }
  void End() { began_ = 0; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> began_{0};
  std::thread thread_;
};

class FaultSoak {
 public:
  explicit FaultSoak(bool accelerated) : accelerated_(accelerated) {
    host_.mark_luma = true;
    // The second thread's calls have their own output planes, which the checks do not read.
    other_frame_ = host_.frame;
    other_frame_.pOutY = &other_y_.desc;
    other_frame_.pOutUV = &other_uv_.desc;
  }

  bool Allowed(Fault fault) const {
    const bool needs_gpu =
        fault == kDspFailure || fault == kDspStall || fault == kOpenClCall || fault == kPersonMask;
    return accelerated_ || !needs_gpu;
  }

  void Launch() {
    ASSERT_EQ(Timed([&] { return host_.Launch(); }), 0) << log_->Text();
    EXPECT_EQ(static_cast<stPreviewEngine*>(host_.engine)->accel, accelerated_);
    last_shown_ = 0;
  }

  // The first frames fill the caches and the pipeline; then the run starts to count.
  void Start() {
    NewRound();
    tally_.leaked_blocks = UtilsLeakedBlockCount();
    for (int i = 0; i < 2 * kRound; ++i) Frame(kFaultKinds, /*settle=*/true);
    tally_.start = Holdings::Now();
  }

  // `count` frames, each with a fault of `kind` (kFaultKinds: of any kind) at random.
  void Run(int count, Fault kind) {
    const int first_cl_calls = stand_in::ClCallCount();
    int launches = 0;
    for (int i = 0; i < count && !testing::Test::HasFatalFailure(); ++i) {
      if (i % kRound == 0) NewRound();
      Fault fault = kind;
      if (kind == kFaultKinds) {
        do {
          fault = static_cast<Fault>(Pick(0, kFaultKinds - 1));
        } while (!Allowed(fault));
      }
      // The launch's faults come less often, since each costs a launch.
      const bool relaunch = fault == kThreadStart || fault == kDestroyInProc ||
                            (fault == kOpenClCall && Pick(0, 1) == 0);
      if (Pick(0, 99) >= (relaunch ? 4 : 25)) fault = kFaultKinds;
      if (relaunch && fault != kFaultKinds) {
        Relaunch(fault);
        ++launches;
      }
      Frame(fault, /*settle=*/fault == kAllocations);
    }
    if (launches == 0) tally_.frame_cl_calls += stand_in::ClCallCount() - first_cl_calls;
  }

  // With no more faults, frames that each run to their end until the wall is blurred again.
  void Recover() {
    NewRound();
    Disarm();
    host_.frame.trigger = 0;
    for (int i = 1; i <= kRecoveryBound; ++i) {
      Frame(kFaultKinds, /*settle=*/true);
      if (host_.WallDetail() < 0.6 && host_.sent - last_shown_ == 3) {
        tally_.recovery_frames = i;
        break;
      }
    }
    EXPECT_GT(tally_.recovery_frames, 0) << "not blurred " << kRecoveryBound << " frames on";
    tally_.end = Holdings::Now();
    host_.Destroy();
    NewRound();
    tally_.leaked_blocks = UtilsLeakedBlockCount() - tally_.leaked_blocks;
  }

  void Report(const char* configuration) {
    std::cout << "Fault soak, " << configuration << " configuration:\n";
    const auto row = [](const std::string& what, auto value) {
      std::cout << "  " << std::left << std::setw(50) << what << value << "\n";
    };
    row("frames run", tally_.frames);
    for (int kind = 0; kind < kFaultKinds; ++kind) {
      if (Allowed(static_cast<Fault>(kind))) row(kFaultNames[kind], tally_.injected[kind]);
    }
    row("  requests refused in all", tally_.refused_requests);
    row("  launches that failed", tally_.failed_launches);
    row("  Proc calls refused as the engine was busy", tally_.refused_calls);
    row("  bokeh jobs that failed", tally_.failed_blurs);
    row("  depth jobs that failed", tally_.failed_depths);
    row("  OpenCL calls while frames ran", tally_.frame_cl_calls);
    row("frames whose Y and UV came from different jobs", tally_.mixed_frames);
    row("frames older than the one before", tally_.older_frames);
    row("hangs (calls over 5 s)", tally_.hangs);
    row("longest call, ms", std::chrono::duration_cast<milliseconds>(tally_.longest_call).count());
    row("leaked blocks", tally_.leaked_blocks);
    row("frames to recover after the last fault", tally_.recovery_frames);
    row("resident memory at start / end, KB",
        std::to_string(tally_.start.resident_kb) + " / " + std::to_string(tally_.end.resident_kb));
    row("heap in use at start / end, KB",
        std::to_string(tally_.start.heap_kb) + " / " + std::to_string(tally_.end.heap_kb));
  }

  const Tally& tally() const { return tally_; }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution(low, high)(random_); }

  int Timed(FunctionRef<int()> call) {
    watchdog_.Begin();
    const Clock::time_point began = Clock::now();
    const int result = call();
    const Clock::duration took = Clock::now() - began;
    watchdog_.End();
    tally_.longest_call = std::max(tally_.longest_call, took);
    tally_.hangs += took > kHangBound;
    return result;
  }

  // Counts what the last round logged, and starts a new one.
  void NewRound() {
    if (log_) {
      for (const stand_in::LogLine& line : log_->Lines()) {
        const auto has = [&](const char* text) {
          return line.text.find(text) != std::string::npos;
        };
        tally_.failed_blurs += has("PreviewBokehEffect() err");
        tally_.failed_depths += has("PreviewDepth() err");
        EXPECT_FALSE(has("memory leak")) << line.text;
      }
    }
    log_.reset();
    log_.emplace();
  }

  // A moving textured square, nearer than the wall, along the top; the stripe of the marks lies
  // to its left.
  void DrawScene() {
    host_.Show(scene_);
    // The touch wanders over the card, so that each blur makes its radii anew.
    host_.frame.touchX = kPreviewSize.width / 2 + Pick(-20, 20);
    host_.frame.touchY = kPreviewSize.height / 2 + Pick(-20, 20);
    const cv::Size size = kPreviewSize;
    const int side = size.width / 8;
    const int left = size.width / 6 + kNear;
    const int x = left + host_.sent * 3 % (size.width - left - side);
    const cv::Rect place(x, size.height / 16, side, side);
    object_.copyTo(host_.main_y.pixels.cv()(place));
    object_.copyTo(host_.aux_y.pixels.cv()(place - cv::Point(kNear, 0)));
  }

  // A fault stays armed until it has struck or the next one is armed: a frame's jobs run on after
  // Proc returns.
  void Disarm() {
    armed_.reset();
    stand_in::ScriptSegmentation({});
  }

  void Frame(Fault fault, bool settle) {
    DrawScene();
    if (fault != kFaultKinds) {
      ++tally_.injected[fault];
      Disarm();
    }
    FaultGuard& faults = armed_ ? *armed_ : armed_.emplace();
    std::optional<std::thread> other;
    std::atomic<int> other_status{0};
    switch (fault) {
      case kDspFailure:
        faults.FailDspCall(Pick(1, 2), Pick(1, 6));
        break;
      case kDspStall:
        faults.StallDspCall(Pick(1, 2), Pick(1, 2), Pick(20, 60));
        break;
      case kOpenClCall:
        faults.FailClCall(1, kClCalls[Pick(0, std::size(kClCalls) - 1)]);
        break;
      case kPersonMask:
        stand_in::ScriptSegmentation({{}, false, /*fail_process=*/true});
        break;
      case kCalibration:
        host_.frame.trigger = 1;
        host_.aux_y.pixels.cv() = 128;
        break;
      default:
        break;
    }
    host_.MarkNextFrame();
    int status = 0;
    const auto proc = [&] {
      if (fault == kSecondProc) {
        other.emplace(
            [&] { other_status = ZOLVIC_PreviewBokeh_Proc(&host_.engine, other_frame_); });
      }
      status = Timed([&] { return ZOLVIC_PreviewBokeh_Proc(&host_.engine, host_.frame); });
      if (other) other->join();
      if (settle) host_.Settle();
    };
    if (fault == kAllocations) {
      const int period = Pick(3, 60);
      tally_.refused_requests +=
          RefusingPeriodically(period, Pick(1, std::min(period - 1, 6)), proc);
    } else {
      proc();
    }
    host_.frame.trigger = 0;
    ++tally_.frames;

    // Of two calls at once, one may find the engine busy; the other goes through.
    const bool refused = status == ZOLVIC_ERR_BAD_ARG && fault == kSecondProc;
    tally_.refused_calls += refused + (other_status == ZOLVIC_ERR_BAD_ARG);
    EXPECT_TRUE(status == ZOLVIC_OK || refused) << status << " at frame " << host_.sent;
    if (refused) return;
    Check();
  }

  void Check() {
    const int period = 1024;  // Of the chroma's numbers.
    const int shown = host_.sent - (host_.sent - host_.ShownFrame() + period) % period;
    const bool mixed = host_.ShownLumaMark() != shown % kLumaMarks;
    const bool older = shown < last_shown_;
    tally_.mixed_frames += mixed;
    tally_.older_frames += older;
    const auto recent = [&] {
      const std::string text = log_->Text();
      return "\nafter the round's log of\n" +
             text.substr(text.size() - std::min<size_t>(text.size(), 3000));
    };
    EXPECT_FALSE(mixed) << recent() << "frame " << host_.sent << " shows UV of " << shown
                        << " and Y of " << host_.ShownLumaMark() << " (mod " << kLumaMarks << ")";
    EXPECT_FALSE(older) << recent() << "frame " << host_.sent << " shows " << shown << " after "
                        << last_shown_;
    last_shown_ = std::max(last_shown_, shown);
  }

  // Ends the engine, and starts another with the launch's fault.
  void Relaunch(Fault fault) {
    if (fault == kDestroyInProc) {
      std::atomic<int> calls{0};
      std::atomic<bool> ended{false};
      const int wait_for = Pick(0, 6);
      std::thread sender([&] {
        while (ZOLVIC_PreviewBokeh_Proc(&host_.engine, other_frame_) == ZOLVIC_OK) ++calls;
        ended = true;
      });
      while (calls < wait_for && !ended) std::this_thread::yield();
      Timed([&] { return ZOLVIC_PreviewBokeh_Destroy(&host_.engine); });
      sender.join();
      EXPECT_EQ(host_.engine, nullptr);
    } else {
      host_.Destroy();
    }
    int status = 0;
    if (fault == kThreadStart) {
      RefusingThreadStart(Pick(1, 8), [&] { status = Timed([&] { return host_.Launch(); }); });
    } else if (fault == kOpenClCall) {
      FaultGuard faults;
      faults.FailClCall(Pick(1, 40), kClCalls[Pick(0, std::size(kClCalls) - 1)]);
      status = Timed([&] { return host_.Launch(); });
    } else {
      status = Timed([&] { return host_.Launch(); });
    }
    EXPECT_EQ(status == 0, host_.engine != nullptr) << status;
    if (status == 0 && static_cast<stPreviewEngine*>(host_.engine)->accel != accelerated_) {
      host_.Destroy();  // A launch that fell back to the portable configuration.
      status = -1;
    }
    if (status != 0) {
      ++tally_.failed_launches;
      EXPECT_EQ(host_.engine, nullptr);
      Launch();
    }
    last_shown_ = 0;
  }

  static constexpr int kNear = 10;  // The moving square's disparity.

  bool accelerated_;
  std::mt19937 random_{20261229};
  Watchdog watchdog_;
  Host host_;
  std::optional<stand_in::LogCapture> log_;  // Inside the host's, and so ends before it.
  std::optional<FaultGuard> armed_;
  CardScene scene_{kPreviewSize, kWallDisparity, kCardDisparity};
  cv::Mat object_ = Texture({kPreviewSize.width / 8, kPreviewSize.width / 8}, 3);
  HostPlane other_y_{kPreviewSize, 8};
  HostPlane other_uv_{{kPreviewSize.width, kPreviewSize.height / 2}, 8};
  tag_ProcParam other_frame_{};
  Tally tally_;
  int last_shown_ = 0;
};

void Soak(bool accelerated) {
  FaultSoak soak(accelerated);
  ASSERT_NO_FATAL_FAILURE(soak.Launch());
  soak.Start();
  std::vector<Fault> kinds;
  for (int kind = 0; kind < kFaultKinds; ++kind) {
    if (soak.Allowed(static_cast<Fault>(kind))) kinds.push_back(static_cast<Fault>(kind));
  }
  // Each kind alone, then as many frames again with all of them mixed.
  const int frames = FramesToRun();
  const int alone = std::max(1, frames / 2 / static_cast<int>(kinds.size()));
  for (const Fault kind : kinds) {
    soak.Run(alone, kind);
    if (testing::Test::HasFatalFailure()) return;
  }
  soak.Run(frames - alone * static_cast<int>(kinds.size()), kFaultKinds);
  soak.Recover();
  soak.Report(accelerated ? "accelerated" : "portable");

  const Tally& tally = soak.tally();
  EXPECT_EQ(tally.mixed_frames, 0);
  EXPECT_EQ(tally.older_frames, 0);
  EXPECT_EQ(tally.hangs, 0);
  EXPECT_EQ(tally.leaked_blocks, 0U);
  // The sanitizers keep what is freed for a while, and give no heap figure. An emulator's
  // translated code grows in the resident memory of the process it runs.
  if (tally.start.heap_kb > 0) {
    EXPECT_LE(tally.end.heap_kb, tally.start.heap_kb + kHeapSlackKb);
#ifndef ZOLVIC_TESTS_EMULATED
    EXPECT_LE(tally.end.resident_kb, tally.start.resident_kb + kResidentSlackKb);
#endif
  }
}

TEST(FaultSoak, PortableFramesStayWholeUnderFaults) {
  const WithoutGpu portable;
  Soak(false);
}

TEST(FaultSoak, AcceleratedFramesStayWholeUnderFaults) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  Soak(true);
}

// Found by the soak: when the chroma blur, or the sums of the portable gather blur, could not have
// their memory, the bokeh job reported success all the same, and the frame shown had the new luma
// with the last chroma, or the last luma with the new chroma.
TEST(FaultSoak, ABlurStepThatFailsShowsNoMixedFrame) {
  const WithoutGpu portable;
  for (const char* step : {"[QxGaussianBlurAccelerate", "[PreGatherBlur "}) {
    SCOPED_TRACE(step);
    Host host;
    host.mark_luma = true;
    ASSERT_EQ(host.Launch(), 0);
    ASSERT_TRUE(host.SendUntilBlurred());
    // The nth request of a frame is refused, until that of the step.
    bool struck = false;
    for (int nth = 1; nth < 1000 && !struck; ++nth) {
      const stand_in::LogCapture log;
      host.MarkNextFrame();
      host.frame.touchX ^= 1;  // So that each blur makes its radii anew.
      RefusingRequest(nth, [&] {
        ZOLVIC_PreviewBokeh_Proc(&host.engine, host.frame);
        host.Settle();
      });
      struck = log.Text().find(step) != std::string::npos;
    }
    ASSERT_TRUE(struck);
    for (int i = 0; i < 3; ++i) {
      host.Send();
      host.Settle();
      EXPECT_EQ(host.ShownLumaMark(), host.ShownFrame() % kLumaMarks) << "frame " << host.sent;
    }
  }
}

}  // namespace
}  // namespace zolvic
