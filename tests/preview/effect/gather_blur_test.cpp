// The stage's own disc blur against the discs summed pixel by pixel, and against the library's.
#include "preview/effect/gather_blur.h"
#include "preview/effect/toolbox.h"

#include <cmath>

#include "algos/bokeh/none/gather_blur.h"
#include "preview/effect/chroma_gather.h"
#include "support/back_ends.h"
#include "support/effect_stage.h"
#include "support/faults.h"
#include "support/test_mat.h"

namespace zolvic {
namespace {

using GatherBlurTest = EngineTest;
using Bytes = cv::Mat_<uint8_t>;

constexpr int kScale = 4;

// Half the width of row `i` of the disc of `r` steps.
int HalfWidth(int r, int i) {
  const double edge = std::sqrt(double((r + 1) * (r + 1) - (i + 1) * (i + 1)));
  return std::clamp(static_cast<int>(std::floor(edge + 0.5)) - 1, 0, 255);
}

QxGatherParam LiveParam(int radius) { return {radius, 1, kScale, 1, 2, 0, 255, 1}; }

// Step by step as the stage's text has it, in 32-bit unsigned sums, with the edges repeated.
Bytes LiteralGather(const Bytes& src, const cv::Mat_<uint16_t>& weight, const Bytes& radii,
                    const QxGatherParam& p) {
  const auto at = [](const auto& plane, int y, int x) {
    return plane(std::clamp(y, 0, plane.rows - 1), std::clamp(x, 0, plane.cols - 1));
  };
  const auto disc = [&](int k, int y, int x) {
    uint32_t num = 0, den = 0, count = 0;
    for (int j = -k; j <= k; ++j) {
      const int half = HalfWidth(k, std::abs(j));
      for (int i = -half; i <= half; ++i) {
        num += uint32_t{at(weight, y + j, x + i)} * at(src, y + j, x + i);
        den += at(weight, y + j, x + i);
        ++count;
      }
    }
    return std::tuple{num, den, count};
  };
  Bytes out = src.clone();
  for (int y = 0; y < src.rows; ++y) {
    for (int x = 0; x < src.cols; ++x) {
      const int r = radii(y, x);
      const int rem = r % p.radiusScale;
      const int k = r / p.radiusScale + (rem != 0);
      if (k == 0 || k > p.radius) continue;  // Beyond the largest step a pixel stays sharp.
      auto [num, den, count] = disc(k, y, x);
      if (p.minStep < k && int64_t{den} <= int64_t{count} * p.weightMax &&
          (!p.stepBlendOn || rem != 0)) {
        const uint32_t a = p.stepBlendOn ? p.weightA * rem : p.weightA;
        const uint32_t b = p.stepBlendOn ? p.weightB * (p.radiusScale - rem) : p.weightB;
        const int m = p.stepBlendOn ? k - 1 : k >> 1;
        const auto [inner_num, inner_den, unused] =
            m < 1 ? std::tuple<uint32_t, uint32_t, uint32_t>{src(y, x), 1, 1} : disc(m, y, x);
        num = a * num + b * inner_num;
        den = a * den + b * inner_den;
      }
      if (den > 0) out(y, x) = static_cast<uint8_t>(num / den);
    }
  }
  return out;
}

TEST_F(GatherBlurTest, DiscTableHoldsRoundDiscs) {
  QxDiscTable table;
  FillDiscTable(table);
  for (int r = 0; r < kQxDiscSteps; ++r) {
    int pixels = 0;
    for (int j = -r; j <= r; ++j) pixels += 2 * HalfWidth(r, std::abs(j)) + 1;
    EXPECT_EQ(table.count[r], static_cast<uint32_t>(pixels)) << r;
    for (int i = 0; i <= r; ++i) {
      EXPECT_EQ(table.hw[r][i], static_cast<uint32_t>(HalfWidth(r, i))) << r << " " << i;
      EXPECT_EQ(table.hwCopy[r][i], table.hw[r][i]);
    }
  }
  EXPECT_EQ(table.hw[7][0], 7U);
  EXPECT_EQ(table.hw[7][7], 0U);
}

TEST_F(GatherBlurTest, RowSumsAndProductsAreThoseOfEveryPixel) {
  constexpr int kWidth = 61;  // Passes of 16, 8 and 4 columns and one alone.
  const cv::Mat_<uint16_t> weights = RandomMat({kWidth, 5}, CV_16U, 0, 1000, 3);
  const Bytes values = RandomMat({kWidth, 5}, CV_8U, 4);
  TestMat w(weights), v(values), product({kWidth, 5}, CV_32S), sums({kWidth, 5}, CV_32S);
  ZolvicImg wi = w.img(ZOLVIC_IMG_NUMERIC), vi = v.img(ZOLVIC_IMG_NUMERIC);
  ZolvicImg pi = product.img(ZOLVIC_IMG_NUMERIC), si = sums.img(ZOLVIC_IMG_NUMERIC);
  ASSERT_EQ(ZolvicImgMulImg(&wi, &vi, &pi), ZOLVIC_OK);
  ASSERT_EQ(IntergralRowU32(&pi, &si), ZOLVIC_OK);
  for (int y = 0; y < 5; ++y) {
    int64_t running = 0;
    for (int x = 0; x < kWidth; ++x) {
      running += int64_t{weights(y, x)} * values(y, x);
      ASSERT_EQ(sums.cv().at<int32_t>(y, x), running) << x << " " << y;
    }
  }
  ASSERT_EQ(IntergralRowU16(&wi, &si), ZOLVIC_OK);
  for (int y = 0; y < 5; ++y) {
    int64_t running = 0;
    for (int x = 0; x < kWidth; ++x) {
      running += weights(y, x);
      ASSERT_EQ(sums.cv().at<int32_t>(y, x), running) << x << " " << y;
    }
  }
  EXPECT_EQ(IntergralRowU16(&wi, nullptr), -1);
  EXPECT_EQ(SpotProcess(nullptr, &wi), -2);
}

// Widths about the whole vectors of a row and the vector that follows its first, with values of
// the whole range, so that the sums wrap.
TEST_F(GatherBlurTest, RowSumsWrapAtEveryWidth) {
  for (const int width : {1, 7, 8, 9, 15, 16, 17, 23, 24, 33, 100}) {
    const cv::Size size(width, 3);
    cv::Mat_<uint16_t> halves(size);
    cv::Mat_<int32_t> words(size);
    cv::RNG rng(width);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < width; ++x) {
        halves(y, x) = static_cast<uint16_t>(rng.next());
        words(y, x) = static_cast<int32_t>(rng.next());
      }
    }
    TestMat h(halves), w(words), sums(size, CV_32S);
    ZolvicImg hi = h.img(ZOLVIC_IMG_NUMERIC), wi = w.img(ZOLVIC_IMG_NUMERIC);
    ZolvicImg si = sums.img(ZOLVIC_IMG_NUMERIC);
    const auto expect_sums = [&](const auto& values, const char* name) {
      for (int y = 0; y < size.height; ++y) {
        uint32_t running = 0;
        for (int x = 0; x < width; ++x) {
          running += static_cast<uint32_t>(values(y, x));
          ASSERT_EQ(static_cast<uint32_t>(sums.cv().at<int32_t>(y, x)), running)
              << name << " width " << width << " at " << x << " " << y;
        }
      }
    };
    ASSERT_EQ(IntergralRowU16(&hi, &si), ZOLVIC_OK);
    expect_sums(halves, "u16");
    ASSERT_EQ(IntergralRowU32(&wi, &si), ZOLVIC_OK);
    expect_sums(words, "u32");
  }
}

