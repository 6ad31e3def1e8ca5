#include <ion/ion_stand_in.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <type_traits>

#include "preview/depth/bilateral_grid.h"
#include "preview/depth/bilateral_solver.h"
#include "preview/depth/grid_matrix.h"
#include "preview/depth/mask_fill.h"
#include "preview/depth/smoothing.h"
#include "preview/depth/toolbox/refine_spares.h"
#include "support/depth_stage.h"
#include "support/engine.h"
#include "support/faults.h"

namespace zolvic {
namespace {

using RefineStepsTest = EngineTest;
using Doubles = cv::Mat_<double>;
using Bytes = cv::Mat_<uint8_t>;

// The solver step on its own: without smoothness every pixel takes the confidence-weighted mean of
// its vertex, so a flat disparity of any confidence comes back as it was. The per-frame set-up does
// nothing.
TEST_F(RefineStepsTest, SolveWithoutSmoothnessKeepsAFlatDisparity) {
  DepthStage stage({64, 48}, {{"/StructC/paramL", "0"}});
  ASSERT_EQ(stage.status, ZOLVIC_OK);
  PreviewInitEachPic_StereoDepth(&stage, stage.mainD1, stage.auxD1, true, true);
  stage.solve.guide = stage.mainD2;
  RandomMat(AsCv(*stage.mainD2).size(), CV_8U).copyTo(AsCv(*stage.mainD2));
  AsCv(*stage.refined) = 77;
  AsCv(*stage.conf) = 300;
  EXPECT_EQ(PreviewDepthSolve(&stage, nullptr), ZOLVIC_OK);
  EXPECT_EQ(cv::countNonZero(AsCv(*stage.refined) != 77), 0);
}

// The tagging takes its group by value.
static_assert(std::is_same_v<decltype(&MaskTag), int (*)(const ZolvicImg*, stMaskTagParams)>);

TEST_F(RefineStepsTest, HolesInsideThePersonTakeItsMeanDisparity) {
  DepthStage stage({120, 100});
  AsCv (*stage.mask)({10, 10, 40, 30}) = 255;
  Bytes tags = AsCv(*stage.stereo.tagParams.tag);
  tags = kTagBackground;
  ASSERT_EQ(MaskTag(stage.mask, stage.stereo.tagParams), ZOLVIC_OK);
  EXPECT_EQ(tags(25, 2), kTagBackground);
  EXPECT_EQ(tags(25, 9), kTagBackgroundOutline);
  EXPECT_EQ(tags(25, 10), kTagPersonOutline);
  EXPECT_EQ(tags(25, 30), kTagPerson);

  Bytes disparity = AsCv(*stage.refined);
  disparity({20, 20, 3, 3}) = 100;
  disparity({0, 0, 5, 5}) = 250;
  PreviewDepthConfidence(&stage);
  PreviewSpDispMskFill(&stage);
  const cv::Mat_<int16_t> confidence = AsCv(*stage.conf);
  const auto at = [&](int y, int x) {
    return std::array<int, 2>{disparity(y, x), confidence(y, x)};
  };
  EXPECT_THAT(at(25, 30), testing::ElementsAre(900 / 10, 4096));
  EXPECT_THAT(at(21, 21), testing::ElementsAre(100, 16384));
  EXPECT_THAT(at(25, 10), testing::ElementsAre(0, 1));
}

// With equal divisors the confidence image is the depth resolution's, whose aligned pitch may make
// its rows longer than the width: each filled hole's confidence goes to the hole itself, not to the
// place that rows of exactly the width would give it.
TEST_F(RefineStepsTest, FilledConfidencesFollowTheConfidencesPitch) {
  DepthStage stage({40, 30}, {}, 0, 2);
  ASSERT_EQ(stage.status, ZOLVIC_OK);
  ASSERT_GT(stage.conf->pitch[0], 2 * stage.conf->width);
  Bytes fill = AsCv(*stage.stereo.tagParams.tag);
  fill = 0;
  fill({0, 10, 40, 10}) = 255;
  Bytes disparity = AsCv(*stage.refined);
  disparity = 0;
  disparity({0, 10, 20, 10}) = 50;
  PreviewDepthConfidence(&stage);
  FillHolesWithMean(stage.refined, stage.stereo.tagParams.tag, stage.conf);
  const cv::Mat_<int16_t> confidence = AsCv(*stage.conf);
  for (const cv::Point hole : {cv::Point(20, 10), cv::Point(39, 19)}) {
    EXPECT_EQ(disparity(hole), 200 * 50 / 201) << hole;
    EXPECT_EQ(confidence(hole), 4096) << hole;
  }
  EXPECT_EQ(cv::countNonZero(confidence == 4096), 200);
  EXPECT_EQ(cv::countNonZero(confidence == 16384), 200);
}

TEST_F(RefineStepsTest, RefineJobTagsEvenWithoutFilling) {
  DepthStage stage({120, 100}, {{"/StructI/paramB", "0"}});
  ASSERT_EQ(stage.status, ZOLVIC_OK);
  ASSERT_FALSE(stage.stereo.tagParams.fillOn);
  Bytes tags = AsCv(*stage.stereo.tagParams.tag);
  tags = 7;
  AsCv(*stage.mask) = 0;
  ASSERT_EQ(stage.Run(false, true), ZOLVIC_OK);
  // An empty mask leaves the base value, or the outline code where the blur meets the frame.
  EXPECT_EQ(cv::countNonZero((tags != kTagBackground) & (tags != kTagBackgroundOutline)), 0);
  EXPECT_GT(cv::countNonZero(tags == kTagBackground), 0);
}

TEST_F(RefineStepsTest, SpareFillingChainsTheMeanAndThePlane) {
  DepthStage stage({120, 100});
  Bytes tags = AsCv(*stage.stereo.tagParams.tag);
  tags = kTagBackground;
  tags({10, 10, 20, 20}) = kTagPerson;
  Bytes disparity = AsCv(*stage.refined);
  disparity = 0;
  disparity({10, 10, 10, 20}) = 80;
  PreviewDepthConfidence(&stage);
  ASSERT_EQ(SpRefineMaskFilling(&stage, 0, 0), ZOLVIC_OK);
  // 200 matches of 80, over one more than their count.
  EXPECT_EQ(disparity(15, 25), 200 * 80 / 201);
  EXPECT_EQ(AsCv(*stage.conf).at<int16_t>(15, 25), 4096);
  EXPECT_EQ(disparity(5, 5), 0);
  EXPECT_EQ(SpRefineMaskFilling(nullptr, 0, 0), ZOLVIC_ERR_NULL_PTR);
}

// The same system from its definition, with dense matrices.
cv::Mat DenseSolve(const DepthStage& stage) {
  const Bytes guide = AsCv(*stage.mainD2);
  const Bytes mask = AsCv(*stage.mask);
  std::vector<cv::Vec4i> vertices;
  Doubles splat = Doubles::zeros(static_cast<int>(guide.total()), static_cast<int>(guide.total()));
  for (int i = 0; i < splat.cols; ++i) {
    const cv::Point p(i % guide.cols, i / guide.cols);
    const cv::Vec4i vertex(p.x >> stage.solve.shiftX, p.y >> stage.solve.shiftY,
                           guide(p) >> stage.solve.paramL0, mask(p) > 180 ? 100 : 0);
    const auto index = std::find(vertices.begin(), vertices.end(), vertex) - vertices.begin();
    if (index == static_cast<int>(vertices.size())) vertices.push_back(vertex);
    splat(static_cast<int>(index), i) = 1;
  }
  const int count = static_cast<int>(vertices.size());
  splat = splat.rowRange(0, count);

  Doubles blur = Doubles::eye(count, count) * 22;
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < count; ++j) blur(i, j) += cv::norm(vertices[i] - vertices[j]) == 1;
  }
  const Doubles pixels = splat * Doubles::ones(splat.cols, 1);
  Doubles scales = Doubles::ones(count, 1);
  for (int i = 0; i < 10; ++i) cv::sqrt(scales.mul(pixels) / Doubles(blur * scales), scales);

