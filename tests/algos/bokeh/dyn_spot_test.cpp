#include "algos/bokeh/core/dyn_spot.h"

#include <adreno/adreno_stand_in.h>

#include <deque>

#include "algos/bokeh/bokeh_test.h"
#include "basic/runtime/opencl/tuning.h"
#include "support/faults.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

const cv::Size kSize = {82, 70};
const cv::Point kCentre = {41, 35};

struct BackEnd {
  int impl;
  Memory memory;
};

// One bright, coloured pixel 25 to the right of the centre.
class DynSpotTest : public EngineTest, public testing::WithParamInterface<BackEnd> {
 protected:
  struct Streak {
    cv::Range radius{INT_MAX, INT_MIN};
    cv::Range degrees{INT_MAX, INT_MIN};
    int pixels = 0;
  };

  void SetUp() override {
    EngineTest::SetUp();
    if (GetParam().impl == ZOLVIC_IMPL_OPENCL) ZOLVIC_SKIP_WITHOUT_OPENCL();
    cv::Mat1b frame(kSize.height * 3 / 2, kSize.width, 20);
    frame(kCentre.y, kCentre.x + 25) = 240;
    frame.at<cv::Vec2b>(kSize.height + kCentre.y / 2, (kCentre.x + 25) / 2) = {90, 170};
    // The kernels read all three at the source's pitch.
    const bool gpu = GetParam().impl == ZOLVIC_IMPL_OPENCL;
    mats_.emplace_back(frame, 6, GetParam().memory);
    mats_.emplace_back(cv::Mat1b(kSize, 100), gpu ? 6 : 1, GetParam().memory);
    mats_.emplace_back(frame.size(), CV_8U, gpu ? 6 : 14, GetParam().memory);
    for (int i = 0; i < 3; ++i) {
      ZolvicGetImg(mats_[i].get(), &imgs_[i], i == 1 ? ZOLVIC_IMG_GRAY : ZOLVIC_IMG_NV12);
    }
  }
  void TearDown() override {
    mats_.clear();
    EngineTest::TearDown();
  }

  int Draw() { return ZolvicDynSpot(StartBokehFor(GetParam().impl, 0).get(), &param_); }

  // Of the pixels that were brightened, each of which must have the colour too.
  Streak Drawn() {
    EXPECT_EQ(Draw(), 0);
    const cv::Mat out = mats_[2].cv();
    std::vector<cv::Point> lit;
    cv::findNonZero(out.rowRange(0, kSize.height) != mats_[0].cv().rowRange(0, kSize.height), lit);
    Streak streak;
    const auto widen = [](cv::Range& range, double value) {
      range = {std::min(range.start, cvRound(value)), std::max(range.end, cvRound(value))};
    };
    for (const cv::Point p : lit) {
      EXPECT_EQ(out.at<uint8_t>(p), 240);
      EXPECT_EQ(out.at<cv::Vec2b>(kSize.height + p.y / 2, p.x / 2), cv::Vec2b(90, 170));
      widen(streak.radius, cv::norm(p - kCentre));
      widen(streak.degrees, std::atan2(p.y - kCentre.y, p.x - kCentre.x) * 180 / CV_PI);
      ++streak.pixels;
    }
    return streak;
  }

  std::vector<TestMat> mats_;
  ZolvicImg imgs_[3] = {};
  ZolvicDynSpotImages images_ = {imgs_, imgs_ + 1, imgs_ + 2, 0};
  ZolvicDynSpotParam param_ = {0, &images_, 60, 2, 1, 100, 100, -1, 500, 0};
};

TEST_P(DynSpotTest, SpinDrawsAnArcThatEachFrameExtends) {
  for (const int reach : {60, 120}) {
    const Streak streak = Drawn();
    EXPECT_GE(streak.radius.start, 24);
    EXPECT_LE(streak.radius.end, 26);
    EXPECT_NEAR(streak.degrees.start, 2, 2);
    EXPECT_NEAR(streak.degrees.end, reach, 3);
    EXPECT_GT(streak.pixels, 0.8 * 25 * reach * CV_PI / 180);
    ++images_.frame;
  }
}

