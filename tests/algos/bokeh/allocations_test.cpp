// What the library's two per-frame operations take from the memory manager, which this binary
// counts by wrapping its allocator.
#include <ion/ion_stand_in.h>

#include <atomic>

#include <opencv2/imgproc.hpp>

#include "algos/bokeh/arm/splat.h"
#include "algos/bokeh/bokeh_test.h"
#include "algos/bokeh/none/disk_blur.h"
#include "algos/bokeh/none/gather_blur.h"
#include "algos/bokeh/none/noise.h"
#include "support/allocation_seam.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using BokehAllocationsTest = EngineTest;

// The reports of a matrix that could not be made: of its header, or of its data.
ExpectedReports RefusedMatrix(const Reports& reports) {
  const std::vector<Report> all = reports.All();
  if (!all.empty() && all.front().func == "ZolvicCreateMat") {
    return {{ZOLVIC_ERR_NO_MEM, "ZolvicCreateMat", "no mem"}};
  }
  return {{ZOLVIC_ERR_NO_MEM, "MatInitData", "no mem"},
          {ZOLVIC_ERR_UNKNOWN, "ZolvicCreateMat", "init mat data fail"}};
}

// The blur's five temporaries, a header and a data block each, when the target has no scratch
// that they fit.
constexpr int kOwnTemporaries = 10;

template <typename Operation>
int AllocationsOf(Operation&& operation) {
  int allocations = 0;
  EXPECT_EQ(WhileCounting(operation, 0, &allocations), ZOLVIC_OK);
  return allocations;
}

// A preview-sized call of each, with the pipeline's parameters and operands in ION memory.
struct Frame {
  explicit Frame(cv::Size size)
      : left(RandomMat(size, CV_8U, 0, 63), 0, Memory::kIon),
        right(RandomMat(size, CV_8U, 0, 63, 2), 0, Memory::kIon),
        disparity(size, CV_8U, 0, Memory::kIon),
        src(RandomMat(size, CV_8U), 0, Memory::kIon),
        weight(RandomMat(size, CV_16U, 0, 500), 0, Memory::kIon),
        radius(RandomMat(size, CV_8U, 0, 30, 2), 0, Memory::kIon),
        dst(size, CV_8U, 0, Memory::kIon),
        buffer(StereoBMBufferBytes(match, size.height) * 4) {
    FillGatherBlurTable(table);
  }

  int Match(ZolvicBokehHandle* handle, uint32_t impl) {
    match.impl = impl;
    return ZolvicFindStereoCorrespondenceBM(handle, left.get(), right.get(), disparity.get(),
                                            nullptr, &match, buffer.data(), 0, 0);
  }

  int Blur(ZolvicBokehHandle* handle, uint32_t impl) {
    blur.impl = impl;
    return ZolvicBokehGatherBlur(handle, src.get(), weight.get(), &table, radius.get(), &blur,
                                 dst.get());
  }

  TestMat left, right, disparity, src, weight, radius, dst;
  ZolvicStereoBMParam match = {1, 9, 31, 9, 0, 32, 10, 15, 0, 0, 0, 0, {}, {}, {}, 0, 0};
  ZolvicGatherBlurParam blur = {40, 1, 0, 255, 4, 1, 2, 2, 0, {}, 0};
  ZolvicGatherBlurTable table;
  std::vector<uint8_t> buffer;
};

// What one sharing crop takes from the memory manager.
int CropBlocks(Frame& frame) {
  ZolvicMat* crop = nullptr;
  const int blocks = AllocationsOf([&] {
    crop = ZolvicCropMat(frame.left.get(), 0, {0, 0}, {8, 8});
    return crop ? ZOLVIC_OK : ZOLVIC_ERR_NO_MEM;
  });
  ZolvicDeleteMat(&crop);
  return blocks;
}

