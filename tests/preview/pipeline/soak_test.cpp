// Two engines at once, for many frames and many launches. `make soak` runs the long form.

#include <cstdlib>
#include <mutex>
#include <thread>

#include "host.h"
#include "preview/pipeline/engine.h"
#include "shortage.h"

namespace zolvic {
namespace {

const bool kLong = std::getenv("ZOLVIC_LONG_SOAK") != nullptr;
constexpr int kFramesPerRound = 50;
constexpr int kHeapSlackKb = 256;

void SendMovingFrames(Host& host, int count) {
  for (int i = 0; i < count; ++i) {
    // The touch leaves the frame now and then.
    host.frame.touchX = host.sent * 7 % (kSmallPreviewSize.width + 20);
    host.frame.touchY = host.sent * 3 % kSmallPreviewSize.height;
    host.frame.apertureLevel = host.sent / 2 % 25;
    host.frame.trigger = host.sent % 17 == 0;
    EXPECT_THAT(host.SendForLag(), testing::AllOf(testing::Ge(0), testing::Le(3)));
  }
}

class SoakTest : public testing::Test {
 protected:
  ~SoakTest() override {
    for (Host& host : hosts_) {
      if (host.engine) host.Destroy();
    }
  }

  // Gives each host a thread. The round's log is dropped, or it would be what grows.
  void RunRound(FunctionRef<void(Host&)> round) {
    const stand_in::LogCapture log;
    std::thread other([&] { round(hosts_[1]); });
    round(hosts_[0]);
    other.join();
    EXPECT_THAT(log.Text(), testing::Not(testing::HasSubstr("** memory leak **")));
  }

  // A first round fills the caches.
  void ExpectNoGrowth(int rounds, FunctionRef<void(Host&)> round) {
    RunRound(round);
    const Holdings before = Holdings::Now();
    for (int i = 0; i < rounds && !HasFailure(); ++i) RunRound(round);
    ExpectNoMoreHandlesThan(before);
    const Holdings after = Holdings::Now();
    EXPECT_LE(after.heap_kb, before.heap_kb + kHeapSlackKb);
    if (!kLong) return;
    for (const Holdings& held : {before, after}) {
      std::cout << "heap " << held.heap_kb << " KB, resident " << held.resident_kb << " KB, "
                << held.descriptors << " descriptors, " << held.threads << " threads\n";
    }
  }

  // Without the DSP too: a second engine's start of the library succeeds whatever the GPU, so
  // only the bokeh library's start on the DSP can send it to the portable configuration.
  WithoutGpu portable_;
  WithoutDsp no_dsp_;
  Host hosts_[2] = {Host({}, 0, kSmallPreviewSize),
                    Host({{"/StructE/paramM", "3"}}, 90, kSmallPreviewSize)};
};

// The library counts its starts and stops but does their work unlocked, so the hosts launch and
// destroy their engines one at a time; only their frames overlap.
std::mutex g_lifetime;

void LaunchPortable(Host& host) {
  host.sent = 0;
  const std::lock_guard lock(g_lifetime);
  ASSERT_EQ(host.Launch(), 0);
  EXPECT_FALSE(static_cast<stPreviewEngine*>(host.engine)->accel);
}

TEST_F(SoakTest, FramesWithMovingFocusLevelAndTrigger) {
  RunRound(&LaunchPortable);
  ASSERT_FALSE(HasFatalFailure());
  ExpectNoGrowth(kLong ? 10000 / kFramesPerRound : 1, [](Host& host) {
    SendMovingFrames(host, kFramesPerRound);
    host.Settle();
  });
}

TEST_F(SoakTest, LaunchAndDestroyWithJobsInFlight) {
  ExpectNoGrowth(kLong ? 200 : 4, [](Host& host) {
    ASSERT_NO_FATAL_FAILURE(LaunchPortable(host));
    SendMovingFrames(host, 5);
    const std::lock_guard lock(g_lifetime);
    host.Destroy();
  });
}

}  // namespace
}  // namespace zolvic