TEST_F(GatherBlurTest, GatherBlurEqualsLiteralDiscsAndTheLibrary) {
  QxDiscTable table;
  FillDiscTable(table);
  ZolvicGatherBlurTable library_table{};
  FillGatherBlurTable(library_table);
  for (const cv::Size size : kOddSizes) {
    const Bytes src = RandomMat(size, CV_8U);
    const Bytes narrow = RandomMat(size, CV_8U, 7);
    const Bytes radii = RandomMat(size, CV_8U, 0, 29, 2);  // Up to 8 discs.
    cv::Mat_<uint16_t> weights;
    narrow.convertTo(weights, CV_16U);
    // Some all-sharp neighbourhoods, where nothing may change.
    weights(cv::Rect(0, 0, std::min(size.width, 3), std::min(size.height, 3))) = 0;

    TestMat in(src), w(weights), r(radii), out(size, CV_8U), narrow_in(narrow);
    ZolvicImg imgs[] = {in.img(), w.img(ZOLVIC_IMG_NUMERIC), r.img(), out.img()};
    const QxGatherParam param = LiveParam(8);
    ASSERT_EQ(GatherBlur(imgs, imgs + 1, &table, imgs + 2, &param, imgs + 3), ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(out.cv(), LiteralGather(src, weights, radii, param))) << size;

    ZolvicGatherBlurParam library{8, 1, 0, 255, kScale, 1, 2, 2, ZOLVIC_IMPL_CDSP, {}, 0};
    Bytes theirs(size);
    ASSERT_EQ(GatherBlurPlanes(PlaneOf<uint8_t>(AsMat(src)), PlaneOf<uint16_t>(AsMat(weights)),
                               library_table, PlaneOf<uint8_t>(AsMat(radii)), library,
                               PlaneOf<uint8_t>(AsMat(theirs))),
              ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(out.cv(), theirs)) << size;

    // The widening of the weights.
    TestMat wide(size, CV_16U);
    ZolvicImg narrow_img = narrow_in.img(), wide_img = wide.img(ZOLVIC_IMG_NUMERIC);
    ASSERT_EQ(SpotProcess(&narrow_img, &wide_img), ZOLVIC_OK);
    cv::Mat_<uint16_t> widened;
    narrow.convertTo(widened, CV_16U);
    EXPECT_TRUE(MatsNear(wide.cv(), widened));
  }
}