TEST_F(BokehAllocationsTest, AFrameThatFitsAllocatesNothingOnTheCpu) {
  // A preview of the depth module's size.
  Frame frame({640, 480});
  // On a pool, the NEON matcher's stripe records and parameter copies, and a sharing crop of
  // each of the three maps for each of the four stripes.
  const int crop = CropBlocks(frame);
  const int stripes = 2 + 4 * 3 * crop;
  // The blur takes a sharing crop of each of its five scratch matrices.
  const int scratch_crops = 5 * crop;
  const struct {
    uint32_t target, impl;
    int blur;  // The NEON target has no scratch of its own for the blur that it borrows.
    int match_on_pool;
  } cases[] = {
      {ZOLVIC_BOKEH_TARGET_NONE, ZOLVIC_IMPL_NONE, scratch_crops, 0},
      {ZOLVIC_BOKEH_TARGET_ARM, ZOLVIC_IMPL_NEON, kOwnTemporaries, stripes},
      {ZOLVIC_BOKEH_TARGET_QCOM_SM8250, ZOLVIC_IMPL_NONE, scratch_crops, 0},
      {ZOLVIC_BOKEH_TARGET_QCOM_SM8250, ZOLVIC_IMPL_NEON, scratch_crops, stripes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "target " << c.target << " impl " << c.impl);
    for (const uint32_t threads : {0U, 4U}) {
      const BokehPtr handle = StartBokeh(c.target, threads);
      ASSERT_TRUE(handle);
      EXPECT_EQ(AllocationsOf([&] { return frame.Match(handle.get(), c.impl); }),
                threads ? c.match_on_pool : 0);
      EXPECT_EQ(AllocationsOf([&] { return frame.Blur(handle.get(), c.impl); }), c.blur);
    }
  }
}

// The work buffer holds a column's sums of any image, so the matchers take nothing more for one
// far wider than tall.
TEST_F(BokehAllocationsTest, AFrameFarWiderThanTallMatchesWithoutAllocating) {
  Frame frame({1500, 5});
  const std::pair<uint32_t, uint32_t> cases[] = {
      {ZOLVIC_BOKEH_TARGET_NONE, ZOLVIC_IMPL_NONE},
      {ZOLVIC_BOKEH_TARGET_ARM, ZOLVIC_IMPL_NEON},
      {ZOLVIC_BOKEH_TARGET_QCOM_SM8250, ZOLVIC_IMPL_NONE},
      {ZOLVIC_BOKEH_TARGET_QCOM_SM8250, ZOLVIC_IMPL_NEON}};
  for (const auto& [target, impl] : cases) {
    const BokehPtr handle = StartBokeh(target, 0);
    ASSERT_TRUE(handle);
    EXPECT_EQ(AllocationsOf([&] { return frame.Match(handle.get(), impl); }), 0)
        << "target " << target << " impl " << impl;
  }
}

TEST_F(BokehAllocationsTest, TheSm8250TargetMakesItsEightIonMatricesAtStart) {
  const int before = stand_in::IonAllocationCount();
  const BokehPtr handle = StartBokeh(ZOLVIC_BOKEH_TARGET_QCOM_SM8250, 1);
  ASSERT_TRUE(handle);
  EXPECT_EQ(stand_in::IonAllocationCount() - before, 8);
  for (const ZolvicMat* mat : handle->scratch) EXPECT_NE(mat, nullptr);

  // A frame of the widest preview on the DSP then takes its temporaries from them.
  Frame frame({2000, 24});
  const int ion = stand_in::IonAllocationCount();
  EXPECT_EQ(frame.Match(handle.get(), ZOLVIC_IMPL_CDSP), ZOLVIC_OK);
  EXPECT_EQ(frame.Blur(handle.get(), ZOLVIC_IMPL_CDSP), ZOLVIC_OK);
  EXPECT_EQ(stand_in::IonAllocationCount(), ion);
}

TEST_F(BokehAllocationsTest, TemporariesOfTheirOwnGiveWhatTheScratchGives) {
  const BokehPtr scratch = StartBokeh(ZOLVIC_BOKEH_TARGET_NONE, 0);
  const BokehPtr none = StartBokeh(ZOLVIC_BOKEH_TARGET_ARM, 0);
  // One column more than the scratch holds, as many, and fewer.
  for (const int width : {2001, 2000, 300}) {
    Frame a({width, 12}), b({width, 12});
    const int scratch_crops = 5 * CropBlocks(a);
    a.src.cv().copyTo(b.src.cv());
    a.weight.cv().copyTo(b.weight.cv());
    a.radius.cv().copyTo(b.radius.cv());
    EXPECT_EQ(AllocationsOf([&] { return a.Blur(scratch.get(), ZOLVIC_IMPL_NONE); }),
              width > 2000 ? kOwnTemporaries : scratch_crops);
    EXPECT_EQ(AllocationsOf([&] { return b.Blur(none.get(), ZOLVIC_IMPL_NONE); }), kOwnTemporaries);
    EXPECT_TRUE(MatsNear(a.dst.cv(), b.dst.cv(), 0));
  }
}

