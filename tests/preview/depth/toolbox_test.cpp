#include <opencv2/calib3d.hpp>

#include "preview/depth/mask_fill.h"
#include "preview/depth/stereo_bm.h"
#include "preview/depth/toolbox/disparity_ops.h"
#include "preview/depth/toolbox/grid_ops.h"
#include "preview/depth/toolbox/row_smoother.h"
#include "preview/depth/toolbox/stereo_bm_core.h"
#include "support/depth_stage.h"
#include "support/engine.h"

namespace zolvic {
namespace {

using DepthToolboxTest = EngineTest;
using Bytes = cv::Mat_<uint8_t>;
using Shorts = cv::Mat_<int16_t>;

template <typename T>
PlaneView<T> View(const cv::Mat_<T>& mat) {
  return PlaneOf<T>(AsMat(mat));
}

TEST_F(DepthToolboxTest, CodesAreConvertedStretchedAndPropagated) {
  const Bytes codes(2, 3);
  FixedPointToCodes(View(Shorts({2, 3}, {-64, 16, 17, 4400, 0, 1616})), 9, 0, View(codes));
  EXPECT_TRUE(MatsNear(codes, Bytes({2, 3}, {0, 254, 253, 0, 255, 154})));

  const auto [near, far] = SplitHistogram(CountValues(View(codes)), 200);
  EXPECT_EQ(near.mean, 154);
  EXPECT_NEAR(far.variance, 2.0 / 3, 1e-9);

  StretchDisparity(View(codes));
  EXPECT_TRUE(MatsNear(codes, Bytes({2, 3}, {0, 252, 249, 0, 255, 0})));
  PropagateIntoHoles(View(codes));
  EXPECT_TRUE(MatsNear(codes, Bytes({2, 3}, {126, 252, 249, 126, 255, 255})));
}

TEST_F(DepthToolboxTest, ABandsKeysAreTheGridsAndIntegersGoThroughItsVertices) {
  const Bytes guide({3, 3}, {0, 200, 0, 0, 200, 0, 90, 90, 255});
  const BilateralGrid grid(View(guide), View(Bytes(3, 3, uint8_t{0})), 1, 1, 6);
  GridCoords coords[6];
  KeyedPixel keyed[6];
  BandCoords(View(guide), 1, 3, 1, 6, coords);
  EXPECT_EQ(preview_hash_coords(coords, 6, 1, 3, keyed), ZOLVIC_ERR_BAD_ARG);
  ASSERT_EQ(preview_hash_coords(coords, 6, 0, 3, keyed), ZOLVIC_OK);
  for (const auto [key, index] : keyed) EXPECT_EQ(key, grid.keys[grid.pixel_vertex[index]]);

  const cv::Mat_<int> pixels({3, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  std::vector<int64_t> sums(grid.vertex_count());
  SplatIntegers(grid, View(pixels), sums.data());
  EXPECT_EQ(sums, (std::vector<int64_t>{5, 7, 9, 15, 9}));
  const float values[] = {1.9F, -2.9F, 3, 4, 300};
  SliceIntegers(grid, values, View(pixels));
  EXPECT_TRUE(MatsNear(pixels, cv::Mat_<int>({3, 3}, {1, -2, 3, 1, -2, 3, 4, 4, 300})));
}

TEST_F(DepthToolboxTest, FlaggedValuesGiveWayToTheirSurroundings) {
  const Bytes codes({1, 6}, {9, 50, 50, 7, 50, 60});
  Histogram counts = CountValues(View(codes));
  counts[9] = 0;
  ReplaceByMode(View(codes), std::bitset<256>().set(7), counts);
  EXPECT_TRUE(MatsNear(codes, Bytes({1, 6}, {0, 50, 50, 50, 50, 60})));
  EXPECT_EQ(counts[50], 4U);
}

TEST_F(DepthToolboxTest, HolesAreFilledFromAPlaneOrFromTheTags) {
  Bytes ramp(12, 10);
  ramp.forEach([](uint8_t& code, const int* at) { code = 40 + 3 * at[0] + 2 * at[1]; });
  const Bytes codes = ramp.clone();
  codes({2, 3, 4, 5}) = 0;
  const Shorts confidence = Shorts::zeros(ramp.size());
  FillHolesWithPlane(View(codes), View(Bytes(ramp.size(), 255)), View(confidence));
  EXPECT_TRUE(MatsNear(codes, ramp));
  EXPECT_EQ(cv::sum(confidence)[0], 20 * 4096);

  const Bytes tags(ramp.size(), kTagPerson);
  FallBackOnTags(View(codes), View(tags), 51, View(confidence));
  EXPECT_TRUE(MatsNear(codes, ramp));
  FallBackOnTags(View(codes), View(tags), 52, View(confidence));
  EXPECT_TRUE(MatsNear(codes, Bytes(ramp.size(), 64)));
}

TEST_F(DepthToolboxTest, RowSmoothingFlattensNoiseAndKeepsAnEdge) {
  Bytes step(2, 80, 50);
  step.colRange(40, 80) = 200;
  const Bytes noisy = step + RandomMat(step.size(), CV_8U, 0, 9) - 4;
  const std::array<Bytes, 3> channels = {noisy.clone(), noisy.clone(), noisy.clone()};
  EXPECT_EQ(SmoothChannels({View(channels[0]), View(channels[1]), View(channels[2])}, 100, 8, 2),
            0);
  for (const Bytes& channel : channels) EXPECT_TRUE(MatsNear(channel, step, 2));
}

TEST_F(DepthToolboxTest, TheStagesOwnMatcherEqualsOpenCvs) {
  const CardScene scene({120, 60}, 3, 11);
  DepthStage stage(scene.main.size(), {{"/StructB/StructHS", R"({"paramE": 0, "paramF": 16})"}});
  const stDepthStereoBlock& params = stage.stereo;
  stage.Load(scene.main, scene.aux);
  BMPrefilterXSobel(stage.mainD1, params.bmWorkA, params.paramB);
  BMPrefilterXSobel(stage.auxD1, params.bmWorkB, params.paramB);
  const Shorts fine(scene.main.size());
  ASSERT_EQ(StereoBMCore(PlaneOf(*params.bmWorkA), PlaneOf(*params.bmWorkB), params, View(fine)),
            0);

  const auto matcher = cv::StereoBM::create(16, params.paramC);
  matcher->setPreFilterCap(params.paramB);
  matcher->setUniquenessRatio(params.paramH);
  cv::Mat sixteenths;
  matcher->compute(scene.main, scene.aux, sixteenths);
  const cv::Rect inside(25, 10, 85, 40);
  EXPECT_TRUE(MatsNear(fine(inside), sixteenths(inside) * 16, 15));
}

}  // namespace
}  // namespace zolvic
