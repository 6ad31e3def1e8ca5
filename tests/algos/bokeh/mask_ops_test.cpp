// The lookup table, the masked blur and the fill judgement.
#include <adreno/adreno_stand_in.h>
#include <opencv2/imgproc.hpp>

#include <climits>

#include "algos/bokeh/bokeh_test.h"
#include "algos/bokeh/core/fill_judgement.h"
#include "basic/runtime/opencl/tuning.h"
#include "support/allocation_seam.h"
#include "support/faults.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

using MaskOpsTest = EngineTest;

TEST_F(MaskOpsTest, LutMatchesOpenCv) {
  const cv::Mat src = RandomMat({67, 45}, CV_8U);
  const cv::Mat table = RandomMat({256, 1}, CV_8U, 2);
  cv::Mat expected;
  cv::LUT(src, table, expected);
  ExpectBackEnds(kCpuImpls, {src, table}, std::vector{expected},
                 [](ZolvicMat* const* in, ZolvicMat* const* out, int impl) {
                   return ZolvicLUT(StartBokehFor(impl).get(), in[0], in[1], out[0], nullptr);
                 });

  // The table is the first 256 bytes from the matrix's data, padding between its rows included.
  TestMat image(src), out(src.size(), CV_8U);
  TestMat padded(RandomMat({16, 16}, CV_8U, 3), 3);
  ASSERT_GT(padded.get()->pitch, 16);
  const cv::Mat bytes(1, 256, CV_8U, padded.get()->data);
  cv::LUT(src, bytes, expected);
  for (const int impl : kCpuImpls) {
    ASSERT_EQ(ZolvicLUT(StartBokehFor(impl).get(), image.get(), padded.get(), out.get(), nullptr),
              ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(out.cv(), expected)) << impl;
  }

  // A block of fewer than 256 bytes is refused.
  TestMat short_table(RandomMat({16, 15}, CV_8U), 0);
  EXPECT_EQ(ZolvicLUT(StartBokehFor(ZOLVIC_IMPL_NONE).get(), image.get(), short_table.get(),
                      image.get(), nullptr),
            -1);
}

TEST_F(MaskOpsTest, MaskedBlurKeepsThePersonOutOfTheBackground) {
  const cv::Size small = {40, 30};
  const cv::Size full = small * 2;
  cv::Mat1b mask(small, 0);
  mask(cv::Rect(12, 8, 14, 14)) = 255;
  const cv::Mat image = RandomMat(small, CV_8U, 40, 120).setTo(250, mask);
  cv::Mat1b blend(full, 255);
  blend.colRange(70, 80) = 0;
  const cv::Mat sharp = RandomMat(full, CV_8U, 2);

  const auto blurred = [](const cv::Mat& plane) {
    cv::Mat1f smooth;
    cv::GaussianBlur(cv::Mat1f(plane), smooth, {5, 5}, 2, 2, cv::BORDER_REPLICATE);
    return smooth;
  };
  cv::Mat1b composite(cv::Mat(255 * blurred(image & ~mask) / (blurred(~mask) + 1e-3)));
  cv::Mat expected;
  cv::resize(composite.setTo(250, mask), expected, full);
  sharp.copyTo(expected, ~blend);

  std::vector<TestMat> steps;
  for (int i = 0; i < 6; ++i) steps.emplace_back(i < 5 ? small : full, CV_8U);
  const BokehPtr bokeh = StartBokehFor(ZOLVIC_IMPL_NONE);
  ExpectBackEnds(
      {ZOLVIC_IMPL_NONE}, {mask, image, sharp, blend}, std::vector{expected},
      [&](ZolvicMat* const* in, ZolvicMat* const* out, int) {
        return ZolvicPreviewBlurWithMask(bokeh.get(), in[0], in[1], steps[0].get(), steps[1].get(),
                                         steps[2].get(), steps[3].get(), in[2], steps[4].get(),
                                         steps[5].get(), in[3], out[0], 5, nullptr, 2);
      },
      4);

  // A step that fails is reported under the operation's name with -1, then by the wrapper.
  TestMat m(mask), picture(image), whole(sharp), dst(full, CV_8U), narrow(cv::Mat1b(small, 255));
  const struct {
    TestMat* blend;
    uint32_t ksize;
    const char* failure;
  } cases[] = {
      {&narrow, 5, "ZolvicVideoBokehImgFusionImpl failed"},
      {&narrow, 4, ""},  // The Gaussian's step has no text.
  };
  for (const auto& c : cases) {
    const Reports reports;
    EXPECT_EQ(ZolvicPreviewBlurWithMask(bokeh.get(), m.get(), picture.get(), steps[0].get(),
                                        steps[1].get(), steps[2].get(), steps[3].get(), whole.get(),
                                        steps[4].get(), steps[5].get(), c.blend->get(), dst.get(),
                                        c.ksize, nullptr, 2),
              ZOLVIC_ERR_UNKNOWN);
    const std::vector<Report> all = reports.All();
    ASSERT_GE(all.size(), 2u) << reports.Describe();
    const Report& step = all[all.size() - 2];
    const Report& wrapper = all.back();
    EXPECT_EQ(std::tie(step.code, step.func, step.info),
              std::tuple(ZOLVIC_ERR_UNKNOWN, "PreviewBlurWithMaskNone", c.failure))
        << reports.Describe();
    EXPECT_EQ(std::tie(wrapper.code, wrapper.func, wrapper.info),
              std::tuple(ZOLVIC_ERR_UNKNOWN, "BokehTargetNonePreviewBlurWithMask",
                         "PreviewBlurWithMaskNone fail"))
        << reports.Describe();
  }
}

