// The matching's own promise about threads: all its work is the calling thread's.
#include "preview/rectify/library/match.h"

#include <time.h>

#include <opencv2/core/utility.hpp>

#include "stage.h"
#include "support/preview_scene.h"

namespace zolvic::rectify {
namespace {

double Milliseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return now.tv_sec * 1e3 + now.tv_nsec * 1e-6;
}

// With OpenCV's pool at its default size, another thread's share of the work would show as
// processor time of the process beyond the calling thread's.
TEST(MatchTest, RunsOnTheCallingThreadOnly) {
  const int threads = cv::getNumThreads();
  cv::setNumThreads(-1);
  const CardScene scene({360, 270}, 4, 40);
  CvPoints main;
  CvPoints aux;
  const double process = Milliseconds(CLOCK_PROCESS_CPUTIME_ID);
  const double thread = Milliseconds(CLOCK_THREAD_CPUTIME_ID);
  for (int i = 0; i < 3; ++i) {
    main.clear();
    aux.clear();
    optFlowMatch(scene.main, scene.aux, main, aux, {800, 1.06F, 4, 1, 1, 21, 3, 0.01F}, false);
  }
  const double on_this_thread = Milliseconds(CLOCK_THREAD_CPUTIME_ID) - thread;
  const double in_all = Milliseconds(CLOCK_PROCESS_CPUTIME_ID) - process;
  cv::setNumThreads(threads);
  EXPECT_GT(main.size(), 100U);
  EXPECT_LT(in_all, 1.1 * on_this_thread + 2);
}

}  // namespace
}  // namespace zolvic::rectify
