// The matching's own promise about threads: all its work is the calling thread's.
#include "preview/rectify/library/match.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>

#include <opencv2/core/utility.hpp>

#include "stage.h"
#include "support/preview_scene.h"

namespace zolvic::rectify {
namespace {

// Nanoseconds that each thread of the process but the calling one has run, by its id.
std::map<std::string, long long> ThreadsRunTime() {
  std::map<std::string, long long> run;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return run;
  for (const dirent* task; (task = readdir(tasks));) {
    const std::string id = task->d_name;
    if (id == "." || id == "..") continue;
    long long nanoseconds = 0;
    if (std::ifstream("/proc/self/task/" + id + "/schedstat") >> nanoseconds) run[id] = nanoseconds;
  }
  closedir(tasks);
  return run;
}

// With OpenCV's pool at its default size, its threads would take part of the tracking.
TEST(MatchTest, RunsOnTheCallingThreadOnly) {
  const int threads = cv::getNumThreads();
  cv::setNumThreads(-1);
  const CardScene scene({360, 270}, 4, 40);
  CvPoints main;
  CvPoints aux;
  // Once first, so that the pool's threads exist before they are watched.
  optFlowMatch(scene.main, scene.aux, main, aux, {800, 1.06F, 4, 1, 1, 21, 3, 0.01F}, false);
  const std::map<std::string, long long> before = ThreadsRunTime();
  for (int i = 0; i < 3; ++i) {
    main.clear();
    aux.clear();
    optFlowMatch(scene.main, scene.aux, main, aux, {800, 1.06F, 4, 1, 1, 21, 3, 0.01F}, false);
  }
  const std::string self = std::to_string(gettid());
  long long own = 0;
  long long others = 0;
  for (const auto& [id, nanoseconds] : ThreadsRunTime()) {
    const auto was = before.find(id);
    (id == self ? own : others) += nanoseconds - (was == before.end() ? 0 : was->second);
  }
  cv::setNumThreads(threads);
  EXPECT_GT(main.size(), 100U);
  // A pool that shared the tracking would take about as long as the calling thread; threads that
  // only wake and spin a while before they sleep again take a small part of it.
  EXPECT_LT(others, own / 5) << own;
}

}  // namespace
}  // namespace zolvic::rectify