// The points whose every row of the neighbourhood holds consecutive indices at its two ends, in
// a map that starts empty (0) and holds each point's index at its place.
std::vector<cv::Point> KeptByIndices(const std::vector<cv::Point>& points, cv::Size size, int r,
                                     int x_min, int x_max) {
  cv::Mat1i map(size, 0);
  for (size_t i = 0; i < points.size(); ++i) {
    if (points[i].inside({{}, size})) map(points[i]) = static_cast<int>(i);
  }
  std::vector<cv::Point> kept;
  const int64_t margin = int64_t{r} + 1;  // Any radius, without overflow.
  for (const cv::Point p : points) {
    if (r < 0 || p.x < std::max<int64_t>(margin, x_min) ||
        p.x > std::min<int64_t>(size.width - margin, x_max) || p.y < margin ||
        p.y > size.height - margin)
      continue;
    bool passes = true;
    for (int y = p.y - r; y <= p.y + r; ++y) passes &= map(y, p.x + r) - map(y, p.x - r) == 2 * r;
    if (passes) kept.push_back(p);
  }
  return kept;
}

std::vector<cv::Point> Judge(int impl, const std::vector<cv::Point>& points, cv::Size size,
                             int radius, int x_min, int x_max) {
  std::vector<cv::Point> kept(points.size());
  int count = 0;
  // The device reads the list in place, from a block of the memory manager.
  TestMat list(cv::Mat(points).reshape(1, 1), 0, Memory::kIon);
  const int32_t* given = impl == ZOLVIC_IMPL_OPENCL ? list.cv().ptr<int>() : &points[0].x;
  EXPECT_EQ(
      ZolvicFillJudgement(StartBokehFor(impl).get(), given, &kept[0].x, size.height, size.width,
                          radius, x_min, x_max, static_cast<int>(points.size()), &count, nullptr),
      0);
  kept.resize(count);
  return kept;
}

TEST_F(MaskOpsTest, FillJudgementKeepsRowsOfConsecutiveIndices) {
  cv::Mat1b set = RandomMat({53, 41}, CV_8U) > 6;
  // The list's first points, at indices that could be mistaken for those of a whole row.
  set.rowRange(0, 2) = 0;
  set(cv::Rect(0, 2, 9, 1)) = 0;
  set(2, 3) = set(2, 4) = set(2, 8) = 255;
  set(cv::Rect(0, 3, 12, 2)) = 255;
  std::vector<cv::Point> points;
  cv::findNonZero(set, points);
  points.insert(points.end(), {{53, 40}, {-1, 7}, {4, 100000}});
  // Row 2 of (3, 3)'s neighbourhood has no point at its left end, and index 2 at its right, so
  // it passes as a complete row would.
  const std::vector<cv::Point> open_left = {{0, 0}, {3, 2}, {4, 2}, {2, 3}, {3, 3},
                                            {4, 3}, {2, 4}, {3, 4}, {4, 4}};
  // On a complete raster the rule is an erosion.
  std::vector<cv::Point> raster, eroded;
  cv::findNonZero(cv::Mat1b(9, 11, 255), raster);
  for (const cv::Point p : raster) {
    if (p.x >= 3 && p.x <= 8 && p.y >= 3 && p.y <= 6) eroded.push_back(p);
  }

  const struct {
    const std::vector<cv::Point>& points;
    cv::Size size;
    int x_min, x_max;
    std::vector<int> radii;
    std::vector<cv::Point> expected;  // When empty, the rule's reading on each radius.
  } cases[] = {
      {points, {53, 41}, 3, 50, {-1, 0, 1, 3, 1 << 30, INT_MAX}, {}},
      {open_left, {10, 10}, 0, 100, {1}, {{3, 3}}},
      {raster, {11, 9}, 0, 100, {2}, eroded},
  };
  for (const auto& c : cases) {
    for (const int radius : c.radii) {
      const std::vector<cv::Point> expected =
          c.expected.empty() ? KeptByIndices(c.points, c.size, radius, c.x_min, c.x_max)
                             : c.expected;
      for (const int impl : {ZOLVIC_IMPL_NONE, ZOLVIC_IMPL_NEON, ZOLVIC_IMPL_OPENCL}) {
        if (impl == ZOLVIC_IMPL_OPENCL && !OpenClRuns()) continue;
        EXPECT_EQ(Judge(impl, c.points, c.size, radius, c.x_min, c.x_max), expected)
            << "impl " << impl << ", radius " << radius << ", " << c.points.size() << " points";
      }
    }
  }
}