// The noise transfer takes its two coefficient planes and its two crops and lifts every line in
// place, without a line of its own.
TEST_F(BokehAllocationsTest, NoiseTransferTakesItsPlanesAndCropsAlone) {
  Frame frame({64, 48});
  const int crop = CropBlocks(frame);
  const ZolvicBokehNoiseParam param = {90, 3, 100};
  for (const uint32_t target : {ZOLVIC_BOKEH_TARGET_NONE, ZOLVIC_BOKEH_TARGET_ARM}) {
    const BokehPtr handle = StartBokeh(target, 0);
    ASSERT_TRUE(handle);
    EXPECT_EQ(AllocationsOf([&] {
                return ZolvicBokehNoise(handle.get(), frame.src.get(), frame.left.get(), &param);
              }),
              2 * 2 + 2 * crop)
        << "target " << target;
  }
  TestMat plane(RandomMat({64, 32}, CV_16S, 0, 256));
  EXPECT_EQ(AllocationsOf([&] { return ForwardWaveletTrans53None(plane.get()); }), 0);
  EXPECT_EQ(AllocationsOf([&] { return InverseWaveletTrans53None(plane.get()); }), 0);
}

// The NEON target's stripes run on sharing crops of their own rows, made for each phase and
// deleted after it; without one of them nothing is spread and dst ends as src.
TEST_F(BokehAllocationsTest, ScatterStripesRunOnCropsOfTheirRows) {
  const cv::Size size = {16, 12};
  TestMat src(RandomMat(size, CV_8U)), weight(RandomMat(size, CV_16U, 1, 200)),
      radius(RandomMat(size, CV_8U, 0, 5)), kernels(RandomMat(size, CV_8U, 0, 4)), dst(size, CV_8U);
  const ZolvicScatterBlurParam param = {4, 1, 2, 99, 1, 0, 1, 1};
  const BokehPtr bokeh = StartBokeh(ZOLVIC_BOKEH_TARGET_ARM, 3);
  ASSERT_TRUE(bokeh);
  ZolvicScatterTable table;
  ASSERT_EQ(ZolvicBokehGenScatterTable(bokeh.get(), &table), ZOLVIC_OK);
  const auto scatter = [&] {
    return ZolvicBokehScatterBlur(bokeh.get(), &table, src.get(), weight.get(), radius.get(),
                                  kernels.get(), &param, dst.get());
  };
  ZolvicMat* probe = nullptr;
  const int crop = AllocationsOf([&] {
    probe = ZolvicCropMat(src.get(), 0, {0, 0}, {4, 4});
    return probe ? ZOLVIC_OK : ZOLVIC_ERR_NO_MEM;
  });
  ZolvicDeleteMat(&probe);
  // Two accumulators of two blocks, the records and the mutexes; then five crops a stripe for the
  // discs and six, with the kernel map, for the little kernels.
  constexpr int kBefore = 2 * 2 + 2;
  EXPECT_EQ(AllocationsOf(scatter), kBefore + 3 * (5 + 6) * crop);

  const Reports reports;
  const uint64_t before = MemoryInUse();
  const int status = WhileCounting(scatter, kBefore + 3 * crop + 1);  // The second stripe's first.
  EXPECT_EQ(status, ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(MemoryInUse(), before);
  ExpectReportedOnPool(
      reports, {{ZOLVIC_ERR_NO_MEM, "ZolvicCropMat", "no mem"},
                {ZOLVIC_ERR_NULL_PTR, "ScatterBlurWPNeon", "null ptr"},
                {ZOLVIC_ERR_UNKNOWN, "BokehTargetArmScatterBlur", "ScatterBlurWPNeon fail"}});
  EXPECT_TRUE(MatsNear(dst.cv(), src.cv(), 0));
}

// A start that cannot have all its memory leaves none behind; a scratch matrix that cannot be made
// is reported by the maker and by the target's start.
TEST_F(BokehAllocationsTest, AStartRefusedAnyAllocationLeavesNothing) {
  const ZolvicBokehInitParam cfg = {1, ZOLVIC_BOKEH_TARGET_NONE, 0};
  const auto start = [&] {
    int status = 0;
    ZolvicBokehHandle* handle = ZolvicBokehInit(&cfg, &status);
    ZolvicBokehUnit(&handle);
    return status;
  };
  const int needed = AllocationsOf(start);
  EXPECT_GE(needed, 11);  // The handle and five matrices of two blocks each, at least.
  bool scratch_refused = false;
  for (int nth = 1; nth <= needed; ++nth) {
    const uint64_t before = MemoryInUse();
    const Reports reports;
    int status = 0;
    ZolvicBokehHandle* handle = WhileCounting([&] { return ZolvicBokehInit(&cfg, &status); }, nth);
    EXPECT_EQ(handle, nullptr) << nth;
    EXPECT_NE(status, ZOLVIC_OK) << nth;
    EXPECT_EQ(MemoryInUse(), before) << nth;
    if (reports.Has(ZOLVIC_ERR_UNKNOWN, "BokehAllocateMat", "ZolvicCreateMat failed")) {
      scratch_refused = true;
      ExpectedReports expected = RefusedMatrix(reports);
      expected.insert(expected.end(),
                      {{ZOLVIC_ERR_UNKNOWN, "BokehAllocateMat", "ZolvicCreateMat failed"},
                       {ZOLVIC_ERR_NULL_PTR, "BokehTargetNoneInit", "allocte mat failed"},
                       {ZOLVIC_ERR_UNKNOWN, "ZolvicBokehInit", "target init_func fail"}});
      ExpectReported(reports, expected);
      EXPECT_EQ(status, ZOLVIC_ERR_UNKNOWN);
    }
  }
  EXPECT_TRUE(scratch_refused);
}

// The disc blur goes on when an integral image cannot be filled, and reports that in its status.
TEST_F(BokehAllocationsTest, AFailedIntegralFillDoesNotStopTheDiscBlur) {
  const cv::Size size(24, 9);
  TestMat src(RandomMat(size, CV_8U)), mask(cv::Mat1b(size, 200)), radius(cv::Mat1b(size, 2));
  TestMat dst(size, CV_8U);
  const ZolvicDiskBlurParam param = {4};
  const BokehPtr handle = StartBokeh(ZOLVIC_BOKEH_TARGET_NONE, 0);
  const auto blur = [&] {
    return ZolvicBokehDiskBlur(handle.get(), src.get(), mask.get(), radius.get(), dst.get(),
                               &param);
  };
  const int needed = AllocationsOf(blur);
  bool refused = false;
  for (int nth = 1; nth <= needed && !refused; ++nth) {
    const Reports reports;
    const int status = WhileCounting(blur, nth);
    refused = reports.Has(ZOLVIC_ERR_NULL_PTR, "IntegralWithMakeBorder", "ZolvicCreateMat failed");
    if (!refused) continue;
    EXPECT_EQ(status, ZOLVIC_ERR_UNKNOWN);
    ExpectedReports expected = RefusedMatrix(reports);
    expected.insert(expected.end(),
                    {{ZOLVIC_ERR_NULL_PTR, "IntegralWithMakeBorder", "ZolvicCreateMat failed"},
                     {ZOLVIC_ERR_UNKNOWN, "BokehTargetNoneDiskBlur", "DiskBlurNone fail"}});
    ExpectReported(reports, expected);
    EXPECT_FALSE(dst.untouched());  // The blur ran, over an integral image left empty.
  }
  EXPECT_TRUE(refused);
}

// The disc blur's integral images, and the temporaries that they are made from, have the border of
// the parameter's radius, whatever the radius map holds: h + 2R + 1 rows of w + 2R + 1 columns; all
// four are matrices of the default memory, ION.
TEST_F(BokehAllocationsTest, DiscIntegralsHaveTheBorderOfTheParametersRadius) {
  const cv::Size size(10, 6);
  TestMat src(RandomMat(size, CV_8U)), mask(cv::Mat1b(size, 200)), radius(cv::Mat1b(size, 1));
  TestMat dst(size, CV_8U);
  const ZolvicDiskBlurParam param = {5};
  const uint64_t elements = (size.height + 11) * (size.width + 11);
  const uint64_t counted = sizeof(int32_t);  // The reference count after a matrix's data.
  for (const int impl : kCpuImpls) {
    SCOPED_TRACE(impl);
    const BokehPtr handle = StartBokehFor(impl, 0);
    int status = ZOLVIC_ERR_UNKNOWN;
    const int ion = stand_in::IonAllocationCount();
    const std::vector<uint64_t> sizes = SizesAskedFor([&] {
      status =
          ZolvicBokehDiskBlur(handle.get(), src.get(), mask.get(), radius.get(), dst.get(), &param);
      return status;
    });
    EXPECT_EQ(status, ZOLVIC_OK);
    EXPECT_EQ(stand_in::IonAllocationCount() - ion, 4);
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), elements * sizeof(uint32_t) + counted), 2);
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), elements + counted), 2);
  }
}

