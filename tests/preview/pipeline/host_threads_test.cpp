// A host that breaks the rule of one thread at a time must not break the engine.

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "host.h"
#include "preview/pipeline/engine.h"
#include "preview/pipeline/thread_ctrl.h"

namespace zolvic {
namespace {

using namespace std::chrono_literals;

// Past the warm-up a Proc call waits for the main thread, so that the test can hold it there.
TEST(HostThreadsTest, ASecondProcCallAtOnceIsRefusedAndChangesNothing) {
  const WithoutGpu portable;
  Host host({}, 0, kSmallPreviewSize);
  ASSERT_EQ(host.Launch(), 0);
  stPreviewEngine& engine = *static_cast<stPreviewEngine*>(host.engine);
  while (host.sent < 5) host.Send();
  host.Settle();
  const uint32_t count = engine.frameCount;

  const auto proc = [&] { return ZOLVIC_PreviewBokeh_Proc(&host.engine, host.frame); };
  std::future<int> first, second;
  bool prompt = false;
  {
    const HandOff hold(engine.mainThread);
    first = std::async(std::launch::async, proc);
    while (engine.idle) std::this_thread::yield();
    second = std::async(std::launch::async, proc);
    prompt = second.wait_for(10s) == std::future_status::ready;
  }
  EXPECT_TRUE(prompt);
  EXPECT_EQ(second.get(), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(first.get(), ZOLVIC_OK);
  EXPECT_EQ(engine.frameCount, count + 1);
  EXPECT_THAT(host.log.Text(), testing::HasSubstr("Proc is running on another thread"));
}

// Destroy comes at any point of a frame: in the warm-up, in a copy, or while Proc waits.
TEST(HostThreadsTest, DestroyWaitsForTheProcCallOfAnotherThread) {
  constexpr int kRounds = 300;
  const WithoutGpu portable;
  // No stereo or refine jobs, which would make each frame slower for nothing.
  Host host({{"/StructTC/Struct_4_3", R"({"paramH": 0, "paramWS": 0, "paramD": 0})"}}, 0,
            kSmallPreviewSize);
  host.frame.apertureLevel = 24;
  for (int round = 0; round < kRounds && !testing::Test::HasFailure(); ++round) {
    ASSERT_EQ(host.Launch(), 0);
    std::atomic<int> sent{0};
    std::thread sender([&] {
      while (ZOLVIC_PreviewBokeh_Proc(&host.engine, host.frame) == ZOLVIC_OK) ++sent;
    });
    while (sent < round % 8) std::this_thread::yield();
    host.Destroy();
    sender.join();
  }
}

TEST(HostThreadsTest, ACallThatOutlastsTheWaitOfDestroyFreesTheEngine) {
  const WithoutGpu portable;
  Host host({}, 0, kSmallPreviewSize);
  ASSERT_EQ(host.Launch(), 0);
  stPreviewEngine& engine = *static_cast<stPreviewEngine*>(host.engine);
  while (host.sent < 5) host.Send();
  host.Settle();

  std::future<int> proc;
  {
    const HandOff hold(engine.mainThread);
    proc = std::async(std::launch::async,
                      [&] { return ZOLVIC_PreviewBokeh_Proc(&host.engine, host.frame); });
    while (engine.idle) std::this_thread::yield();
    host.Destroy();
  }
  EXPECT_EQ(proc.get(), ZOLVIC_OK);
  EXPECT_THAT(host.log.Text(), testing::HasSubstr("it frees the engine as it ends"));
}

// A hand-off waits until the thread has taken the job before it, so that a job handed over at once
// after another is not written over before it ran: each of many runs, with the inputs it was given.
TEST(HostThreadsTest, HandOffsInARowEachRun) {
  struct Worker {
    stThreadCtrl ctrl;
    int input = 0;
    std::vector<int> seen;
  } worker;
  const auto body = [](void* arg) -> void* {
    auto& w = *static_cast<Worker*>(arg);
    ServeJobs(w.ctrl, "Worker", [&] { w.seen.push_back(w.input); });
    return nullptr;
  };
  ASSERT_EQ(PreviewInitThread(&worker.ctrl, body, &worker), 0);
  for (int job = 1; job <= 200; ++job) {
    HandOff hand_off(worker.ctrl);
    worker.input = job;
    hand_off.Start();
  }
  { const HandOff last(worker.ctrl); }
  worker.ctrl.running = false;
  PreviewDestroyThread(&worker.ctrl);
  ASSERT_EQ(worker.seen.size(), 200U);
  for (int job = 1; job <= 200; ++job) EXPECT_EQ(worker.seen[job - 1], job);
}

// `done` says that the last job handed over has ended: not yet after the start, not while a job
// waits, and again after it. A stop drops a job that has not begun; a block never started stops
// at once.
TEST(HostThreadsTest, DoneFollowsTheJobsAndAStopDropsOneNotBegun) {
  struct Worker {
    stThreadCtrl ctrl;
    std::atomic<int> runs{0};
  } worker;
  const auto body = [](void* arg) -> void* {
    auto& w = *static_cast<Worker*>(arg);
    ServeJobs(w.ctrl, "Worker", [&] { ++w.runs; });
    return nullptr;
  };
  ASSERT_EQ(PreviewInitThread(&worker.ctrl, body, &worker), 0);
  EXPECT_FALSE(worker.ctrl.done());
  {
    HandOff hand_off(worker.ctrl);
    hand_off.Start();
  }
  { const HandOff after(worker.ctrl); }
  EXPECT_TRUE(worker.ctrl.done());
  EXPECT_EQ(worker.runs, 1);

  {
    // Handed over and stopped before the thread could take the mutex again.
    const std::lock_guard lock(worker.ctrl.mutex);
    worker.ctrl.flags.store({0, 1});
    worker.ctrl.running = false;
  }
  EXPECT_EQ(PreviewDestroyThread(&worker.ctrl), 0);
  EXPECT_EQ(worker.runs, 1);
  EXPECT_FALSE(worker.ctrl.go());

  stThreadCtrl never_started;
  EXPECT_EQ(PreviewDestroyThread(&never_started), 0);
}

}  // namespace
}  // namespace zolvic