// Each way of mixing, the limits on it, and sums past 31 bits, which wrap as 32-bit ones.
TEST_F(GatherBlurTest, EveryMixOfStepsEqualsTheLiteralDiscs) {
  struct Case {
    QxGatherParam param;
    int largest_weight;
  };
  const Case cases[] = {
      {{6, 1, 3, 1, 2, 0, 255, 1}, 255},      // Fractions mix with the step below.
      {{7, 1, 4, 3, 1, 0, 255, 0}, 255},      // Every disc mixes with the one of half its steps.
      {{8, 1, 4, 1, 2, 3, 100, 1}, 255},      // Only discs past step 3 and of little weight mix.
      {{5, 1, 1, 2, 5, 0, 255, 0}, 255},      // A step for each radius value.
      {{8, 1, 3, 7, 5, 0, 65535, 1}, 65535},  // Sums past 2^31, mixed.
      {{3, 1, 60, 1, 2, 0, 255, 1}, 255},     // Few steps of many radius values.
      {{10, 1, 2, 1, 2, 0, 255, 1}, 255},     // Steps past 8, whose discs' rows are looked up.
      {{40, 1, 1, 1, 2, 0, 255, 1}, 255},     // The largest disc that the parameters allow.
  };
  QxDiscTable table;
  FillDiscTable(table);
  for (const Case& c : cases) {
    const int scale = c.param.radiusScale;
    const int step = std::min(c.param.radius, 255 / scale);
    // 560 columns: a row's radii are tested 512 at a time, then a vector, then the last 16.
    for (const cv::Size size :
         {cv::Size(1, 1), cv::Size(7, 3), cv::Size(45, 13), cv::Size(67, 21), cv::Size(560, 4)}) {
      const Bytes src = RandomMat(size, CV_8U, 0, 255, 11);
      const cv::Mat_<uint16_t> weights = RandomMat(size, CV_16U, 0, c.largest_weight, 12);
      const int largest_radius = std::min(255, (c.param.radius + 1) * c.param.radiusScale);
      // The widest lies in the largest step, as most of a picture does, with some whole radii.
      const Bytes radii = size.width > 45
                              ? RandomMat(size, CV_8U, (step - 1) * scale + 1, step * scale + 1, 13)
                              : RandomMat(size, CV_8U, 0, largest_radius, 13);
      TestMat in(src), w(weights), r(radii), out(size, CV_8U);
      ZolvicImg imgs[] = {in.img(), w.img(ZOLVIC_IMG_NUMERIC), r.img(), out.img()};
      ASSERT_EQ(GatherBlur(imgs, imgs + 1, &table, imgs + 2, &c.param, imgs + 3), ZOLVIC_OK);
      EXPECT_TRUE(MatsNear(out.cv(), LiteralGather(src, weights, radii, c.param)))
          << size << " scale " << c.param.radiusScale << " blend " << c.param.stepBlendOn;
    }
  }
}

