/*
 * Checks the depth helpers on planes small enough to work out by hand. Expected values come from
 * literal tables, from slow recomputations here such as CodeOf and BoxMeans, or from OpenCV's own
 * median and block matcher. Matrices reach the tested functions as plane views, which write
 * straight into the matrix that the test then compares. Several tests send one matrix through a
 * chain of calls, each taking the last one's output, so their steps can't be reordered.
 */
#include <map>

#include <opencv2/calib3d.hpp>

#include "preview/depth/mask_fill.h"
#include "preview/depth/stereo_bm.h"
#include "preview/depth/toolbox/box_means.h"
#include "preview/depth/toolbox/disparity_ops.h"
#include "preview/depth/toolbox/grid_ops.h"
#include "preview/depth/toolbox/refine_spares.h"
#include "preview/depth/toolbox/row_smoother.h"
#include "preview/depth/toolbox/stereo_bm_core.h"
#include "support/depth_stage.h"
#include "support/engine.h"

namespace zolvic {
namespace {

using DepthToolboxTest = EngineTest;
using Bytes = cv::Mat_<uint8_t>;
using Shorts = cv::Mat_<int16_t>;

// The view shares the matrix's pixels, so a const matrix can still be an output: const covers the
// header only. A view of a temporary is good until the end of the full expression that made it.
template <typename T>
PlaneView<T> View(const cv::Mat_<T>& mat) {
  return PlaneOf<T>(AsMat(mat));
}

TEST_F(DepthToolboxTest, CodesAreConvertedStretchedAndPropagated) {
  const Bytes codes(2, 3);
  // With 4 fraction bits, 17 gives 255 - ceil(17 / 16) = 253 and 1616 gives 255 - 101 = 154.
  // Results outside a byte become 0 instead of saturating: -64 would give 259 and 4400 would give
  // -20.
  FixedPointToCodes(View(Shorts({2, 3}, {-64, 16, 17, 4400, 0, 1616})), 9, 0, View(codes));
  EXPECT_TRUE(MatsNear(codes, Bytes({2, 3}, {0, 254, 253, 0, 255, 154})));

  // The two 0 codes count on neither side. Below 200 there is 154 alone; above it are 253, 254 and
  // 255, whose variance is 2/3.
  const auto [near, far] = SplitHistogram(CountValues(View(codes)), 200);
  EXPECT_EQ(near.mean, 154);
  EXPECT_NEAR(far.variance, 2.0 / 3, 1e-9);

  // The range 154 to 255 is stretched to 0 to 255, rounding down: 253 becomes 99 * 255 / 101 =
  // 249. The smallest code, 154, lands on 0, so the propagation that follows fills it as a hole.
  StretchDisparity(View(codes));
  EXPECT_TRUE(MatsNear(codes, Bytes({2, 3}, {0, 252, 249, 0, 255, 0})));
  PropagateIntoHoles(View(codes));
  EXPECT_TRUE(MatsNear(codes, Bytes({2, 3}, {126, 252, 249, 126, 255, 255})));
}

// 255 - ceil(value / 2^shift) + offset, in exact arithmetic.
int CodeOf(int value, uint32_t shift, int offset) {
  // ldexp only changes the exponent, so the quotient is exact and ceil sees the true fraction. For
  // -17 and shift 4 it rounds -1.0625 up to -1: the code is 256, cleared to 0, unless an offset
  // such as -3 brings it back to 253.
  const double code = 255 - std::ceil(std::ldexp(value, -static_cast<int>(shift))) + offset;
  return code >= 0 && code <= 255 ? static_cast<int>(code) : 0;
}

TEST_F(DepthToolboxTest, ShiftedCodesTakeTheShiftAsItIs) {
  const Shorts values({1, 8}, {-32768, -17, -1, 0, 1, 16, 17, 32767});
  // The shifts go past the 16 bits of a value, and 40 past a 32-bit integer, where a plain shift
  // is undefined. At 40 each positive value still rounds up to 1 and gives 254, and the others
  // give 255.
  const struct {
    uint32_t shift;
    int offset;
  } cases[] = {{0, 0}, {4, 0}, {4, -3}, {9, 20}, {12, 0}, {15, 1}, {16, 0}, {20, -1}, {40, 0}};
  for (const auto [shift, offset] : cases) {
    const Bytes codes(values.size());
    ShiftedFixedPointToCodes(View(values), shift, offset, View(codes));
    Bytes expected(values.size());
    for (int x = 0; x < values.cols; ++x) expected(x) = CodeOf(values(x), shift, offset);
    EXPECT_TRUE(MatsNear(codes, expected)) << shift << " " << offset;
  }
  // The first form's 9 and more fraction bits are 4.
  const Bytes codes(values.size());
  const Bytes expected(values.size());
  FixedPointToCodes(View(values), 9, 2, View(codes));
  ShiftedFixedPointToCodes(View(values), 4, 2, View(expected));
  EXPECT_TRUE(MatsNear(codes, expected));
}

// Each pixel the rounded mean of its window clipped to the plane, rows first.
Bytes BoxMeans(const Bytes& src, int radius) {
  Bytes across(src.size());
  Bytes out(src.size());
  // The divisor is the number of pixels inside the plane, not the window's full width, so edges
  // are not darkened. Adding count / 2 rounds to nearest: 10 and 20 give (30 + 1) / 2 = 15.
  const auto mean = [radius](const Bytes& in, int x, int y, bool along_rows) {
    int sum = 0;
    int count = 0;
    for (int d = -radius; d <= radius; ++d) {
      const cv::Point at = along_rows ? cv::Point(x + d, y) : cv::Point(x, y + d);
      if (!cv::Rect({}, in.size()).contains(at)) continue;
      sum += in(at);
      ++count;
    }
    return static_cast<uint8_t>((sum + count / 2) / count);
  };
  across.forEach([&](uint8_t& v, const int* at) { v = mean(src, at[1], at[0], true); });
  // Needs the finished row pass, since it reads neighbours in other rows. The row means are
  // already rounded to bytes, so the result can differ from a single mean over the square window.
  out.forEach([&](uint8_t& v, const int* at) { v = mean(across, at[1], at[0], false); });
  return out;
}

TEST_F(DepthToolboxTest, BoxMeansAreClippedToThePlaneAndRepeat) {
  const struct {
    cv::Size size;
    int radius;
    int repeats;
  } cases[] = {{{9, 7}, 0, 0}, {{9, 7}, 1, 0}, {{9, 7}, 3, 0},  {{9, 7}, 20, 0},
               {{1, 1}, 2, 0}, {{1, 6}, 2, 1}, {{13, 5}, 2, 2}, {{40, 30}, 4, 3}};
  for (const auto& [size, radius, repeats] : cases) {
    const Bytes src = RandomMat(size, CV_8U, size.area());
    Bytes expected = BoxMeans(src, radius);
    // One pass is already in `expected`, so `repeats` counts the extra ones: 0 still filters once.
    for (int pass = 0; pass < repeats; ++pass) expected = BoxMeans(expected, radius);
    const Bytes out(size);
    ASSERT_EQ(RepeatedBoxFilter(View(src), radius, repeats, View(out)), ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(out, expected)) << size << " " << radius << " " << repeats;
    // In place, and once.
    const Bytes inside = src.clone();
    // Source and destination are the same plane, so the filter must not take an already written
    // mean for a source pixel.
    ASSERT_EQ(BoxFilter(View(inside), radius, View(inside)), ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(inside, BoxMeans(src, radius))) << size << " " << radius;
  }
  // A line of every other byte leaves the bytes between alone.
  const Bytes line({1, 8}, {10, 1, 20, 1, 60, 1, 30, 1});
  Bytes means(line.size(), uint8_t{7});
  // Steps of 2 pick 10, 20, 60 and 30. With radius 1 their means are 31 / 2 = 15, 91 / 3 = 30, 111
  // / 3 = 37 and 91 / 2 = 45, and the 7s between must survive.
  BoxLinePass(line.ptr(), 2, 4, 1, means.ptr(), 2);
  EXPECT_TRUE(MatsNear(means, Bytes({1, 8}, {15, 7, 30, 7, 37, 7, 45, 7})));
}

TEST_F(DepthToolboxTest, HistogramBoundsAreTheSharesOfTheSortedMatches) {
  const struct {
    std::vector<std::pair<int, int>> runs;  // (code, pixels); 0 fills the rest of 1000.
    int low;
    int high;
  } cases[] = {
      {{{10, 2}, {150, 998}}, 20, 150},
      {{{30, 1}, {50, 1}, {70, 8}}, 50, 70},
      {{{60, 1}, {61, 1}, {90, 100}}, 61, 90},
      {{{120, 2}, {250, 8}}, 100, 200},
      {{}, 100, 200},
      {{{5, 1}}, 100, 200},
  };
  for (const auto& [runs, low, high] : cases) {
    Bytes codes = Bytes::zeros(20, 50);
    int at = 0;
    for (const auto& [code, pixels] : runs) {
      for (int i = 0; i < pixels; ++i, ++at) codes(at) = code;
    }
    // The k-th smallest match for a share of k pixels, 255 without one.
    std::vector<uint8_t> matches;
    for (const uint8_t code : codes) {
      if (code != 0) matches.push_back(code);
    }
    std::sort(matches.begin(), matches.end());
    // Of 1000 pixels, the shares 0.002 and 0.01 ask for the 2nd and 10th smallest match. The
    // shares are of all pixels, holes included, so a sparse plane can run out of matches; 255 then
    // clamps to the upper limits, 100 and 200.
    const auto kth = [&](double share) {
      const auto k = static_cast<size_t>(std::ceil(share * 1000));
      return k <= matches.size() ? matches[k - 1] : 255;
    };
    const std::pair expected = {std::clamp<int>(kth(0.002), 20, 100),
                                std::clamp<int>(kth(0.01), 40, 200)};
    // Checks the recomputation against the table's hand-worked bounds before it is used to judge
    // the function.
    EXPECT_EQ(expected, std::pair(low, high));
    EXPECT_EQ(HistogramBounds(View(codes)), expected);
  }
}

// Clears the codes with fewer than `least` pixels, and those outside the band when there is one.
Bytes WithoutRare(Bytes codes, double least, bool banded) {
  // Counting is finished before any code is cleared, so the clearing can't alter the counts it
  // depends on.
  std::map<int, int> counts;
  for (const uint8_t code : codes) ++counts[code];
  for (uint8_t& code : codes) {
    // The limits are 25.5 and 229.5, so codes 26 to 229 stay.
    const bool outside = banded && (code < 0.1 * 255 || code > 0.9 * 255);
    if (counts[code] < least || outside) code = 0;
  }
  return codes;
}

TEST_F(DepthToolboxTest, CleanUpVariantsClearWhatTheirThresholdsSay) {
  Bytes codes = RandomMat({40, 30}, CV_8U, 0, 40);
  codes = codes * 6 + RandomMat(codes.size(), CV_8U, 0, 2, 2);  // Some codes common, some rare.
  // The thresholds come to 3, 3, 2100 and 0 pixels. 2100 is more than the plane's 1200 pixels, so
  // no code reaches it, while 0 clears nothing.
  for (const auto& [size, factor] :
       {std::pair{7000.0, 5.0}, {700.0, 0.5}, {2.0, 1.0}, {1e9, 1.0}}) {
    const Bytes cleaned = codes.clone();
    ClearRareValuesScaled(View(cleaned), size, factor);
    EXPECT_TRUE(
        MatsNear(cleaned, WithoutRare(codes, std::trunc(7000 / size * 0.6 * factor), false)))
        << size << " " << factor;
  }

  Bytes mask(codes.size(), uint8_t{255});
  // One short of full: only a mask of exactly 255 keeps a pixel. The others are cleared before the
  // counting, so they don't help a code reach its threshold.
  mask(cv::Rect(0, 0, 10, 30)) = 254;
  Bytes masked = codes.clone();
  masked.setTo(0, mask != 255);
  for (const uint32_t scale : {0U, 1U, 15U, 20U, 60U}) {
    const Bytes cleaned = codes.clone();
    ClearRareValuesInBand(View(cleaned), View(mask), scale);
    // This is a whole-number division: scale 15 gives 12, 20 gives 7 and 60 gives 0. Scale 0 is
    // handled apart, as it would divide by zero.
    const double least = scale == 0 ? 0 : 2856 / (scale * scale);
    EXPECT_TRUE(MatsNear(cleaned, WithoutRare(masked, least, true))) << scale;
  }

  Histogram counts = CountValues(View(codes));
  counts[codes(0, 0)] = 0;
  const Bytes cleaned = codes.clone();
  ClearUncounted(View(cleaned), counts);
  Bytes expected = codes.clone();
  expected.setTo(0, codes == codes(0, 0));
  EXPECT_TRUE(MatsNear(cleaned, expected));
}

TEST_F(DepthToolboxTest, StageSparesCountPrepareAndName) {
  EXPECT_EQ(DepthVersionRecord(), "1.2.0");

  DepthStage stage({40, 30});
  ASSERT_EQ(stage.status, ZOLVIC_OK);
  const Bytes disparity = AsCv(*stage.dispD1);
  RandomMat(disparity.size(), CV_8U, 0, 4).copyTo(disparity);
  // Stale counts show that the histogram is started afresh rather than added to.
  std::fill(std::begin(stage.stereo.dispHist), std::end(stage.stereo.dispHist), 9);
  CountDispD1(&stage);
  for (int code = 0; code < 256; ++code) {
    // Holes are not counted, so bin 0 must be 0 even though the plane may hold zeros.
    const int pixels = code == 0 ? 0 : cv::countNonZero(disparity == code);
    EXPECT_EQ(stage.stereo.dispHist[code], static_cast<uint32_t>(pixels)) << code;
  }

  // 1 filters the guide by a 3 x 3 median; any other value leaves it.
  Bytes guide = AsCv(*stage.mainD2);
  RandomMat(guide.size(), CV_8U).copyTo(guide);
  const Bytes original = guide.clone();
  // 1 comes last because the median overwrites the guide, which the other two values must leave
  // equal to the original.
  for (const uint8_t median : {0, 2, 1}) {
    stage.solve.guideMedian = median;
    stage.solve.guide = nullptr;
    PrepareGuide(stage.solve, stage.mainD2);
    EXPECT_EQ(stage.solve.guide, stage.mainD2);
    if (median != 1) {
      EXPECT_TRUE(MatsNear(guide, original));
    }
  }
  Bytes expected;
  cv::medianBlur(original, expected, 3);
  // The outermost pixels are left out, so the result doesn't hang on how a median treats the
  // plane's edge.
  const cv::Rect inside({1, 1}, guide.size() - cv::Size(2, 2));
  EXPECT_TRUE(MatsNear(guide(inside), expected(inside)));
}

TEST_F(DepthToolboxTest, ABandsKeysAreTheGridsAndIntegersGoThroughItsVertices) {
  const Bytes guide({3, 3}, {0, 200, 0, 0, 200, 0, 90, 90, 255});
  const BilateralGrid grid(View(guide), View(Bytes(3, 3, uint8_t{0})), 1, 1, 6);
  GridCoords coords[6];
  KeyedPixel keyed[6];
  BandCoords(View(guide), 1, 3, 1, 6, coords);
  EXPECT_EQ(preview_hash_coords(coords, 6, 1, 3, keyed), ZOLVIC_ERR_BAD_ARG);
  ASSERT_EQ(preview_hash_coords(coords, 6, 0, 3, keyed), ZOLVIC_OK);
  // `pixel_vertex` is indexed over the whole plane, so each index has to count from the plane's
  // first pixel, not the band's.
  for (const auto [key, index] : keyed) EXPECT_EQ(key, grid.keys[grid.pixel_vertex[index]]);

  const cv::Mat_<int> pixels({3, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  std::vector<int64_t> sums(grid.vertex_count());
  SplatIntegers(grid, View(pixels), sums.data());
  // Pixels sharing a cell and a guide level share a vertex: 1 + 4, 2 + 5, 3 + 6, 7 + 8, and 9
  // alone. Pixels 1 and 2 are neighbours, but guide values 0 and 200 keep them apart.
  EXPECT_EQ(sums, (std::vector<int64_t>{5, 7, 9, 15, 9}));
  const float values[] = {1.9F, -2.9F, 3, 4, 300};
  SliceIntegers(grid, values, View(pixels));
  // Values are cut toward zero, 1.9 to 1 and -2.9 to -2, and 300 is not limited to a byte.
  EXPECT_TRUE(MatsNear(pixels, cv::Mat_<int>({3, 3}, {1, -2, 3, 1, -2, 3, 4, 4, 300})));
}

TEST_F(DepthToolboxTest, FlaggedValuesGiveWayToTheirSurroundings) {
  const Bytes codes({1, 6}, {9, 50, 50, 7, 50, 60});
  Histogram counts = CountValues(View(codes));
  // A code with a zero count is cleared, as 9 is here. The flagged 7 takes the common code 50
  // instead, and the histogram follows, from three 50s to four.
  counts[9] = 0;
  ReplaceByMode(View(codes), std::bitset<256>().set(7), counts);
  EXPECT_TRUE(MatsNear(codes, Bytes({1, 6}, {0, 50, 50, 50, 50, 60})));
  EXPECT_EQ(counts[50], 4U);
}

TEST_F(DepthToolboxTest, HolesAreFilledFromAPlaneOrFromTheTags) {
  Bytes ramp(12, 10);
  ramp.forEach([](uint8_t& code, const int* at) { code = 40 + 3 * at[0] + 2 * at[1]; });
  const Bytes codes = ramp.clone();
  // The rectangle is x, y, width, height: 20 pixels. The ramp is itself a plane, so a fit to the
  // pixels around the hole restores it exactly, and each filled pixel gets confidence 4096.
  codes({2, 3, 4, 5}) = 0;
  const Shorts confidence = Shorts::zeros(ramp.size());
  FillHolesWithPlane(View(codes), View(Bytes(ramp.size(), 255)), View(confidence));
  EXPECT_TRUE(MatsNear(codes, ramp));
  EXPECT_EQ(cv::sum(confidence)[0], 20 * 4096);

  const Bytes tags(ramp.size(), kTagPerson);
  // The ramp runs from 40 to 40 + 33 + 18 = 91, a spread of 51. The limit 51 leaves the codes
  // alone; 52 replaces them all with 64.
  FallBackOnTags(View(codes), View(tags), 51, View(confidence));
  EXPECT_TRUE(MatsNear(codes, ramp));
  FallBackOnTags(View(codes), View(tags), 52, View(confidence));
  EXPECT_TRUE(MatsNear(codes, Bytes(ramp.size(), 64)));
}

TEST_F(DepthToolboxTest, RowSmoothingFlattensNoiseAndKeepsAnEdge) {
  Bytes step(2, 80, 50);
  step.colRange(40, 80) = 200;
  const Bytes noisy = step + RandomMat(step.size(), CV_8U, 0, 9) - 4;
  // Smoothing works in place, so each channel needs its own pixels.
  const std::array<Bytes, 3> channels = {noisy.clone(), noisy.clone(), noisy.clone()};
  EXPECT_EQ(SmoothChannels({View(channels[0]), View(channels[1]), View(channels[2])}, 100, 8, 2),
            0);
  // A tolerance of 2 also guards the edge: mixing 50 and 200 across column 40 would miss it by far
  // more.
  for (const Bytes& channel : channels) EXPECT_TRUE(MatsNear(channel, step, 2));
}

// Whole disparities in 256ths, the fraction truncated toward zero. Window costs reach 2^24, whose
// 256 parts do not fit in 32 bits.
TEST_F(DepthToolboxTest, SubPixelDisparitiesAreIn256thsOfAPixel) {
  // The fraction is truncated before the whole part is added: -2 and 1/3 give -512 + 85 = -427,
  // where truncating the sum would give -426. A zero denominator gives no fraction.
  const struct {
    int32_t disparity, numerator, denominator, expected;
  } cases[] = {
      {3, 1, 2, 3 * 256 + 128},
      {3, 5, 0, 3 * 256},
      {0, -1, 3, -85},
      {-2, 1, 3, -2 * 256 + 85},
      {3, 1 << 24, 1 << 25, 3 * 256 + 128},
      {0, -(1 << 24), 1 << 24, -256},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BMSubPixelQ8(c.disparity, c.numerator, c.denominator), c.expected)
        << c.disparity << " " << c.numerator << " " << c.denominator;
  }
}

TEST_F(DepthToolboxTest, TheStagesOwnMatcherEqualsOpenCvs) {
  const CardScene scene({120, 60}, 3, 11);
  DepthStage stage(scene.main.size(), {{"/StructB/StructHS", R"({"paramE": 0, "paramF": 16})"}});
  const stDepthStereoBlock& params = stage.stereo;
  stage.Load(scene.main, scene.aux);
  // The core takes prefiltered planes, so both images go through the filter first. OpenCV's
  // matcher below gets the raw images, since it filters them itself.
  BMPrefilterXSobel(stage.mainD1, params.bmWorkA, params.paramB);
  BMPrefilterXSobel(stage.auxD1, params.bmWorkB, params.paramB);
  const Shorts fine(scene.main.size());
  ASSERT_EQ(StereoBMCore(PlaneOf(*params.bmWorkA), PlaneOf(*params.bmWorkB), View(fine), params),
            0);

  const auto matcher = cv::StereoBM::create(16, params.paramC);
  matcher->setPreFilterCap(params.paramB);
  matcher->setUniquenessRatio(params.paramH);
  cv::Mat sixteenths;
  matcher->compute(scene.main, scene.aux, sixteenths);
  // Stays clear of the borders, where matching windows leave the plane and the leftmost columns
  // lack the full search range of 16.
  const cv::Rect inside(25, 10, 85, 40);
  // OpenCV gives 16ths of a pixel, so times 16 makes 256ths: 3.5 pixels is 56, then 896. Its
  // coarser step hides up to 15 of those, hence the tolerance.
  EXPECT_TRUE(MatsNear(fine(inside), sixteenths(inside) * 16, 15));
}

}  // namespace
}  // namespace zolvic