  const cv::Mat smooth =
      cv::Mat::diag(pixels) - cv::Mat::diag(scales) * blur * cv::Mat::diag(scales);
  const Doubles disparity = AsCv(*stage.refined).clone().reshape(1, splat.cols);
  cv::Mat solution;
  cv::solve(cv::Mat::diag(pixels) + stage.solve.lambda * smooth, splat * disparity, solution);
  return Bytes(cv::Mat(splat.t() * solution - 0.5).reshape(1, guide.rows));
}

// The solver's first pointer is not read.
static_assert(
    std::is_same_v<decltype(&BilateralGridSolve), void (*)(const void*, stPreviewDepth*)>);

TEST_F(RefineStepsTest, SolverIsWithinOneOfADenseSolve) {
  for (const char* lambda : {"0", "1", "40"}) {
    DepthStage stage({54, 38}, {{"/StructC/paramL", lambda},
                                {"/StructC/paramL0", "5"},
                                {"/StructC/paramSX", "3"},
                                {"/StructC/paramSY", "2"}});
    Texture({27, 19}).copyTo(AsCv(*stage.mainD2));
    AsCv(*stage.mask) = 180;
    AsCv (*stage.mask)({5, 3, 12, 9}) = 181;
    RandomMat({27, 19}, CV_8U, 1, 256).copyTo(AsCv(*stage.refined));
    stage.solve.guide = stage.mainD2;
    PreviewDepthConfidence(&stage);
    const cv::Mat expected = DenseSolve(stage);
    const cv::Mat unsolved = AsCv(*stage.refined).clone();
    BilateralGridSolve(nullptr, &stage);
    EXPECT_TRUE(MatsNear(AsCv(*stage.refined), expected, 1)) << lambda;

    // The long solve, the same steps with more iterations to a finer tolerance.
    unsolved.copyTo(AsCv(*stage.refined));
    const BilateralGrid grid(PlaneOf(*stage.mainD2), PlaneOf(*stage.mask), stage.solve.shiftX,
                             stage.solve.shiftY, stage.solve.paramL0);
    Matrix system = GridBlurMatrix(grid, kBlurSelf + kGridSelf, true);
    const Eigen::VectorXi diagonals =
        SmoothnessMatrix(grid, kConfidenceValid * static_cast<float>(stage.solve.lambda), system);
    LongSolveAndSlice(grid, system, diagonals, PlaneOf(*stage.refined),
                      PlaneOf<int16_t>(*stage.conf));
    EXPECT_TRUE(MatsNear(AsCv(*stage.refined), expected, 1)) << lambda;
  }
}