// Where every weight of a disc is the largest, its sum of weights is known without the sums; a
// spot of other weights, among them two whose sum is that of two of the largest, is not.
TEST_F(GatherBlurTest, DiscsOfTheLargestWeightEqualTheLiteralDiscs) {
  QxDiscTable table;
  FillDiscTable(table);
  // The live mixes, one whose mixed sums wrap past 32 bits, one whose radii are each a whole
  // step, and one whose widest step's radii end short of its whole radius.
  const QxGatherParam params[] = {LiveParam(7),
                                  LiveParam(3),
                                  {7, 1, 4, 2000, 3000, 0, 255, 1},
                                  {7, 1, 1, 1, 2, 0, 255, 1},
                                  {7, 1, 40, 1, 2, 0, 255, 1}};
  // Rows in twos and one left, past the last whole pair; rows of whole pairs alone; rows of more
  // than 512 pixels, whose radii are tested 512 at a time, with a spot where the bits of a padded
  // row's chunks pass from one word to the next.
  for (const cv::Size size : {cv::Size(150, 41), cv::Size(160, 40), cv::Size(720, 41)}) {
    for (const QxGatherParam& param : params) {
      const int radius = param.radius, scale = param.radiusScale;
      const Bytes src = RandomMat(size, CV_8U, 0, 255, 21);
      cv::Mat_<uint16_t> weights(size, uint16_t{255});
      weights(5, 60) = 254;
      weights(5, 61) = 256;
      weights(33, 17) = 65535;
      weights(cv::Rect(100, 20, 3, 3)) = 0;
      if (size.width > 512) weights(14, 510) = 254;
      // Most in the largest step, as a picture's background is, with its whole radius among them.
      Bytes radii =
          RandomMat(size, CV_8U, (radius - 1) * scale + 1, std::min(radius * scale + 1, 256), 22);
      // Sharp ends of every third row, so that of two rows one below the other, one has pixels of
      // the step at its end and the other none.
      for (int y = 0; size.width > 512 && y < size.height; y += 3) {
        radii(cv::Rect(560, y, 160, 1)) = 0;
      }
      // Sharp rows: two pairs of them, one beside a row of the step, and a pair with pixels of the
      // step in their last columns alone.
      radii(cv::Rect(0, 26, size.width, 4)) = 0;
      radii(cv::Rect(0, 32, size.width, 1)) = 0;
      radii(cv::Rect(0, 36, size.width - 10, 2)) = 0;
      TestMat in(src), w(weights), r(radii), out(size, CV_8U);
      ZolvicImg imgs[] = {in.img(), w.img(ZOLVIC_IMG_NUMERIC), r.img(), out.img()};
      ASSERT_EQ(GatherBlur(imgs, imgs + 1, &table, imgs + 2, &param, imgs + 3), ZOLVIC_OK);
      EXPECT_TRUE(MatsNear(out.cv(), LiteralGather(src, weights, radii, param)))
          << size << " radius " << radius << " scale " << scale;
    }
  }
}