TEST_P(DynSpotTest, SpiralLeadsOutward) {
  param_.ds_mode = 1;
  param_.angle = -40;
  param_.gain = 0.3;
  // A pixel at radius r takes about 0.21 r + 1 steps inward, so the farthest lies at 32.
  const Streak streak = Drawn();
  EXPECT_NEAR(streak.radius.end, 32, 1);
  EXPECT_NEAR(streak.degrees.start, -40, 8);  // The samples lie some 6 degrees apart.
}

TEST_P(DynSpotTest, MaskAdmitsPixelsAndSamples) {
  mats_[1].cv().rowRange(kCentre.y + 13, kSize.height) = 99;
  EXPECT_NEAR(Drawn().degrees.end, 28, 2);
  param_.sample_threshold = 101;
  EXPECT_EQ(Drawn().pixels, 0);
}

// The portable kernel takes a mask without data for no mask; the GPU has no view of it and
// refuses it after the first frame's copy.
TEST_P(DynSpotTest, AMaskWithoutData) {
  imgs_[1].data[0] = nullptr;
  if (GetParam().impl != ZOLVIC_IMPL_OPENCL) {
    mats_[0].cv().copyTo(mats_[2].cv());
    param_.frame_divisor = 0;
    images_.frame = 5;
    EXPECT_NEAR(Drawn().degrees.end, 60, 3);
    return;
  }
  const Reports reports;
  EXPECT_EQ(Draw(), ZOLVIC_ERR_UNKNOWN);
  ExpectReported(reports, {{ZOLVIC_ERR_NULL_PTR, "img_gray_2_mat", "null ptr"},
                           {ZOLVIC_ERR_UNKNOWN, "ZolvicGetMat", "gray"},
                           {ZOLVIC_ERR_NO_MEM, "DynSpotOpencl", "ZolvicGetMat error"}});
  EXPECT_TRUE(MatsNear(mats_[2].cv(), mats_[0].cv(), 0));
}

TEST_P(DynSpotTest, RefusesBeforeWriting) {
  const ZolvicDynSpotParam good = param_;
  param_.gain = 1e9;
  EXPECT_NE(Draw(), 0);
  param_ = good;
  imgs_[1].width -= 2;
  EXPECT_NE(Draw(), 0);
  for (ZolvicImg& img : imgs_) img.width = -2;
  EXPECT_NE(Draw(), 0);
  EXPECT_TRUE(mats_[2].untouched());
}

// The first frame's copy comes before the mode is looked at; the GPU then reports the mode and
// draws nothing, without a failure.
TEST_P(DynSpotTest, AnUnknownModeLeavesTheFirstFramesCopy) {
  param_.ds_mode = 2;
  const Reports reports;
  const bool gpu = GetParam().impl == ZOLVIC_IMPL_OPENCL;
  EXPECT_EQ(Draw(), gpu ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN);
  if (gpu) {
    ExpectReported(reports, {{ZOLVIC_ERR_BAD_ARG, "DynSpotOpencl", "unsupport ds_mode"}});
  } else {
    ExpectReported(reports, {{ZOLVIC_ERR_BAD_ARG, "DynSpotNone", "error dynspot type"},
                             {ZOLVIC_ERR_UNKNOWN, "BokehTargetNoneDynSpot", "DynSpotNone fail"}});
  }
  EXPECT_TRUE(MatsNear(mats_[2].cv(), mats_[0].cv(), 0));
}

INSTANTIATE_TEST_SUITE_P(Portable, DynSpotTest,
                         testing::Values(BackEnd{ZOLVIC_IMPL_NONE, Memory::kGuarded}));

using DynSpotKernelTest = EngineTest;

