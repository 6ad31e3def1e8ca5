// The resizes that run whole as one task on the pool.
#include "basic/mat/core/operands.h"
#include "basic/resize/resize.h"
#include "support/allocation_seam.h"
#include "support/engine.h"
#include "support/pool_seam.h"
#include "support/report_cases.h"
#include "support/report_seam.h"
#include "support/test_mat.h"

namespace zolvic {
namespace {

using ResizeTaskTest = EngineTest;

// The run with a thread count of 0 gives the reference pixels. With a count of 1, a task that is
// let through must reproduce them, and a refused one must return an error and write nothing, so
// there is no falling back to a run on the caller's thread.
TEST_F(ResizeTaskTest, ANeonResizeWithAThreadCountIsOneTaskAndItsRefusalFails) {
  const cv::Mat src = RandomMat({31, 17}, CV_8U);
  // The fill of 7 makes an untouched destination recognisable: after a refusal all 9 * 13 = 117
  // bytes must still be 7.
  cv::Mat alone(9, 13, CV_8U, cv::Scalar(7));
  ZolvicMat in = AsMat(src), out = AsMat(alone);
  int threads = 0;
  ASSERT_EQ(ZolvicResizeImpl(&in, &out, ZOLVIC_RESIZE_BILINEAR, ZOLVIC_IMPL_NEON, &threads),
            ZOLVIC_OK);
  for (const int refused : {0, 1}) {
    cv::Mat dst(9, 13, CV_8U, cv::Scalar(7));
    ZolvicMat banded = AsMat(dst);
    // The count goes in by address, so each pass sets it again before its call.
    threads = 1;
    Reports reports;
    // The entry answers the one submission expected: 0 lets it through, 1 refuses it.
    const PoolSeam seam(
        {refused}, [](const ZolvicTask& task) { EXPECT_EQ(task.callback, ResizeTaskCallBack); });
    EXPECT_EQ(ZolvicResizeImpl(&in, &banded, ZOLVIC_RESIZE_BILINEAR, ZOLVIC_IMPL_NEON, &threads),
              refused ? ZOLVIC_ERR_UNKNOWN : ZOLVIC_OK);
    EXPECT_EQ(seam.submissions(), 1);
    EXPECT_TRUE(MatsNear(dst, refused ? cv::Mat(9, 13, CV_8U, cv::Scalar(7)) : alone));
    if (refused) {
      ExpectReported(reports, {{kAnyCode, "ZolvicWorkerPoolAddTask", "task list full"},
                               {-1, "ZolvicResizeNeon", "ZolvicWorkerPoolAddTask failed"}});
    } else {
      ExpectReported(reports, {});
    }
  }
}

// On the pool the task's record stays on the caller's stack: the one block asked for is the task
// token, where the kernel (a halving) asks for none.
TEST_F(ResizeTaskTest, ANeonResizeOnThePoolAsksForTheTaskTokenAlone) {
  // The source is 64 wide and 8 high, while the destination is given as 4 rows by 32 columns, so
  // both axes halve exactly.
  const cv::Mat src = RandomMat({64, 8}, CV_8U);
  cv::Mat dst(4, 32, CV_8U);
  ZolvicMat in = AsMat(src), out = AsMat(dst);
  for (const int threads : {0, 1}) {
    SCOPED_TRACE(threads);
    // Starting at -1 keeps a count that was never filled in from passing for the 0 expected
    // without threads.
    int count = threads, allocations = -1;
    EXPECT_EQ(WhileCounting(
                  [&] {
                    return ZolvicResizeImpl(&in, &out, ZOLVIC_RESIZE_AREA, ZOLVIC_IMPL_NEON,
                                            &count);
                  },
                  0, &allocations),
              ZOLVIC_OK);
    EXPECT_EQ(allocations, threads);
  }
}

TEST_F(ResizeTaskTest, ANormalisingResizeIsOneTaskAndItsRefusalIsReportedByItsKernel) {
  const cv::Mat bgr = RandomMat({8, 6}, CV_8UC3), y = RandomMat({8, 6}, CV_8U);
  const cv::Mat uv = RandomMat({4, 3}, CV_8UC2);
  const struct {
    const char* kernel;
    const char* dispatcher;
    std::function<int(ZolvicMat*)> resize;
  } cases[] = {
      {"ResizeNormNearestU8C3Comm", "ZolvicResizeNormNeon",
       [&](ZolvicMat* dst) {
         ZolvicMat in = AsMat(bgr);
         return ZolvicResizeNorm(&in, dst, ZOLVIC_RESIZE_NEAREST, 255);
       }},
      {"NearestNromNv21To444None", "ResizeYuvNormNone",
       [&](ZolvicMat* dst) {
         ZolvicMat luma = AsMat(y), chroma = AsMat(uv);
         return ZolvicResizeYuvNorm(&luma, &chroma, dst, ZOLVIC_CHROMA_NV21, 255);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kernel);
    cv::Mat alone(4, 4, CV_32FC3, cv::Scalar::all(7)), dst = alone.clone();
    ZolvicMat whole = AsMat(alone), banded = AsMat(dst);
    {
      // This seam ends with its block, before the refusing one below is set up, so each seam sees
      // the submission of one call.
      const PoolSeam seam;
      ASSERT_EQ(c.resize(&whole), ZOLVIC_OK);
      EXPECT_EQ(seam.submissions(), 1);
    }
    Reports reports;
    const PoolSeam seam({1});
    EXPECT_EQ(c.resize(&banded), ZOLVIC_ERR_UNKNOWN);
    EXPECT_TRUE(MatsNear(dst, cv::Mat(4, 4, CV_32FC3, cv::Scalar::all(7))));
    // The dispatcher reports its table row, whose name lacks the Comm ending for the BGR kernel;
    // the 4:2:0 row and its kernel share one name.
    const char* row =
        c.kernel == std::string("ResizeNormNearestU8C3Comm") ? "ResizeNormNearestU8C3" : c.kernel;
    ExpectReported(reports, {{kAnyCode, "ZolvicWorkerPoolAddTask", "task list full"},
                             {-4, c.kernel, "ZolvicWorkerPoolAddTask fail"},
                             {-1, c.dispatcher, row}});
  }
}

// A worker function that fails on the pool is reported there once more.
TEST_F(ResizeTaskTest, AFailureOnThePoolIsATaskError) {
  // A luma width of 7 is odd, which the worker function finds only when it runs, so the submission
  // itself succeeds. The failure then climbs three levels, each with its own code: -5 from the
  // function, -4 from the kernel that waited for the task, and -1 from the dispatcher.
  const cv::Mat y = RandomMat({7, 6}, CV_8U), uv = RandomMat({3, 3}, CV_8UC2);
  cv::Mat dst(4, 4, CV_32FC3, cv::Scalar::all(7));
  ZolvicMat luma = AsMat(y), chroma = AsMat(uv), out = AsMat(dst);
  Reports reports;
  EXPECT_EQ(ZolvicResizeYuvNorm(&luma, &chroma, &out, ZOLVIC_CHROMA_NV12, 255), ZOLVIC_ERR_UNKNOWN);
  ExpectReported(reports, {{-5, "NearestNromNv12To444NoneFunc", "y width & height must align to 2"},
                           {-4, "NearestNromNv12To444None", "task: error\n"},
                           {-1, "ResizeYuvNormNone", "NearestNromNv12To444None"}});
}

}  // namespace
}  // namespace zolvic