// Cells of 2^8 x 2^8 pixels and more hold 65,536 pixels of one range byte and more; every pixel is
// counted, and the holes are still filled.
TEST_F(RefineStepsTest, SolverFillsHolesAndCountsHugeCells) {
  for (const char* shift : {"3", "8", "10"}) {
    DepthStage stage({800, 800}, {{"/StructC/paramSX", shift}, {"/StructC/paramSY", shift}});
    const BilateralGrid grid(PlaneOf(*stage.mainD2), PlaneOf(*stage.mask), stage.solve.shiftX,
                             stage.solve.shiftY, stage.solve.paramL0);
    const int cell = 1 << std::atoi(shift);
    const int first_cell = std::min(cell, 400) * std::min(cell, 400);
    ASSERT_FALSE(grid.pixel_counts.empty()) << shift;
    EXPECT_EQ(grid.pixel_counts[0], first_cell) << shift;
    EXPECT_EQ(std::accumulate(grid.pixel_counts.begin(), grid.pixel_counts.end(), 0), 400 * 400)
        << shift;
    cv::Mat disparity = AsCv(*stage.refined);
    disparity = 255;
    disparity({96, 96, 24, 24}) = 0;
    stage.solve.guide = stage.mainD2;
    PreviewDepthConfidence(&stage);
    BilateralGridSolve(nullptr, &stage);
    EXPECT_TRUE(MatsNear(disparity, cv::Mat(400, 400, CV_8U, 255), 3)) << shift;
  }
}