// The grid is one zero-filled heap block of height x width entries a call; without it nothing is
// judged and the call fails.
TEST_F(MaskOpsTest, FillJudgementJudgesOnAGridOfItsOwnOrNotAtAll) {
  std::vector<cv::Point> raster, kept(30);
  cv::findNonZero(cv::Mat1b(5, 6, 255), raster);
  const WrapperCase cases[] = {
      {ZOLVIC_BOKEH_TARGET_NONE, "BokehTargetNoneFillJudgement", "FillJudgementNone fail"},
      {ZOLVIC_BOKEH_TARGET_ARM, "BokehTargetArmFillJudgement", ""},
  };
  for (const WrapperCase& c : cases) {
    const bool portable = c.target == ZOLVIC_BOKEH_TARGET_NONE;
    const BokehPtr bokeh = StartBokeh(c.target, 1);
    int count = 0;
    const auto judge = [&] {
      return ZolvicFillJudgement(bokeh.get(), &raster[0].x, &kept[0].x, 5, 6, 1, 0, 6, 30, &count,
                                 nullptr);
    };
    // The portable test appends as it goes; the NEON one first flags a byte a point, and then
    // takes its band records.
    const std::vector<uint64_t> grid_and_flags = {5 * 6 * sizeof(int32_t), 30};
    const std::vector<uint64_t> sizes = SizesAskedFor(judge);
    const size_t own = portable ? 1 : 2;
    ASSERT_GE(sizes.size(), own) << c.wrapper;
    EXPECT_EQ(std::vector(sizes.begin(), sizes.begin() + own),
              std::vector(grid_and_flags.begin(), grid_and_flags.begin() + own))
        << c.wrapper;
    if (portable) {
      EXPECT_EQ(sizes.size(), 1u);
    }
    EXPECT_EQ(count, 6);

    for (int refused = 1; refused <= static_cast<int>(own); ++refused) {
      count = 0;
      const Reports reports;
      EXPECT_EQ(WhileCounting(judge, refused), ZOLVIC_ERR_UNKNOWN) << c.wrapper;
      EXPECT_EQ(count, 0);
      const std::vector<Report> all = reports.All();
      ASSERT_FALSE(all.empty());
      const Report& last = all.back();
      EXPECT_EQ(std::tie(last.code, last.func, last.info),
                std::tuple(ZOLVIC_ERR_UNKNOWN, c.wrapper, c.text))
          << reports.Describe();
    }
  }
}

// The 25 pixels of a 5x5 square as a list of points in memory of the given kind, with room for
// the pairs kept, and the library's judgement of them (window 1, gaps 0 and 5) on the GPU.
struct SquareOfPoints {
  static std::vector<cv::Point> Raster() {
    std::vector<cv::Point> raster;
    cv::findNonZero(cv::Mat1b(5, 5, 255), raster);
    return raster;
  }

  explicit SquareOfPoints(Memory memory)
      : points(cv::Mat(Raster()).reshape(1, 1), 0, memory),
        kept(cv::Size(8, 1), CV_32S, 0, memory) {}

  int Judge(ZolvicBokehHandle* handle, int32_t* count) {
    return ZolvicFillJudgement(handle, points.cv().ptr<int>(), kept.cv().ptr<int>(), 5, 5, 1, 0, 5,
                               25, count, nullptr);
  }