// A sharp subject, whose discs hold no weight: each way a pixel mixes with itself alone or not at
// all, and factors whose products with a pixel wrap.
TEST_F(GatherBlurTest, DiscsOfNoWeightEqualTheLiteralDiscs) {
  QxDiscTable table;
  FillDiscTable(table);
  const QxGatherParam params[] = {
      LiveParam(3),                       // Fractions mix with the pixel at step 1.
      {3, 1, 4, 3, 1, 0, 255, 0},         // Every step mixes, step 1 with the pixel.
      {3, 1, 4, 1, 0, 0, 255, 1},         // The pixel's share is 0.
      {3, 1, 4, 1, 20000000, 0, 255, 1},  // Its products wrap.
      {3, 1, 4, 1, 2, 3, 255, 1},         // Nothing mixes.
  };
  const cv::Size size(150, 41);
  const Bytes src = RandomMat(size, CV_8U, 0, 255, 31);
  cv::Mat_<uint16_t> weights = RandomMat(size, CV_16U, 0, 255, 32);
  weights(cv::Rect(20, 5, 110, 30)) = 0;
  const Bytes radii = RandomMat(size, CV_8U, 0, 13, 33);
  for (const QxGatherParam& param : params) {
    TestMat in(src), w(weights), r(radii), out(size, CV_8U);
    ZolvicImg imgs[] = {in.img(), w.img(ZOLVIC_IMG_NUMERIC), r.img(), out.img()};
    ASSERT_EQ(GatherBlur(imgs, imgs + 1, &table, imgs + 2, &param, imgs + 3), ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(out.cv(), LiteralGather(src, weights, radii, param)))
        << param.weightA << " " << param.weightB << " " << param.stepBlendOn;
  }
}

TEST_F(GatherBlurTest, MissingImagesAreRefused) {
  QxDiscTable table;
  FillDiscTable(table);
  const QxGatherParam param = LiveParam(2);
  TestMat in(Bytes(4, 4, uint8_t{9}));
  ZolvicImg img = in.img();
  ZolvicImg* const missing = nullptr;
  const struct {
    ZolvicImg* src;
    ZolvicImg* weight;
    const QxDiscTable* table;
    ZolvicImg* radius;
    const QxGatherParam* param;
    ZolvicImg* dst;
  } cases[] = {{missing, &img, &table, &img, &param, &img},
               {&img, missing, &table, &img, &param, &img},
               {&img, &img, &table, missing, &param, &img},
               {&img, &img, &table, &img, &param, missing}};
  for (const auto& c : cases) {
    const stand_in::LogCapture log;
    EXPECT_EQ(GatherBlur(c.src, c.weight, c.table, c.radius, c.param, c.dst), ZOLVIC_ERR_NULL_PTR);
    EXPECT_THAT(log.Text(), testing::HasSubstr("[GatherBlur "));
    EXPECT_EQ(in.cv().at<uint8_t>(0, 0), 9);
  }
  // The product of the sums refuses a missing operand, with the text of a missing source.
  for (const auto& [weight, src, dst] :
       {std::tuple(missing, &img, &img), {&img, missing, &img}, {&img, &img, missing}}) {
    const stand_in::LogCapture log;
    EXPECT_EQ(ZolvicImgMulImg(weight, src, dst), ZOLVIC_ERR_UNKNOWN);
    EXPECT_THAT(log.Text(), testing::HasSubstr("[ZolvicImgMulImg "));
    EXPECT_THAT(log.Text(), testing::HasSubstr("InputPtr error in Line"));
  }
}