// The grid's set-up records each pixel's cell, its place across and down and its range byte in
// four engine images one wide and a pixel high, of 4, 2, 2 and 1 bytes a pixel, and frees them with
// the grid; the solve makes them once, and one refused leaves `refined` as it was.
TEST_F(RefineStepsTest, TheGridsPerPixelRecordsAreEngineImages) {
  const cv::Size size(37, 11);
  const int pixels = size.area();
  const int ion_blocks = stand_in::IonAllocationCount();
  std::vector<uint8_t*> blocks;
  {
    BilateralGrid grid(PlaneOf<uint8_t>(AsMat(RandomMat(size, CV_8U, 5))),
                       PlaneOf<uint8_t>(AsMat(RandomMat(size, CV_8U, 6))), 2, 1, 4);
    EXPECT_EQ(stand_in::IonAllocationCount(), ion_blocks + 4);
    const struct {
      ZolvicImg* img;
      int elem_type, bytes;
    } images[] = {{grid.cells.img(), kElemTypeOf<uint32_t>, 4},
                  {grid.cells_across.img(), kElemTypeOf<uint16_t>, 2},
                  {grid.cells_down.img(), kElemTypeOf<uint16_t>, 2},
                  {grid.ranges.img(), kElemTypeOf<uint8_t>, 1}};
    for (const auto& [img, elem_type, bytes] : images) {
      const ImgPtr numeric(CreateNumericImg({1, 1}, elem_type));
      EXPECT_EQ(img->format, numeric->format);
      EXPECT_EQ(img->width, 1);
      EXPECT_EQ(img->height, pixels);
      EXPECT_EQ(img->pitch[0], bytes);
      ZolvicMemInfo info{};
      EXPECT_EQ(ZolvicGetMemInfo(img->data[0], &info), ZOLVIC_OK);
      blocks.push_back(img->data[0]);
    }
  }
  for (uint8_t* block : blocks) {
    ZolvicMemInfo info{};
    EXPECT_NE(ZolvicGetMemInfo(block, &info), ZOLVIC_OK);
  }

  DepthStage stage({64, 48});
  ASSERT_EQ(stage.status, ZOLVIC_OK);
  stage.solve.guide = stage.mainD2;
  RandomMat(AsCv(*stage.mainD2).size(), CV_8U).copyTo(AsCv(*stage.mainD2));
  RandomMat(AsCv(*stage.refined).size(), CV_8U).copyTo(AsCv(*stage.refined));
  PreviewDepthConfidence(&stage);
  const cv::Mat unsolved = AsCv(*stage.refined).clone();
  const int before_solve = stand_in::IonAllocationCount();
  BilateralGridSolve(nullptr, &stage);
  EXPECT_EQ(stand_in::IonAllocationCount(), before_solve + 4);
  for (int nth = 1; nth <= 4; ++nth) {
    unsolved.copyTo(AsCv(*stage.refined));
    FaultGuard faults;
    faults.FailIonAllocation(nth);
    const stand_in::LogCapture log;
    BilateralGridSolve(nullptr, &stage);
    EXPECT_TRUE(MatsNear(AsCv(*stage.refined), unsolved)) << nth;
    EXPECT_THAT(log.Text(), testing::HasSubstr("[BilateralGridSolve ")) << nth;
  }
}

// Each row's box means in the domain of `guide`, pixel by pixel; transposed.
Bytes DirectPass(const Bytes& values, const Bytes& guide, int ratio, int radius) {
  Bytes out(values.size());
  for (int y = 0; y < values.rows; ++y) {
    std::vector<int> place = {1};
    for (int x = 1; x < values.cols; ++x) {
      place.push_back(place.back() + 1 + ratio * std::abs(guide(y, x) - guide(y, x - 1)));
    }
    for (int x = 0; x < values.cols; ++x) {
      int sum = 0;
      int n = 0;
      for (int i = 0; i < values.cols; ++i) {
        if (place[i] < place[x] - radius || place[i] >= place[x] + radius) continue;
        sum += values(y, i);
        ++n;
      }
      out(y, x) = n <= 100 ? (32768 / n * sum) >> 15 : (sum + n / 2) / n;
    }
  }
  return out.t();
}