// Any format but the semi-planar ones is three interleaved channels in the first plane, each of
// which takes its own maximum along the arcs.
TEST_F(DynSpotKernelTest, DrawsThreeInterleavedChannelsOfAnyFormat) {
  const cv::Vec3b ground = {20, 50, 20}, spot = {240, 10, 200}, lit = {240, 50, 200};
  cv::Mat3b frame(kSize, ground);
  frame(kCentre.y, kCentre.x + 25) = spot;
  TestMat src(frame), mask(cv::Mat1b(kSize, 100));
  const BokehPtr bokeh = StartBokehFor(ZOLVIC_IMPL_NONE);
  std::vector<cv::Mat3b> drawn;
  for (const uint32_t code : {ZOLVIC_IMG_RGB, ZOLVIC_IMG_NUMERIC, ZOLVIC_IMG_RAW}) {
    TestMat dst(kSize, CV_8UC3);
    ZolvicImg imgs[3] = {src.img(ZOLVIC_IMG_RGB), mask.img(), dst.img(ZOLVIC_IMG_RGB)};
    imgs[0].format = imgs[2].format = code;
    ZolvicDynSpotImages images = {imgs, imgs + 1, imgs + 2, 0};
    ZolvicDynSpotParam param = {0, &images, 60, 2, 1, 100, 100, -1, 500, 0};
    ASSERT_EQ(DynSpotNone(bokeh.get(), &param), ZOLVIC_OK) << code;
    drawn.push_back(dst.cv().clone());
  }
  EXPECT_TRUE(MatsNear(drawn[1], drawn[0], 0) && MatsNear(drawn[2], drawn[0], 0));
  int streak = 0;
  for (const cv::Vec3b& pixel : drawn[0]) {
    EXPECT_TRUE(pixel == ground || pixel == lit) << pixel;
    streak += pixel == lit;
  }
  EXPECT_GT(streak, 0.8 * 25 * 60 * CV_PI / 180);
}

// Called by itself, the portable kernel refuses before its first write a record without its
// images, a first plane whose rows cannot hold three channels, a destination that is its source
// (whose pixels would sample what others had already drawn), and semi-planar images of odd size,
// whose last column or row has no chroma in a plane of W x H / 2 bytes.
TEST_F(DynSpotKernelTest, RefusesWhatItCannotDraw) {
  const cv::Mat1b frame(kSize.height * 3 / 2, kSize.width, 20);
  TestMat src(frame), mask(cv::Mat1b(kSize, 100)), dst(frame.size(), CV_8U);
  const BokehPtr bokeh = StartBokehFor(ZOLVIC_IMPL_NONE);
  ZolvicImg imgs[3] = {src.img(ZOLVIC_IMG_NV12), mask.img(), dst.img(ZOLVIC_IMG_NV12)};
  ZolvicImg grey[3] = {imgs[0], imgs[1], imgs[2]};
  grey[0].format = grey[2].format = ZOLVIC_IMG_GRAY;
  ZolvicImg narrow[3] = {imgs[0], imgs[1], imgs[2]}, short_[3] = {imgs[0], imgs[1], imgs[2]};
  for (int i = 0; i < 3; ++i) {
    --narrow[i].width;
    --short_[i].height;
  }
  const ZolvicDynSpotParam good = {0, nullptr, 60, 2, 1, 100, 100, -1, 500, 0};
  struct Drawing {
    ZolvicDynSpotImages images;
    ZolvicDynSpotParam param;
  };
  std::deque<Drawing> drawings;  // Each case keeps its own.
  const auto draw = [&](ZolvicDynSpotImages images, bool with_images = true) {
    Drawing& d = drawings.emplace_back(Drawing{images, good});
    d.param.images = with_images ? &d.images : nullptr;
    return [&d, handle = bokeh.get()] { return DynSpotNone(handle, &d.param); };
  };
  const auto first = draw({imgs, imgs + 1, imgs + 2, 0});
  const ReportCase cases[] = {
      {"no handle", [&] { return DynSpotNone(nullptr, &drawings[0].param); }, ZOLVIC_ERR_NULL_PTR,
       "DynSpotNone", "null ptr"},
      {"no record", [&] { return DynSpotNone(bokeh.get(), nullptr); }, ZOLVIC_ERR_NULL_PTR,
       "DynSpotNone", "null ptr"},
      {"no images", draw({imgs, imgs + 1, imgs + 2, 0}, false), ZOLVIC_ERR_NULL_PTR, "DynSpotNone",
       "null ptr"},
      {"no mask", draw({imgs, nullptr, imgs + 2, 0}), ZOLVIC_ERR_NULL_PTR, "DynSpotNone",
       "null ptr"},
      {"one channel", draw({grey, grey + 1, grey + 2, 0}), ZOLVIC_ERR_BAD_ARG, "DynSpotNone",
       "bad mat param"},
      {"in place", draw({imgs, imgs + 1, imgs, 0}), ZOLVIC_ERR_BAD_ARG, "DynSpotNone",
       "bad mat param"},
      {"odd width", draw({narrow, narrow + 1, narrow + 2, 0}), ZOLVIC_ERR_BAD_ARG, "DynSpotNone",
       "bad mat param"},
      {"odd height", draw({short_, short_ + 1, short_ + 2, 0}), ZOLVIC_ERR_BAD_ARG, "DynSpotNone",
       "bad mat param"},
  };
  ExpectReports(cases, [&](const ReportCase& c) {
    EXPECT_TRUE(dst.untouched() && MatsNear(src.cv(), frame, 0)) << c.what;
  });
  EXPECT_EQ(first(), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(dst.cv(), frame, 0));
}