// A NEON kernel on a pool whose band records cannot be had runs no band and fails with -4: the disc
// blur writes no row and says "null ptr", the splat keys write no pair and say nothing.
TEST_F(BokehAllocationsTest, BandRecordsThatCannotBeHadFailWithoutABand) {
  const cv::Size size(10, 8);
  TestMat src(RandomMat(size, CV_8U)), mask(cv::Mat1b(size, 200)), radius(cv::Mat1b(size, 1));
  TestMat dst(size, CV_8U);
  const ZolvicDiskBlurParam disc = {1};
  ZolvicImg images[] = {src.img(), mask.img(), radius.img()};
  ZolvicSplatParam splat = {{images, images + 1, images + 2}, 1, {5, 4, 4}, {}, {5, 6, 1, 2, 3}};
  std::vector<uint32_t> pairs(2 * size.area(), 0xA5A5A5A5);
  const BokehPtr handle = StartBokeh(ZOLVIC_BOKEH_TARGET_ARM, 2);
  ASSERT_TRUE(handle);
  const auto fill = [&] {
    dst.cv().setTo(7);
    std::fill(pairs.begin(), pairs.end(), 0xA5A5A5A5);
  };
  const auto untouched = [&] {
    return cv::countNonZero(dst.cv() != 7) == 0 &&
           std::all_of(pairs.begin(), pairs.end(), [](uint32_t v) { return v == 0xA5A5A5A5; });
  };
  const struct {
    const char* what;
    std::function<int()> call;
    const char* func;
    const char* info;  // Null where the failure says nothing.
  } cases[] = {
      {"disc blur",
       [&] {
         return DiskBlurNeon(handle.get(), src.get(), mask.get(), radius.get(), dst.get(), &disc);
       },
       "BlurWithCirIntegralNeonPthread", "null ptr"},
      {"splat keys", [&] { return ThreadInitSplatNeon(handle.get(), 1, 0, &splat, pairs.data()); },
       "ThreadInitSplatNeon", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int needed = AllocationsOf(c.call);
    bool refused = false;
    for (int nth = 1; nth <= needed && !refused; ++nth) {
      fill();
      const Reports reports;
      const int status = WhileCounting(c.call, nth);
      refused =
          c.info ? reports.Has(ZOLVIC_ERR_NULL_PTR, c.func, c.info) : status == ZOLVIC_ERR_NULL_PTR;
      if (!refused) continue;
      EXPECT_EQ(status, ZOLVIC_ERR_NULL_PTR);
      ExpectReportedOnPool(reports, c.info ? ExpectedReports{{ZOLVIC_ERR_NULL_PTR, c.func, c.info}}
                                           : ExpectedReports{});
      EXPECT_TRUE(untouched());
    }
    EXPECT_TRUE(refused);
  }
}

// The matching makes its homography's matrix after the corners and before the tracking: with a
// level count that the tracking refuses, that matrix is still made, and when it cannot be had the
// call fails without tracking.
TEST_F(BokehAllocationsTest, TheMatchingMakesItsHomographyBeforeItTracks) {
  cv::Mat scene;
  cv::resize(RandomMat({30, 24}, CV_8U), scene, {180, 144}, 0, 0, cv::INTER_CUBIC);
  const cv::Mat first = scene(cv::Rect(10, 10, 160, 120)).clone();
  const ZolvicMatchPointParam param = {0, 0.5, 1, 1, 0, 0.01, 80, -1, 0, 0, 0, 1, {15, 15}};
  const std::pair<uint32_t, const char*> cases[] = {{ZOLVIC_BOKEH_TARGET_NONE, "OptFlowMatchNone"},
                                                    {ZOLVIC_BOKEH_TARGET_ARM, "OptFlowMatchNeon"}};
  for (const auto& [target, func] : cases) {
    SCOPED_TRACE(func);
    const BokehPtr handle = StartBokeh(target, 0);
    std::vector<ZolvicMatchedPoint> from, to;
    const auto match = [&] {
      return ZolvicMatchPoint(handle.get(), first.data, 160, 120, first.data, 160, 120, &param,
                              &from, &to);
    };
    const auto counted = [&](int refused, int& status) {
      int allocations = 0;
      status = WhileCounting(match, refused, &allocations);
      return allocations;
    };
    int status = 0;
    const int needed = counted(0, status);
    EXPECT_EQ(status, ZOLVIC_ERR_UNKNOWN);
    bool refused = false;
    for (int nth = 1; nth <= needed && !refused; ++nth) {
      const Reports reports;
      counted(nth, status);
      refused = reports.Has(ZOLVIC_ERR_NULL_PTR, func, "ZolvicCreateMat fail...\n");
      if (refused) {
        EXPECT_EQ(status, ZOLVIC_ERR_UNKNOWN);
        EXPECT_FALSE(reports.Has(ZOLVIC_ERR_UNKNOWN, func, "ZolvicOpticalFlow failed"));
      }
    }
    EXPECT_TRUE(refused);
  }
}

// The domain-transform filter's five working matrices, a header and a data block each, and on the
// pool the record blocks of its steps and of each pass: each refused in turn fails the call
// before dst is written. A refused matrix is -5 with its own text under the filter's working step.
TEST_F(BokehAllocationsTest, TheDomainTransformReportsEachMemoryItCannotHave) {
  const cv::Size size(12, 9);
  TestMat src(RandomMat(size, CV_8U));
  const struct {
    uint32_t target;
    uint32_t threads;
    const char *work, *wrapper, *failure;
    int allocations;
  } cases[] = {{ZOLVIC_BOKEH_TARGET_NONE, 0, "DtFilterIntNone", "BokehTargetNoneDTFilter",
                "DTFilterNone fail", 5 * 2},
               {ZOLVIC_BOKEH_TARGET_ARM, 0, "DtFilterIntWPNeon", "BokehTargetArmDTFilter",
                "DTFilterNeon fail", 5 * 2},
               {ZOLVIC_BOKEH_TARGET_ARM, 2, "DtFilterIntWPNeon", "BokehTargetArmDTFilter",
                "DTFilterNeon fail", 5 * 2 + 1 + 2 * 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.work << " threads " << c.threads);
    const BokehPtr handle = StartBokeh(c.target, c.threads);
    const auto filter = [&](TestMat& dst) {
      return ZolvicDTFilter(handle.get(), src.get(), dst.get(), 2, 30, 10);
    };
    TestMat dst(size, CV_8U);
    EXPECT_EQ(AllocationsOf([&] { return filter(dst); }), c.allocations);
    for (int nth = 1; nth <= c.allocations; ++nth) {
      TestMat fresh(size, CV_8U);
      const Reports reports;
      EXPECT_EQ(WhileCounting([&] { return filter(fresh); }, nth), ZOLVIC_ERR_UNKNOWN) << nth;
      EXPECT_TRUE(fresh.untouched()) << nth;
      if (nth <= 3 * 2 || (c.threads == 0 && nth <= 5 * 2)) {
        ExpectedReports expected = RefusedMatrix(reports);
        expected.insert(expected.end(), {{ZOLVIC_ERR_BAD_ARG, c.work, "ZolvicCreateMat fail...\n"},
                                         {ZOLVIC_ERR_UNKNOWN, c.wrapper, c.failure}});
        ExpectReportedOnPool(reports, expected, std::to_string(nth));
      }
    }
  }
}

// The least-squares filter's operands, with rows of exactly their width, and its call with the
// pipeline's lambda and sigma.
struct WlsOperands {
  explicit WlsOperands(cv::Size size_)
      : size(size_),
        input(RandomMat(size, CV_8U), 0),
        guide(RandomMat(size, CV_8U, 0, 255, 2), 0) {}

  int Filter(const BokehPtr& handle, TestMat& output) {
    return ZolvicBokehWlsSpatialFilter(handle.get(), input.get(), guide.get(), output.get(), 3, 10);
  }

  cv::Size size;
  TestMat input, guide;
};

// Working memory that cannot be had: the portable filter's arrays with its own text and -4, then
// -1 from its wrapper; the NEON filter's matrices with theirs.
TEST_F(BokehAllocationsTest, TheWlsFilterReportsMemoryItCannotHave) {
  WlsOperands wls({12, 9});
  TestMat output(wls.size, CV_8U, 0);
  const struct {
    uint32_t target;
    const char* func;
    const char* info;
    const char* wrapper;
    const char* failure;
    bool matrix;  // Whether the first allocation is a matrix's.
  } cases[] = {
      {ZOLVIC_BOKEH_TARGET_NONE, "WlsSpatialFilterNone", "ZolvicAllocate fail...\n",
       "BokehTargetNoneWlsSpatialFilter", "WlsSpatialFilterNone fail", false},
      {ZOLVIC_BOKEH_TARGET_ARM, "WlsSpatialFilterNeon", "ZolvicCreateMat fail...\n",
       "BokehTargetArmWlsSpatialFilter", "WlsSpatialFilterNeon fail", true},
  };
  for (const auto& c : cases) {
    const BokehPtr handle = StartBokeh(c.target, 0);
    const Reports reports;
    const int status = WhileCounting([&] { return wls.Filter(handle, output); }, 1);
    EXPECT_EQ(status, ZOLVIC_ERR_UNKNOWN) << c.func;
    ExpectedReports expected = {{ZOLVIC_ERR_NULL_PTR, c.func, c.info},
                                {ZOLVIC_ERR_UNKNOWN, c.wrapper, c.failure}};
    if (c.matrix)
      expected.insert(expected.begin(), {ZOLVIC_ERR_NO_MEM, "ZolvicCreateMat", "no mem"});
    ExpectReported(reports, expected);
    EXPECT_TRUE(output.untouched());
  }
}

// The portable filter's working memory is its two arrays, one entry of each for every pixel, and
// nothing else; the NEON filter's four matrices, then its solver's two arrays in each pass, and
// on the pool its task records, once for both passes, each of its three transposes' own token and
// bands, and the solver's arrays in every task.
TEST_F(BokehAllocationsTest, TheWlsFiltersTakeTheirOwnWorkingMemory) {
  WlsOperands wls({40, 9});
  TestMat output(wls.size, CV_8U, 0);
  const struct {
    uint32_t target;
    uint32_t threads;
    int allocations;
  } cases[] = {{ZOLVIC_BOKEH_TARGET_NONE, 0, 2},
               {ZOLVIC_BOKEH_TARGET_ARM, 0, 4 * 2 + 2 * 2},
               {ZOLVIC_BOKEH_TARGET_ARM, 2, 4 * 2 + 1 + 3 * 2 + 2 * 2 * 2}};
  for (const auto& c : cases) {
    const BokehPtr handle = StartBokeh(c.target, c.threads);
    EXPECT_EQ(AllocationsOf([&] { return wls.Filter(handle, output); }), c.allocations)
        << c.target << " threads " << c.threads;
  }
}

// On the pool the NEON filter takes its task records right after its four matrices, before it
// transposes anything: refusing them fails the call with their text and nothing else.
TEST_F(BokehAllocationsTest, TheNeonWlsFilterTakesItsTaskRecordsBeforeItsTransposes) {
  WlsOperands wls({40, 9});
  TestMat output(wls.size, CV_8U, 0);
  const BokehPtr handle = StartBokeh(ZOLVIC_BOKEH_TARGET_ARM, 2);
  const Reports reports;
  int allocations = 0;
  const int status =
      WhileCounting([&] { return wls.Filter(handle, output); }, 4 * 2 + 1, &allocations);
  EXPECT_EQ(status, ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(allocations, 4 * 2 + 1);
  ExpectReportedOnPool(
      reports,
      {{ZOLVIC_ERR_NULL_PTR, "WlsSpatialFilterNeon", "ZolvicAllocateHeap fail...\n"},
       {ZOLVIC_ERR_UNKNOWN, "BokehTargetArmWlsSpatialFilter", "WlsSpatialFilterNeon fail"}});
  EXPECT_TRUE(output.untouched());
}

// A transpose that cannot have its memory fails the NEON filter, which would else solve what the
// turned images held before: the first turn's, then the turn back's.
TEST_F(BokehAllocationsTest, TheNeonWlsFilterFailsWithATurnThatFails) {
  WlsOperands wls({40, 9});
  const BokehPtr handle = StartBokeh(ZOLVIC_BOKEH_TARGET_ARM, 2);
  for (const int nth : {4 * 2 + 1 + 1, 4 * 2 + 1 + 2 * 2 + 2 * 2 + 1}) {
    TestMat output(wls.size, CV_8U, 0);
    const Reports reports;
    EXPECT_EQ(WhileCounting([&] { return wls.Filter(handle, output); }, nth), ZOLVIC_ERR_UNKNOWN)
        << nth;
    EXPECT_TRUE(output.untouched()) << nth;
    EXPECT_TRUE(reports.Has(ZOLVIC_ERR_UNKNOWN, "BokehTargetArmWlsSpatialFilter",
                            "WlsSpatialFilterNeon fail"))
        << reports.Describe();
  }
}

// Every allocation of the filter refused in turn: each failure returns -1, the portable filter
// reports its working memory under its own name, and the NEON filter its task records and its
// solver's memory with their texts. The output is untouched, but where blocks of the column pass
// on the pool ran beside the one that failed: that pass writes the output itself.
TEST_F(BokehAllocationsTest, TheWlsFilterNamesEachMemoryItCannotHave) {
  WlsOperands wls({40, 9});
  const struct {
    uint32_t target;
    uint32_t threads;
    const char* func;
    const char* info;
    const char* never;  // No report carries this name.
  } cases[] = {
      {ZOLVIC_BOKEH_TARGET_NONE, 0, "WlsSpatialFilterNone", "ZolvicAllocate fail...\n",
       "WlsSpatialFilterVertical"},
      {ZOLVIC_BOKEH_TARGET_ARM, 2, "WlsSpatialFilterNeon", "ZolvicAllocateHeap fail...\n", ""},
      {ZOLVIC_BOKEH_TARGET_ARM, 2, "WlsSpatialFilterVertical", "ZolvicAllocate fail...\n", ""},
      {ZOLVIC_BOKEH_TARGET_ARM, 0, "WlsSpatialFilterVertical", "ZolvicAllocate fail...\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.func << " " << c.info);
    const BokehPtr handle = StartBokeh(c.target, c.threads);
    ASSERT_TRUE(handle);
    TestMat output(wls.size, CV_8U, 0);
    const int needed = AllocationsOf([&] { return wls.Filter(handle, output); });
    bool seen = false;
    for (int nth = 1; nth <= needed; ++nth) {
      TestMat fresh(wls.size, CV_8U, 0);
      const Reports reports;
      const int status = WhileCounting([&] { return wls.Filter(handle, fresh); }, nth);
      if (status == ZOLVIC_OK) continue;
      EXPECT_EQ(status, ZOLVIC_ERR_UNKNOWN) << nth;
      if (c.threads == 0 || fresh.untouched()) {
        EXPECT_TRUE(fresh.untouched()) << nth;
      } else {
        EXPECT_TRUE(reports.Has(ZOLVIC_ERR_NULL_PTR, "WlsSpatialFilterNeon", "task: error...\n"))
            << nth;
      }
      seen = seen || reports.Has(ZOLVIC_ERR_NULL_PTR, c.func, c.info);
      for (const Report& report : reports.All()) EXPECT_NE(report.func, c.never) << nth;
    }
    EXPECT_TRUE(seen) << "no report (-4, " << c.func << ")";
  }
}

}  // namespace
}  // namespace zolvic