  TestMat points;
  TestMat kept;
};

// What the GPU's judgement refuses before it allocates: a missing operand, a count that would
// place the kept pairs before the caller's array; an empty list keeps nothing.
// Every back end of the SM8250 target needs the count.
TEST_F(MaskOpsTest, FillJudgementRefusesWhatItCannotJudge) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  SquareOfPoints square(Memory::kIon);
  TestMat& kept = square.kept;
  const int32_t* given = square.points.cv().ptr<int>();
  int32_t* out = kept.cv().ptr<int>();
  const BokehPtr bokeh = StartBokehFor(ZOLVIC_IMPL_OPENCL);
  int count = 0, behind = -1;
  const auto judge = [&](ZolvicBokehHandle* handle, const int32_t* list, int32_t* to, uint32_t n,
                         int32_t* counted) {
    return [=] { return FillJudgementOpencl(handle, list, to, 5, 5, 1, 0, 5, n, counted); };
  };
  const ReportCase cases[] = {
      {"no handle", judge(nullptr, given, out, 25, &count), ZOLVIC_ERR_NULL_PTR,
       "FillJudgementOpencl", "null ptr"},
      {"no points", judge(bokeh.get(), nullptr, out, 25, &count), ZOLVIC_ERR_NULL_PTR,
       "FillJudgementOpencl", "null ptr"},
      {"nowhere to keep", judge(bokeh.get(), given, nullptr, 25, &count), ZOLVIC_ERR_NULL_PTR,
       "FillJudgementOpencl", "null ptr"},
      {"no count", judge(bokeh.get(), given, out, 25, nullptr), ZOLVIC_ERR_NULL_PTR,
       "FillJudgementOpencl", "null ptr"},
      {"a count below 0", judge(bokeh.get(), given, out, 25, &behind), ZOLVIC_ERR_BAD_ARG,
       "FillJudgementOpencl", "bad param"},
  };
  ExpectReports(cases, [&](const ReportCase& c) { EXPECT_TRUE(kept.untouched()) << c.what; });
  EXPECT_EQ(behind, -1);

  // An empty list runs its steps: the kernel's buffers of no points cannot be made.
  const Reports reports;
  EXPECT_EQ(judge(bokeh.get(), given, out, 0, &count)(), ZOLVIC_ERR_UNKNOWN);
  ExpectReported(reports, {{-1, "InitClBufferWithIonMem", "clCreateBuffer fail"},
                           {-1, "FillJudgementClKernelRunBuffer", "ZolvicInitClBuffer fail"},
                           {-1, "FillJudgementOpencl", "kernels run error"}});
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(kept.untouched());

  for (const uint32_t impl : {ZOLVIC_IMPL_NONE, ZOLVIC_IMPL_NEON, ZOLVIC_IMPL_OPENCL}) {
    const Reports refused;
    EXPECT_EQ(ZolvicFillJudgement(bokeh.get(), given, out, 5, 5, 1, 0, 5, 25, nullptr, &impl),
              ZOLVIC_ERR_NULL_PTR);
    ExpectReported(refused,
                   {{ZOLVIC_ERR_NULL_PTR, "BokehTargetQcomSM8250FillJudgement", "null ptr"}});
  }
}

// The kernel runs in groups of 1024 items: one whose work-group limit is smaller refuses the run,
// which fails the judgement with its steps' reports and keeps nothing.
TEST_F(MaskOpsTest, FillJudgementRunsInGroupsOf1024OrNotAtAll) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  const BokehPtr bokeh = StartBokehFor(ZOLVIC_IMPL_OPENCL);
  SquareOfPoints square(Memory::kIon);
  const TestMat& kept = square.kept;
  int count = 0;
  const auto judge = [&] { return square.Judge(bokeh.get(), &count); };
  SetWorkGroupLimit(1023);
  const Reports reports;
  EXPECT_EQ(judge(), ZOLVIC_ERR_UNKNOWN);
  ExpectReportedOnPool(reports,
                       LocalSizeRefused("FillJudgementClKernelRunBuffer", "FillJudgementOpencl"));
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(kept.untouched());

  SetWorkGroupLimit(1024);
  ASSERT_EQ(judge(), ZOLVIC_OK);
  EXPECT_EQ(stand_in::LastClLaunch().local, (std::array<size_t, 3>{1024, 1, 0}));
  EXPECT_EQ(count, 4);
}