class DynSpotGpuTest : public DynSpotTest {};

TEST_P(DynSpotGpuTest, DrawsAfterAFailedCall) {
  for (const char* function : {"clCreateBuffer", "clEnqueueNDRangeKernel"}) {
    FaultGuard faults;
    faults.FailClCall(1, function);
    EXPECT_EQ(Draw(), ZOLVIC_ERR_UNKNOWN) << function;
    EXPECT_NEAR(Drawn().degrees.end, 60, 3) << function;
  }
}

// A failed run is reported by its step under the runner's name, then as the call's failure; an
// output that does not come back to the host fails its copy.
TEST_P(DynSpotGpuTest, ReportsAFailedRunByItsSteps) {
  const bool svm = GetParam().memory == Memory::kSvm;
  const struct {
    const char* function;
    ExpectedReports reports;
  } cases[] = {
      {"clCreateBuffer",
       {{ZOLVIC_ERR_UNKNOWN, svm ? "InitClBufferWithSvmMem" : "InitClBufferWithIonMem",
         "clCreateBuffer fail"},
        {ZOLVIC_ERR_UNKNOWN, "DynSpotClKernelRunBuffer", "ZolvicInitClBuffer fail"},
        {ZOLVIC_ERR_UNKNOWN, "DynSpotOpencl", "kernels run error"}}},
      {"clEnqueueNDRangeKernel",
       {{ZOLVIC_ERR_UNKNOWN, "ZolvicRunClKernel", "clEnqueueNDRangeKernel fail"},
        {ZOLVIC_ERR_UNKNOWN, "DynSpotClKernelRunBuffer", "ZolvicRunClKernel fail"},
        {ZOLVIC_ERR_UNKNOWN, "DynSpotOpencl", "kernels run error"}}},
      {"clEnqueueSVMMap",
       {{ZOLVIC_ERR_UNKNOWN, "ZolvicClMapSvmMem", "clEnqueueSVMMap fail"},
        {ZOLVIC_ERR_UNKNOWN, "DynSpotClKernelRunBuffer", "ZolvicCopyClBuffer2HostMat fail"},
        {ZOLVIC_ERR_UNKNOWN, "DynSpotOpencl", "kernels run error"}}},
  };
  for (const auto& c : cases) {
    if (!svm && c.function == std::string("clEnqueueSVMMap")) continue;
    FaultGuard faults;
    faults.FailClCall(1, c.function);
    const Reports reports;
    EXPECT_EQ(Draw(), ZOLVIC_ERR_UNKNOWN) << c.function;
    ExpectReported(reports, c.reports, c.function);
  }
}