TEST_F(RefineStepsTest, DomainTransformEqualsDirectWindows) {
  cv::Mat steps(9, 150, CV_8U, 77);
  steps.colRange(120, 150) = 200;
  // A gentle slope, whose steps of 1 and 2 mix within a window, with an edge across it; neither
  // side a whole number of 16 pixels.
  cv::Mat_<uint8_t> slope(45, 70);
  for (int y = 0; y < slope.rows; ++y) {
    for (int x = 0; x < slope.cols; ++x) slope(y, x) = 40 + x / 3 + y / 5 + (x > 50 ? 90 : 0);
  }
  // Flat quarters, so that whole runs of steps of 1 lie on either side of a window or on both,
  // and a patch of noise.
  cv::Mat quarters(100, 120, CV_8U, 60);
  quarters.colRange(70, 120) += 90;
  quarters.rowRange(60, 100) += 30;
  RandomMat({15, 20}, CV_8U, 50, 70).copyTo(quarters({10, 10, 15, 20}));
  const struct {
    cv::Mat content;
    int sigma, ratio;
    std::vector<int> radii;
  } cases[] = {{RandomMat({37, 23}, CV_8U, 100, 110), 12, 1, {21}},
               {RandomMat({37, 23}, CV_8U, 100, 110), 12, 2, {19, 9}},
               {RandomMat({600, 2}, CV_8U), 60, 2, {104}},  // Coordinates beyond 16 bits.
               // Rows too long for a place to hold a pixel's number and its sum together.
               {RandomMat({2100, 3}, CV_8U), 12, 1, {21}},
               {steps, 40, 1, {69}},
               {slope, 12, 1, {21}},
               {slope, 12, 3, {21}},
               {quarters, 12, 1, {21}},
               {slope, 29, 1, {50}},  // Windows of up to 100 pixels, the table's last entry.
               // Windows of up to 8, 14, 16, 48 and 62 pixels, about the ends of each 16
               // reciprocals looked up together.
               {quarters, 4, 1, {7}},
               {slope, 5, 1, {8, 4}},
               {quarters, 14, 1, {24}},
               {slope, 18, 1, {31}},
               {steps.col(0), 12, 1, {21}},
               {steps, 12, 1, {}}};
  for (const auto& [content, sigma, ratio, radii] : cases) {
    Bytes expected = content;
    for (const int radius : radii) {
      expected = DirectPass(DirectPass(expected, content, ratio, radius), cv::Mat(content.t()),
                            ratio, radius);
    }
    TestMat image(content);
    ZolvicImg img = image.img();
    const auto spread = static_cast<float>(sigma);
    EXPECT_EQ(FilterDT(nullptr, &img, radii.size(), spread, spread / static_cast<float>(ratio)),
              ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(image.cv(), expected)) << content.size();

    const stand_in::LogCapture log;
    EXPECT_EQ(FilterDT(nullptr, &img, 1, 12, 5), kRatioNotWhole);
    EXPECT_TRUE(MatsNear(image.cv(), expected));
  }

  // Windows that slide along the coordinates as they come, and fall where they would not rise.
  const struct {
    const char* what;
    float sigmaS, sigmaR;
    Bytes content, expected;
  } odd[] = {
      // A radius of 0 leaves each window without even its own pixel: every mean is 0.
      {"radius 0", 0.2F, 0.2F, RandomMat({37, 23}, CV_8U, 1, 256), Bytes::zeros(23, 37)},
      // Ratio -1, radius 2: the coordinates 1, -98, -97 keep all three pixels in every window,
      // whose mean takes the reciprocal of 3 rounded down.
      {"negative ratio", 1, -1, Bytes({1, 3}, {0, 100, 100}), Bytes({1, 3}, {66, 66, 66})},
      // A negative radius would end each window before it begins, and read the reciprocals before
      // the first: the image keeps its values.
      {"negative radius", -12, -12, Bytes({3, 2}, {1, 50, 9, 200, 3, 7}),
       Bytes({3, 2}, {1, 50, 9, 200, 3, 7})},
  };
  for (const auto& c : odd) {
    TestMat image(c.content);
    ZolvicImg img = image.img();
    EXPECT_EQ(FilterDT(nullptr, &img, 1, c.sigmaS, c.sigmaR), ZOLVIC_OK) << c.what;
    EXPECT_TRUE(MatsNear(image.cv(), c.expected)) << c.what;
  }
}

