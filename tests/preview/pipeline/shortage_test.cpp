// Each request for memory or for a thread is refused in turn.

#include "shortage.h"

#include <android/log.h>

#include <set>

#include "basic/filter/filter.h"
#include "basic/resize/resize.h"
#include "host.h"
#include "preview/depth/smoothing.h"
#include "preview/pipeline/engine.h"
#include "zolvic/helpers.h"

namespace zolvic {
namespace {

using Errors = std::set<std::string>;

// In the order in which they follow a calibration frame.
enum Job { kCalibration, kStereo, kRefine, kBlurAlone };

// Fine enough a depth that a small frame has corners to match.
Host SmallHost(int blur_mode = 2) {
  return Host({{"/StructS/StructC/paramD1", "1"},
               {"/StructS/StructC/paramD2", "2"},
               {"/StructS/StructH/paramD2", "2"},
               {"/StructTC/Struct_4_3", R"({"paramWS": 29, "paramD": 29})"},
               {"/StructE/paramM", std::to_string(blur_mode)}},
              0, kSmallPreviewSize);
}

// Unlike Host::Send, this asks for no memory of its own.
void RunFrame(Host& host) {
  ZOLVIC_PreviewBokeh_Proc(&host.engine, host.frame);
  host.Settle();
}

// Returns the errors that a frame with that job logs, or nothing if it makes fewer requests.
// An `nth` of 0 refuses none.
std::optional<Errors> RefuseInFrame(Host& host, Job job, int nth) {
  stPreviewEngine& engine = *static_cast<stPreviewEngine*>(host.engine);
  RestartJobCycle();
  const uint8_t low = 0;
  for (int i = 0; i < job; ++i) ZOLVIC_PreviewBokehTimingCtrl(&engine, &engine.prevTrigger, &low);
  // With neither the last alignment nor the last radius maps to keep, the whole job runs.
  engine.rectify.rectParams.H[5] = 20;
  host.frame.touchX ^= 1;

  const stand_in::LogCapture log;
  if (!RefusingRequest(nth, [&] { RunFrame(host); })) return {};
  Errors errors;
  for (const stand_in::LogLine& line : log.Lines()) {
    if (line.priority == ANDROID_LOG_ERROR) errors.insert(line.text);
  }
  return errors;
}

// The requests of the person mask's input, which examines none of its steps and reports nothing.
int SilentRequests(Host& host) {
  stAIMaskCtx& mask = static_cast<stPreviewEngine*>(host.engine)->aiMask;
  if (!mask.input) return 0;
  int count = 0;
  while (RefusingRequest(count + 1, [&] {
    YUV_Resize_CVT2RGB_Normalization(mask.input, mask.work256b.get(), mask.work256a.get(),
                                     PlaneOf<float>(*mask.tensorIn).data);
  })) {
    ++count;
  }
  return count;
}

// The requests of the clone that the refine job's smoothing works on, and the guide's median when
// it runs: a clone reports its own failure, which logs nothing, and the step goes on without it.
int SilentCloneRequests(Host& host) {
  stPreviewDepth& depth = static_cast<stPreviewEngine*>(host.engine)->depthJob.context;
  const auto requests = [](const ZolvicImg* img) {
    int count = 0;
    while (RefusingRequest(count + 1, [&] { ImgPtr(ZolvicCloneImg(img)); })) ++count;
    return count;
  };
  return requests(depth.refined) + (depth.solve.guideMedian == 1 ? requests(depth.mainD2) : 0);
}

// The requests of the refine job's steps whose statuses it does not examine: the disparity's
// scaling to the refine size, the blurs of the mask before its gradient, and the smoothing's filter
// and median of their clone.
int SilentStepRequests(Host& host) {
  stPreviewDepth& depth = static_cast<stPreviewEngine*>(host.engine)->depthJob.context;
  const stMaskTagParams& tagging = depth.stereo.tagParams;
  const ImgPtr blurred(CreateGrayImg(SizeOf(*depth.mask)));
  const ImgPtr filtered(ZolvicCloneImg(depth.refined));
  const ImgPtr smoothed(ZolvicCloneImg(depth.refined));
  const auto requests = [](FunctionRef<void()> step) {
    int count = 0;
    while (RefusingRequest(count + 1, step)) ++count;
    return count;
  };
  const auto spread = static_cast<float>(tagging.blurSigma);
  float border_value[4] = {};
  int count = 0;
  if (depth.D1 != depth.D2) {
    count += requests([&] { ZolvicResize(depth.dispD1, filtered.get(), ZOLVIC_RESIZE_NEAREST); });
  }
  for (int pass = 0; pass <= std::max(tagging.blurRepeats, 0); ++pass) {
    count += requests([&] {
      ZolvicGaussianBlur(pass == 0 ? depth.mask : blurred.get(), blurred.get(), tagging.blurKsize,
                         spread, spread, ZOLVIC_BORDER_CONSTANT, border_value);
    });
  }
  count += requests([&] { FilterDT(nullptr, filtered.get(), 1, 12, 12); });
  count += requests([&] { ZolvicMedianFilter(filtered.get(), smoothed.get(), 5); });
  return count;
}

// The requests of the full-size map's scaling, which ends the blur's radius or focus maps and
// whose status they do not pass on.
int SilentBlurRequests(Host& host) {
  stBokehPreview& blur = static_cast<stPreviewEngine*>(host.engine)->bokehJob.context;
  int count = 0;
  while (RefusingRequest(count + 1,
                         [&] { ZolvicResize(blur.mapD2, blur.mapFull, ZOLVIC_RESIZE_BILINEAR); }))
    ++count;
  return count;
}

// Each refusal must be logged, but for those of the person mask's input, of the depth clones and of
// the steps whose statuses go unexamined on refine frames, and of the full-size map's scaling, and
// the frame after the last must be as any other.
void RefuseEachInFrame(Host& host, Job job) {
  // The other jobs run without the blur, so that their requests come in one order.
  host.frame.apertureLevel = job == kBlurAlone ? 0 : 24;
  RefuseInFrame(host, job, 0);
  const Errors usual = *RefuseInFrame(host, job, 0);
  const int may_be_silent =
      job == kRefine ? SilentRequests(host) + SilentCloneRequests(host) + SilentStepRequests(host)
      : job == kBlurAlone ? SilentBlurRequests(host)
                          : 0;
  int silent = 0;
  int nth = 1;
  for (; const std::optional<Errors> errors = RefuseInFrame(host, job, nth); ++nth) {
    if (testing::Value(*errors, testing::IsSubsetOf(usual)) && silent < may_be_silent) {
      ++silent;
      continue;
    }
    EXPECT_THAT(*errors, testing::Not(testing::IsSubsetOf(usual)))
        << "request " << nth << " of job " << job;
  }
  EXPECT_GT(nth, 1);
  EXPECT_EQ(RefuseInFrame(host, job, 0), usual);
}

// The parameter says whether the configuration is the accelerated one.
class ShortageTest : public testing::TestWithParam<bool> {
 protected:
  ShortageTest() {
    if (!GetParam()) portable_.emplace();
  }
  void SetUp() override {
    if (GetParam()) ZOLVIC_SKIP_WITHOUT_OPENCL();
  }