// The times are read and the tuning fed only once the destination is back with the host: a
// destination that does not come back leaves the tuning record as it was.
TEST_P(DynSpotGpuTest, TunesOnlyOnceTheDestinationIsBack) {
  ZolvicClTuneParam tune{};
  tune.size = sizeof tune;
  tune.min_local_size = tune.tune_local_size = {2, {1, 1}};
  tune.last_time = -1;
  const BokehPtr bokeh = StartBokehFor(GetParam().impl, 0);
  ASSERT_EQ(DynSpotOpencl(bokeh.get(), &param_, 1, &tune), ZOLVIC_OK);
  EXPECT_GE(tune.last_time, 0);
  if (GetParam().memory != Memory::kSvm) return;
  tune.last_time = -1;
  FaultGuard faults;
  faults.FailClCall(1, "clEnqueueSVMMap");
  const Reports reports;
  EXPECT_EQ(DynSpotOpencl(bokeh.get(), &param_, 1, &tune), ZOLVIC_ERR_UNKNOWN);
  EXPECT_TRUE(reports.Has(ZOLVIC_ERR_UNKNOWN, "DynSpotClKernelRunBuffer",
                          "ZolvicCopyClBuffer2HostMat fail"))
      << reports.Describe();
  EXPECT_EQ(tune.last_time, -1);
}

// The kernels run in groups of 16 x 16 items: a kernel whose work-group limit is smaller refuses
// the run, which fails the call with its steps' reports and draws nothing.
TEST_P(DynSpotGpuTest, RunsInGroupsOf16By16OrNotAtAll) {
  ASSERT_EQ(Draw(), ZOLVIC_OK);
  EXPECT_EQ(stand_in::LastClLaunch().local, (std::array<size_t, 3>{16, 16, 0}));
  const cv::Mat drawn = mats_[2].cv().clone();
  SetWorkGroupLimit(255);
  images_.frame = 1;
  const Reports reports;
  EXPECT_EQ(Draw(), ZOLVIC_ERR_UNKNOWN);
  ExpectReported(reports, LocalSizeRefused("DynSpotClKernelRunBuffer", "DynSpotOpencl"));
  EXPECT_TRUE(MatsNear(mats_[2].cv(), drawn, 0));
}

// The kernels find the chroma right under the luma, and the mask and the destination at the
// source's pitch.
TEST_P(DynSpotGpuTest, RefusesChromaThatLiesApartAndOtherPitches) {
  TestMat chroma(cv::Size(kSize.width, kSize.height / 2), CV_8U, 6, GetParam().memory);
  imgs_[2].data[1] = chroma->data;
  EXPECT_EQ(Draw(), ZOLVIC_ERR_BAD_ARG);
  EXPECT_TRUE(mats_[2].untouched() && chroma.untouched());
  ZolvicGetImg(mats_[2].get(), &imgs_[2], ZOLVIC_IMG_NV12);

  TestMat mask(cv::Mat1b(kSize, 100), 1, GetParam().memory);
  ZolvicGetImg(mask.get(), &imgs_[1], ZOLVIC_IMG_GRAY);
  EXPECT_EQ(Draw(), ZOLVIC_ERR_BAD_ARG);
  EXPECT_TRUE(mats_[2].untouched());
}