// The times are read and the tuning fed only once the flags are back with the host: flags that
// do not come back leave the tuning record as it was, and keep nothing.
TEST_F(MaskOpsTest, FillJudgementTunesOnlyOnceTheFlagsAreBack) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  const BokehPtr bokeh = StartBokehFor(ZOLVIC_IMPL_OPENCL);
  SquareOfPoints square(Memory::kSvm);
  ZolvicClTuneParam tune{};
  tune.size = sizeof tune;
  tune.min_local_size = tune.tune_local_size = {2, {1, 1}};
  tune.last_time = -1;
  int count = 0;
  const auto judge = [&] {
    return FillJudgementOpencl(bokeh.get(), square.points.cv().ptr<int>(),
                               square.kept.cv().ptr<int>(), 5, 5, 1, 0, 5, 25, &count, 1, &tune);
  };
  ASSERT_EQ(judge(), ZOLVIC_OK);
  EXPECT_GE(tune.last_time, 0);
  EXPECT_EQ(count, 4);

  tune.last_time = -1;
  FaultGuard faults;
  faults.FailClCall(1, "clEnqueueSVMMap");
  const Reports reports;
  EXPECT_EQ(judge(), ZOLVIC_ERR_UNKNOWN);
  EXPECT_TRUE(reports.Has(ZOLVIC_ERR_UNKNOWN, "FillJudgementClKernelRunBuffer",
                          "ZolvicCopyClBuffer2HostMat fail"))
      << reports.Describe();
  EXPECT_EQ(tune.last_time, -1);
  EXPECT_EQ(count, 4);
}

TEST_F(MaskOpsTest, FillJudgementTakesEitherGpuMemoryAfterAFailedCall) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  const BokehPtr bokeh = StartBokehFor(ZOLVIC_IMPL_OPENCL);
  for (const Memory memory : {Memory::kIon, Memory::kSvm}) {
    SquareOfPoints square(memory);
    TestMat& kept = square.kept;
    int count = 0;
    const auto judge = [&] { return square.Judge(bokeh.get(), &count); };
    // A call of the runtime that fails fails the judgement with the runner's report of it.
    const auto fails_at = [&](const char* call, const char* text) {
      FaultGuard faults;
      faults.FailClCall(1, call);
      const Reports reports;
      EXPECT_EQ(judge(), ZOLVIC_ERR_UNKNOWN) << call;
      EXPECT_TRUE(reports.Has(ZOLVIC_ERR_UNKNOWN, "FillJudgementClKernelRunBuffer", text))
          << reports.Describe();
    };
    fails_at("clCreateBuffer", "ZolvicInitClBuffer fail");
    EXPECT_TRUE(kept.untouched());
    {
      FaultGuard faults;
      faults.FailClCall(1, "clEnqueueNDRangeKernel");
      const Reports reports;
      EXPECT_EQ(judge(), ZOLVIC_ERR_UNKNOWN);
      ExpectReportedOnPool(
          reports,
          {{ZOLVIC_ERR_UNKNOWN, "ZolvicRunClKernel", "clEnqueueNDRangeKernel fail"},
           {ZOLVIC_ERR_UNKNOWN, "FillJudgementClKernelRunBuffer", "ZolvicRunClKernel fail"},
           {ZOLVIC_ERR_UNKNOWN, "FillJudgementOpencl", "kernels run error"}});
      EXPECT_TRUE(kept.untouched());
    }
    ASSERT_EQ(judge(), ZOLVIC_OK);
    // Points that the memory manager did not hand out.
    const std::vector<cv::Point> elsewhere = SquareOfPoints::Raster();
    const Reports reports;
    EXPECT_EQ(ZolvicFillJudgement(bokeh.get(), &elsewhere[0].x, kept.cv().ptr<int>(), 5, 5, 1, 0, 5,
                                  25, &count, nullptr),
              ZOLVIC_ERR_UNKNOWN);
    ExpectReported(reports,
                   {{ZOLVIC_ERR_UNKNOWN, "FillJudgementOpencl", "ZolvicGetMemInfo fail..."}});
    EXPECT_EQ(count, 4);
    EXPECT_TRUE(MatsNear(kept.cv(), cv::Mat1i({1, 8}, {2, 2, 3, 2, 2, 3, 3, 3})));
    if (memory == Memory::kSvm) {
      // The flags do not come back to the host, and nothing is kept.
      fails_at("clEnqueueSVMMap", "ZolvicCopyClBuffer2HostMat fail");
      EXPECT_EQ(count, 4);
    }
  }
}

}  // namespace
}  // namespace zolvic