// A constant row: windows of 42 pixels lose 1 to the rounded-down reciprocal, one of 100 takes the
// table's last entry and one of 101 the rounded division.
TEST_F(RefineStepsTest, DomainTransformPassTakesTheTableUpTo100Pixels) {
  const int width = 300;
  cv::Mat_<int16_t> values(2, width, int16_t{200}), coords(2, width), out(width, 2, int16_t{-1});
  for (int x = 0; x < width; ++x) coords.col(x) = x + 1;
  const auto pass = [&](int radius) {
    DomainTransformPass(PlaneOf<int16_t>(AsMat(values)), PlaneOf<int16_t>(AsMat(out)),
                        PlaneOf<int16_t>(AsMat(coords)), radius);
  };
  pass(51);
  EXPECT_EQ(out(49, 1), 199);  // [0, 100)
  EXPECT_EQ(out(50, 0), 200);  // [0, 101)
  EXPECT_EQ(out(150, 1), 200);
  values = 50;
  pass(21);
  EXPECT_EQ(out(100, 0), 49);  // 42 pixels
  EXPECT_EQ(out(11, 1), 50);   // [0, 32)
}

TEST_F(RefineStepsTest, TheLastThreeResultsBlendWhereTheyAgree) {
  DepthStage stage(
      {8, 2},
      {{"/StructCA",
        R"({"paramS": 1, "paramSigma1": 0.25, "paramSigma2": 0.5, "paramSigma3": 0.375})"}});
  Bytes({1, 4}, {0, 0, 231, 0}).copyTo(AsCv(*stage.mask));
  const auto blend = [&](const std::vector<uint8_t>& codes) {
    cv::Mat(codes).reshape(1, 1).copyTo(AsCv(*stage.refined));
    PreviewDepthTemporalBlend(&stage);
    return std::vector<uint8_t>(AsCv(*stage.refined).clone());
  };
  using testing::ElementsAre;
  blend({100, 100, 100, 250});
  EXPECT_THAT(blend({120, 120, 120, 250}), ElementsAre(120, 120, 120, 250));
  EXPECT_THAT(blend({120, 121, 120, 250}), ElementsAre(130, 121, 120, 25));  // 281.25
  EXPECT_THAT(blend({104, 104, 104, 10}), ElementsAre(129, 129, 104, 10));
}

// Rows of 71 codes and their padding up to the pitch, which the ring keeps and the blend covers
// too, in whole steps of the vector rows and a last one that overlaps, against a reading of the
// blend pixel by pixel: the three results near each other, often within the agreement, and a
// person mask on either side of its threshold.
TEST_F(RefineStepsTest, BlendedRowsFollowEachPixelsAgreement) {
  // Weights that sum to less than 1, then ones whose blends pass 255 or fall below 0 and keep
  // their low byte.
  for (const auto& [w1, w2, w3] : {std::array{0.25F, 0.5F, 0.1875F}, std::array{0.75F, 0.75F, 0.5F},
                                   std::array{-0.5F, 0.25F, 0.125F}}) {
    char params[128];
    std::snprintf(params, sizeof params,
                  R"({"paramS": 1, "paramSigma1": %.4f, "paramSigma2": %.4f, "paramSigma3": %.4f})",
                  w1, w2, w3);
    DepthStage stage({142, 6}, {{"/StructCA", params}});
    ASSERT_EQ(AsCv(*stage.refined).size(), cv::Size(71, 3));
    // Each image's rows up to its pitch.
    const auto whole_rows = [](const ZolvicImg* img) {
      return Bytes(img->height, img->pitch[0], img->data[0], img->pitch[0]);
    };
    const Bytes refined = whole_rows(stage.refined);
    const cv::Size size = refined.size();
    ASSERT_EQ(size, cv::Size(128, 3));
    const Bytes person = RandomMat(size, CV_8U, 200, 256, 4);
    person.copyTo(whole_rows(stage.mask));
    const Bytes base = RandomMat(size, CV_8U, 30, 226, 5);
    std::vector<Bytes> results;
    for (int turn = 0; turn < 3; ++turn) {
      cv::Mat_<int> noise = RandomMat(size, CV_32S, -16, 17, 6 + turn);
      cv::Mat_<int> wide;
      base.convertTo(wide, CV_32S);
      Bytes result;
      cv::Mat(wide + noise).convertTo(result, CV_8U);
      results.push_back(result);
      result.copyTo(refined);
      ASSERT_EQ(PreviewDepthTemporalBlend(&stage), ZOLVIC_OK);
    }
    const Bytes &a = results[0], &b = results[1], &c = results[2];
    Bytes expected = c.clone();
    int blended = 0;
    int blended_padding = 0;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        if (std::abs(a(y, x) - b(y, x)) > 20 || std::abs(a(y, x) - c(y, x)) > 20 ||
            person(y, x) > 230) {
          continue;
        }
        const float sum = std::fmaf(w3, c(y, x), std::fmaf(w2, b(y, x), w1 * a(y, x)));
        expected(y, x) = static_cast<uint8_t>(static_cast<int>(sum));
        ++blended;
        if (x >= 71) ++blended_padding;
      }
    }
    EXPECT_GT(blended, size.area() / 4);
    EXPECT_LT(blended, size.area() * 3 / 4);
    EXPECT_GT(blended_padding, 0);
    EXPECT_TRUE(MatsNear(refined, expected)) << w1 << " " << w2 << " " << w3;
  }
}