// Called by itself, the GPU's back end refuses a record without its images, and images that
// overlap, whose pixels would sample what others had already drawn, before its first write.
TEST_P(DynSpotGpuTest, RefusesWhatItCannotDraw) {
  const BokehPtr bokeh = StartBokehFor(ZOLVIC_IMPL_OPENCL, 0);
  ZolvicDynSpotImages no_mask = images_;
  no_mask.mask = nullptr;
  ZolvicDynSpotParam without_mask = param_;
  without_mask.images = &no_mask;
  ZolvicDynSpotParam without_images = param_;
  without_images.images = nullptr;

  TestMat shared(cv::Size(kSize.width, kSize.height * 3 / 2 + 2), CV_8U, 6, GetParam().memory);
  ZolvicImg below = imgs_[0], above = imgs_[0];
  const int pitch = shared->pitch;
  ASSERT_EQ(pitch, imgs_[1].pitch[0]);
  for (ZolvicImg* img : {&below, &above}) {
    img->pitch[0] = img->pitch[1] = pitch;
    img->data[0] = shared->data + (img == &above ? 2 * pitch : 0);
    img->data[1] = img->data[0] + kSize.height * pitch;
  }
  ZolvicDynSpotImages overlapping = {&below, imgs_ + 1, &above, 0};
  ZolvicDynSpotParam overlap = param_;
  overlap.images = &overlapping;

  const auto draw = [&](ZolvicBokehHandle* handle, ZolvicDynSpotParam* param) {
    return [=] { return DynSpotOpencl(handle, param); };
  };
  const ReportCase cases[] = {
      {"no handle", draw(nullptr, &param_), ZOLVIC_ERR_NULL_PTR, "DynSpotOpencl", "null ptr"},
      {"no record", draw(bokeh.get(), nullptr), ZOLVIC_ERR_NULL_PTR, "DynSpotOpencl", "null ptr"},
      {"no images", draw(bokeh.get(), &without_images), ZOLVIC_ERR_NULL_PTR, "DynSpotOpencl",
       "null ptr"},
      {"no mask", draw(bokeh.get(), &without_mask), ZOLVIC_ERR_NULL_PTR, "DynSpotOpencl",
       "null ptr"},
      {"overlapping images", draw(bokeh.get(), &overlap), ZOLVIC_ERR_BAD_ARG, "DynSpotOpencl",
       "bad mat param"},
  };
  ExpectReports(cases, [&](const ReportCase& c) {
    EXPECT_TRUE(mats_[2].untouched() && shared.untouched()) << c.what;
  });
}

// Without a period every frame draws the first stretch, as a period longer than the frame count
// does.
TEST_P(DynSpotGpuTest, NoPeriodDrawsTheFirstStretch) {
  const cv::Mat start = mats_[2].cv().clone();
  images_.frame = 7;
  param_.frame_divisor = 0;
  ASSERT_EQ(Draw(), ZOLVIC_OK);
  const cv::Mat unperiodic = mats_[2].cv().clone();
  start.copyTo(mats_[2].cv());
  param_.frame_divisor = 100;
  ASSERT_EQ(Draw(), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(mats_[2].cv(), unperiodic));
  EXPECT_FALSE(MatsNear(unperiodic, start));
}

// A whole turn more draws the same frame.
TEST_P(DynSpotGpuTest, AnglesWrapAtAFullTurn) {
  ASSERT_EQ(Draw(), ZOLVIC_OK);
  const cv::Mat once = mats_[2].cv().clone();
  param_.angle += 360;
  ASSERT_EQ(Draw(), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(mats_[2].cv(), once));
}

const auto kOnGpu = testing::Values(BackEnd{ZOLVIC_IMPL_OPENCL, Memory::kIon},
                                    BackEnd{ZOLVIC_IMPL_OPENCL, Memory::kSvm});
INSTANTIATE_TEST_SUITE_P(OpenCl, DynSpotTest, kOnGpu);
INSTANTIATE_TEST_SUITE_P(OpenCl, DynSpotGpuTest, kOnGpu);

}  // namespace
}  // namespace zolvic
