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
#include "support/report_seam.h"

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

// Settings out of their range and images of two sizes give no pairs, and nothing is reported: left
// to OpenCV they would end in its exceptions. A zoom so large that its window would have no pixel,
// and more pyramid levels than any image has, still match.
TEST(MatchTest, SettingsAtTheirEdgesGiveListsAndNoReport) {
  const CardScene scene({360, 270}, 4, 40);
  const cv::Mat smaller = scene.aux(cv::Rect(0, 0, 300, 200)).clone();
  const OptFlowMatchParams usual = {800, 1.06F, 4, 1, 1, 21, 3, 0.01F};
  struct Case {
    const char* name;
    void (*edit)(OptFlowMatchParams&);
    bool smaller_aux;
    bool matches;
  };
  const Case cases[] = {
      {"smaller auxiliary image", [](OptFlowMatchParams&) {}, true, false},
      {"smaller auxiliary image, no zoom", [](OptFlowMatchParams& p) { p.f_proc = 0; }, true,
       false},
      {"window of 2", [](OptFlowMatchParams& p) { p.paramG = 2; }, false, false},
      {"window beyond the image", [](OptFlowMatchParams& p) { p.paramG = 2000000000; }, false,
       false},
      {"negative level", [](OptFlowMatchParams& p) { p.paramH = -1; }, false, false},
      {"quality 0", [](OptFlowMatchParams& p) { p.paramI = 0; }, false, false},
      {"no corners asked for", [](OptFlowMatchParams& p) { p.featureNum = 0; }, false, false},
      {"window wider than the image", [](OptFlowMatchParams& p) { p.f_proc = 0.5F; }, false, false},
      {"infinite zoom", [](OptFlowMatchParams& p) { p.f_proc = INFINITY; }, false, true},
      {"all levels", [](OptFlowMatchParams& p) { p.paramH = INT32_MAX; }, false, true},
  };
  for (const Case& test : cases) {
    OptFlowMatchParams params = usual;
    test.edit(params);
    const Reports reports;
    CvPoints main;
    CvPoints aux;
    optFlowMatch(scene.main, test.smaller_aux ? smaller : scene.aux, main, aux, params, false);
    EXPECT_TRUE(reports.All().empty()) << test.name << reports.Describe();
    EXPECT_EQ(main.size(), aux.size()) << test.name;
    EXPECT_EQ(main.empty(), !test.matches) << test.name;
  }

  // The image's pyramid ends long before either level.
  CvPoints main[2];
  CvPoints aux[2];
  for (const int i : {0, 1}) {
    OptFlowMatchParams params = usual;
    params.paramH = i == 0 ? 30 : INT32_MAX;
    optFlowMatch(scene.main, scene.aux, main[i], aux[i], params, false);
  }
  EXPECT_EQ(main[0], main[1]);
  EXPECT_EQ(aux[0], aux[1]);
}

}  // namespace
}  // namespace zolvic::rectify