// The inverted map against the magnitudes' own definition, in doubles: widths with and without a
// tail of the vector rows, the stretch between the least and largest magnitude, the frame kept.
TEST_F(RefineStepsTest, InvertedGradientMapStretchesTheSobelMagnitudes) {
  for (const cv::Size size : {cv::Size{37, 23}, cv::Size{66, 9}, cv::Size{3, 3}}) {
    cv::Mat smooth;
    cv::GaussianBlur(RandomMat(size, CV_8U), smooth, {3, 3}, 0.8);
    TestMat src(smooth);
    TestMat dst(size, CV_32S);
    dst.cv() = -7;
    ZolvicImg in = src.img(), out = dst.img();
    ASSERT_EQ(InvertedGradientMap(&in, &out), ZOLVIC_OK);

    const cv::Mat_<uint8_t> v = smooth;
    cv::Mat_<int> magnitude(size, 0);
    int low = 32767, high = -32767;
    for (int y = 1; y + 1 < size.height; ++y) {
      for (int x = 1; x + 1 < size.width; ++x) {
        const int gx = (v(y - 1, x - 1) + 2 * v(y, x - 1) + v(y + 1, x - 1)) -
                       (v(y - 1, x + 1) + 2 * v(y, x + 1) + v(y + 1, x + 1));
        const int gy = (v(y - 1, x - 1) + 2 * v(y - 1, x) + v(y - 1, x + 1)) -
                       (v(y + 1, x - 1) + 2 * v(y + 1, x) + v(y + 1, x + 1));
        magnitude(y, x) = static_cast<int>(std::sqrt(double(gx) * gx + double(gy) * gy));
        low = std::min(low, magnitude(y, x));
        high = std::max(high, magnitude(y, x));
      }
    }
    const float inv = high > low ? 1 / static_cast<float>(high - low) : 0;
    cv::Mat_<int> expected(size, -7);
    for (int y = 1; y + 1 < size.height; ++y) {
      for (int x = 1; x + 1 < size.width; ++x) {
        expected(y, x) =
            255 - static_cast<int>(inv * static_cast<float>(magnitude(y, x) - low) * 255);
      }
    }
    EXPECT_TRUE(MatsNear(dst.cv(), expected)) << size;

    // The plain map is the same stretch, not inverted.
    ASSERT_EQ(GradientMap(&in, &out), ZOLVIC_OK);
    cv::Mat_<int> plain(size, -7);
    plain(cv::Rect(1, 1, size.width - 2, size.height - 2)) =
        255 - expected(cv::Rect(1, 1, size.width - 2, size.height - 2));
    EXPECT_TRUE(MatsNear(dst.cv(), plain)) << size;
  }
  // A flat image is flat throughout; a mismatched size is refused.
  TestMat flat(cv::Mat(5, 6, CV_8U, cv::Scalar(9)));
  TestMat flat_out({6, 5}, CV_32S), small_out({5, 5}, CV_32S);
  ZolvicImg in = flat.img(), out = flat_out.img(), wrong = small_out.img();
  ASSERT_EQ(InvertedGradientMap(&in, &out), ZOLVIC_OK);
  EXPECT_EQ(cv::countNonZero(flat_out.cv()(cv::Rect(1, 1, 4, 3)) != 255), 0);
  EXPECT_EQ(InvertedGradientMap(&in, &wrong), ZOLVIC_ERR_BAD_ARG);
}

}  // namespace
}  // namespace zolvic