// A padding or sums that cannot be made end the blur with -4 before it writes: the weights that
// cannot be padded as 16-bit ones, and each of the preparation's two images refused.
TEST_F(GatherBlurTest, AFailedPreparationLeavesTheDestination) {
  QxDiscTable table;
  FillDiscTable(table);
  const QxGatherParam param = LiveParam(2);
  const Bytes src = RandomMat({12, 9}, CV_8U);
  cv::Mat_<uint16_t> weights(src.size(), uint16_t{3});
  TestMat in(src), wide(weights), narrow(Bytes(src.size(), uint8_t{3})),
      r(Bytes(src.size(), uint8_t{8}));
  const struct {
    TestMat* weight;
    int refused;  // The request among the blur's images, 0 for none.
    const char* text;
  } cases[] = {{&narrow, 0, nullptr},
               {&wide, 4, "ZolvicCreatingImg fail in Line"},
               {&wide, 5, "ZolvicCreatingImg fail in Line"}};
  for (const auto& c : cases) {
    TestMat out(Bytes(src.size(), uint8_t{7}));
    ZolvicImg imgs[] = {in.img(), c.weight->img(ZOLVIC_IMG_NUMERIC), r.img(), out.img()};
    const stand_in::LogCapture log;
    int status = 0;
    {
      FaultGuard faults;
      if (c.refused != 0) faults.FailIonAllocation(c.refused);
      status = GatherBlur(imgs, imgs + 1, &table, imgs + 2, &param, imgs + 3);
    }
    EXPECT_EQ(status, ZOLVIC_ERR_NULL_PTR) << c.refused;
    EXPECT_EQ(cv::countNonZero(out.cv() != 7), 0) << c.refused;
    if (c.text) {
      EXPECT_THAT(log.Text(), testing::HasSubstr(c.text)) << c.refused;
    }
  }
}

// A mean a hair under 255, closer to it than single precision can tell at sums past 2^24.
TEST_F(GatherBlurTest, AMeanJustUnderAWholeNumberStaysUnder) {
  QxDiscTable table;
  FillDiscTable(table);
  const QxGatherParam param = {10, 1, 1, 1, 2, 0, 255, 1};  // Each radius value a whole step.
  Bytes src(31, 31, uint8_t{255}), radii(31, 31, uint8_t{10});
  cv::Mat_<uint16_t> weights(31, 31, uint16_t{255});
  src(15, 15) = 254;
  weights(15, 15) = 1;
  TestMat in(src), w(weights), r(radii), out(src.size(), CV_8U);
  ZolvicImg imgs[] = {in.img(), w.img(ZOLVIC_IMG_NUMERIC), r.img(), out.img()};
  ASSERT_EQ(GatherBlur(imgs, imgs + 1, &table, imgs + 2, &param, imgs + 3), ZOLVIC_OK);
  EXPECT_EQ(out.cv().at<uint8_t>(15, 15), 254);
  EXPECT_TRUE(MatsNear(out.cv(), LiteralGather(src, weights, radii, param)));
}

// A few pixels alone among sharp ones, of the first and of the last radius of their
// step, each in a stretch of 128 columns whose radii are looked at together.
TEST_F(GatherBlurTest, LonePixelsAtTheEndsOfAStepAreBlurred) {
  QxDiscTable table;
  FillDiscTable(table);
  const cv::Size size(560, 3);
  const Bytes src = RandomMat(size, CV_8U, 0, 255, 41);
  const cv::Mat_<uint16_t> weights = RandomMat(size, CV_16U, 0, 255, 42);
  for (const int scale : {1, 4, 40}) {
    const QxGatherParam param = {7, 1, scale, 1, 2, 0, 255, 1};
    for (int step = 1; step <= 7 && (step - 1) * scale < 255; ++step) {
      for (const bool last : {false, true}) {
        const int lone = last ? std::min(step * scale, 255) : (step - 1) * scale + 1;
        Bytes radii(size, uint8_t{0});
        for (int x = 37 + step; x < size.width; x += 128) radii(x % 3, x) = uint8_t(lone);
        TestMat in(src), w(weights), r(radii), out(size, CV_8U);
        ZolvicImg imgs[] = {in.img(), w.img(ZOLVIC_IMG_NUMERIC), r.img(), out.img()};
        ASSERT_EQ(GatherBlur(imgs, imgs + 1, &table, imgs + 2, &param, imgs + 3), ZOLVIC_OK);
        EXPECT_TRUE(MatsNear(out.cv(), LiteralGather(src, weights, radii, param)))
            << "scale " << scale << " radius " << lone;
      }
    }
  }
}