  std::optional<WithoutGpu> portable_;
};

TEST_P(ShortageTest, LaunchFailsCleanlyOrGetsBy) {
  Host host = SmallHost();
  ASSERT_EQ(host.Launch(), 0) << host.log.Text();
  host.Destroy();
  const Holdings before = Holdings::Now();
  int failures = 0;
  int status = 0;
  for (int nth = 1; RefusingRequest(nth, [&] { status = host.Launch(); }); ++nth) {
    ASSERT_THAT(status, testing::AnyOf(0, -1, -3)) << nth;
    ASSERT_EQ(host.engine != nullptr, status == 0) << nth;
    if (status != 0) {
      ++failures;
    } else {
      RunFrame(host);
      host.Destroy();
    }
  }
  EXPECT_EQ(status, 0);
  host.Destroy();
  EXPECT_GT(failures, 30);
  ExpectNoMoreHandlesThan(before);
}

TEST_P(ShortageTest, EachJobLogsItsFailureAndRecovers) {
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    Host host = SmallHost(mode);
    ASSERT_EQ(host.Launch(), 0) << host.log.Text();
    for (int i = 0; i < kBlurAlone; ++i) RunFrame(host);
    RefuseInFrame(host, kStereo, 0);  // The blur shows once a job has followed the refine job.
    if (mode == 0) {
      for (const Job job : {kCalibration, kStereo, kRefine}) RefuseEachInFrame(host, job);
    }
    RefuseEachInFrame(host, kBlurAlone);
    for (int i = 0; i < 3; ++i) RunFrame(host);
    EXPECT_FALSE(host.OutputIsSharp());
  }
}

INSTANTIATE_TEST_SUITE_P(Portable, ShortageTest, testing::Values(false));
INSTANTIATE_TEST_SUITE_P(Accelerated, ShortageTest, testing::Values(true));

}  // namespace
}  // namespace zolvic