// A step whose discs reach past the padding of the sums, one below the table's first row, and a
// radius scale that gives no steps: each reads nothing and writes nothing.
TEST_F(GatherBlurTest, AStepPastThePaddingIsNotRun) {
  QxDiscTable table;
  FillDiscTable(table);
  const cv::Size padded(5 + 6, 4 + 6);
  TestMat sums(cv::Mat(padded, CV_32S, cv::Scalar(1))),
      source(cv::Mat(padded, CV_8U, cv::Scalar(3)));
  ZolvicImg s = sums.img(ZOLVIC_IMG_NUMERIC), p = source.img(ZOLVIC_IMG_NUMERIC);
  QxGatherParam unscaled = LiveParam(2);
  unscaled.radiusScale = 0;
  const struct {
    int step;
    uint8_t radius;
    QxGatherParam param;
  } cases[] = {
      {5, 4 * 5, LiveParam(2)}, {0, 0, LiveParam(2)}, {-1, 0, LiveParam(2)}, {1, 3, unscaled}};
  for (const auto& c : cases) {
    TestMat radii(Bytes(4, 5, c.radius)), out(Bytes(4, 5, uint8_t{9}));
    ZolvicImg r = radii.img(), o = out.img();
    GatherBlurStep(&s, &s, &p, &table, &r, c.step, &c.param, &o);
    EXPECT_EQ(cv::countNonZero(out.cv() != 9), 0) << c.step << " " << c.param.radiusScale;
  }
}

TEST_F(GatherBlurTest, ChromaDiscsOnTheLibraryBlurOnlyWhatHasARadius) {
  const ZolvicBokehInitParam portable = {1, ZOLVIC_BOKEH_TARGET_NONE, 0};
  int status = 0;
  ZolvicBokehHandle* handle = ZolvicBokehInit(&portable, &status);
  ASSERT_NE(handle, nullptr);
  {
    EffectStage stage({320, 240}, 2);
    ASSERT_EQ(stage.status, ZOLVIC_OK);
    ASSERT_EQ(stage.Run(0), ZOLVIC_OK);
    stage.bokehHandleRef = &handle;
    const cv::Mat in_u = AsCv(*stage.inU).clone();
    ASSERT_EQ(QxGatherBlurAccelerateUV(&stage, stage.u.get(), stage.v.get()), ZOLVIC_OK);
    const auto detail = [](const cv::Mat& plane) {
      cv::Mat edges;
      cv::Laplacian(plane, edges, CV_32F);
      return cv::norm(edges, cv::NORM_L1) / plane.total();
    };
    // The wall behind the card is blurred; the frame's mean stays.
    const cv::Rect wall(125, 95, 30, 20);
    EXPECT_LT(detail(AsCv(*stage.u)(wall)), 0.5 * detail(in_u(wall)));
    EXPECT_NEAR(cv::mean(AsCv(*stage.u))[0], cv::mean(in_u)[0], 2);

    stand_in::LogCapture log;
    EXPECT_EQ(QxGatherBlurAccelerateUV(&stage, stage.u.get(), nullptr), ZOLVIC_ERR_IO);
    ZolvicBokehHandle* none = nullptr;
    stage.bokehHandleRef = &none;
    EXPECT_NE(QxGatherBlurAccelerateUV(&stage, stage.u.get(), stage.v.get()), ZOLVIC_OK);
    EXPECT_THAT(log.Text(), testing::HasSubstr("ZolvicBokehGatherBlur fail in line"));
  }
  ZolvicBokehUnit(&handle);
}

}  // namespace
}  // namespace zolvic
