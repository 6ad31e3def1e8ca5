/*
 * Compares the video bokeh operations with scalar formulas, or with the separate steps that a
 * fused pass replaces, and then checks how they refuse bad operands. Operands supplies planes that
 * pair up all byte values, Apply turns a formula into the expected plane, and ExpectBackEnds runs
 * the listed implementations against it. The fused enlarging passes are measured against
 * ZolvicResize followed by the blend, in both orders of the blend. The refusal tests look at the
 * status, the reporting function and its text, and at destinations that must stay unwritten.
 */
#include "basic/video_bokeh/video_bokeh.h"

#include <fastrpc/fastrpc_stand_in.h>

#include <cmath>
#include <functional>

#include "basic/resize/resize.h"
#include "support/back_ends.h"
#include "support/dsp_refusals.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using VideoBokehTest = EngineTest;

// OpenCL is left out because these operations refuse it with -5. Gamma has no DSP version either
// and uses kCpuImpls, and the three-channel blend has to do without NEON.
const Impls kImpls = {ZOLVIC_IMPL_NONE, ZOLVIC_IMPL_NEON, ZOLVIC_IMPL_CDSP};

// Holds every pair of bytes in `across` and `down`, in vector steps and, in part, in a tail.
struct Operands {
  // The pixel at row r and column c holds c in `across` and r in `down`, so the first 256 columns
  // contain each of the 65536 pairs once. Columns 256 to 270 wrap round to 0 to 14.
  Operands() {
    across.forEach([](uint8_t& value, const int* at) { value = at[1]; });
    down.forEach([](uint8_t& value, const int* at) { value = at[0]; });
  }

  // 271 is 16 x 16 + 15, so steps of 16 bytes leave a tail of 15. The size is declared first
  // because the planes below are built from it.
  cv::Size size = {271, 256};
  cv::Mat1b across{size}, down{size};
  cv::Mat1b noise = RandomMat(size, CV_8U, 1), other_noise = RandomMat(size, CV_8U, 2);
};

// Runs a formula over the bytes of its matrices, without regard to rows or channels. That needs
// 8-bit matrices whose rows follow each other without gaps, and others with at least as many bytes
// as the first. The result is stored without saturation, so the formula itself has to stay within
// 0 to 255.
template <typename Formula, typename... Mats>
cv::Mat Apply(Formula formula, const cv::Mat& first, const Mats&... others) {
  cv::Mat result(first.size(), first.type());
  for (size_t i = 0; i < first.total() * first.channels(); ++i) {
    result.data[i] = formula(first.data[i], others.data[i]...);
  }
  return result;
}

// Mixes a and b by mask / 255, rounded to nearest without a division, since 257 / 65536 is almost
// exactly 1 / 255. For a = 200, b = 100 and mask = 128 the sum is 25600 + 12700 = 38300, and (257
// * 38300 + 32768) >> 16 = 150, as 38300 / 255 is 150.2. Mask 255 gives back a exactly, and mask 0
// gives b.
int Blend(int a, int b, int mask) { return (257 * (a * mask + b * (255 - mask)) + 32768) >> 16; }

// Fits the blend to the call that ExpectBackEnds makes: the inputs arrive in the order in which
// the test lists them, here a, b and mask.
int Fusion(ZolvicMat* const* in, ZolvicMat* const* out, int impl) {
  return ZolvicVideoBokehImgFusionImpl(in[0], in[1], in[2], out[0], impl);
}

TEST_F(VideoBokehTest, BlendEqualsItsFormulaAlsoInPlace) {
  const Operands o;
  // `across` is a and `down` is the mask, so every pixel value meets every weight, while b is
  // noise.
  const cv::Mat expected = Apply(Blend, o.across, o.noise, o.down);
  ExpectBackEnds(kImpls, {o.across, o.noise, o.down}, {expected}, Fusion);

  TestMat a(o.across), b(o.noise), mask(o.down);
  // The destination is a itself, so each pixel has to be read before its result is written over
  // it.
  ASSERT_EQ(ZolvicVideoBokehImgFusion(a.get(), b.get(), mask.get(), a.get()), 0);
  EXPECT_TRUE(MatsNear(a.cv(), expected));
}

TEST_F(VideoBokehTest, OneMaskByteWeightsThreeChannels) {
  const cv::Mat a = RandomMat({19, 5}, CV_8UC3, 1), b = RandomMat({19, 5}, CV_8UC3, 2);
  const cv::Mat mask = RandomMat({19, 5}, CV_8U);
  cv::Mat tripled;
  // Apply pairs bytes by index, so the mask is repeated per channel: bytes 6, 7 and 8 of a row
  // belong to pixel 2 and all need mask byte 2.
  cv::merge(std::vector{mask, mask, mask}, tripled);
  ExpectBackEnds({ZOLVIC_IMPL_NONE, ZOLVIC_IMPL_CDSP}, {a, b, mask}, {Apply(Blend, a, b, tripled)},
                 Fusion);
}

// The fused pass against the two it stands for, by 2 and 4, with tails, rows narrower than a
// vector, and outputs large enough to be stored around the caches, rows starting on either half
// of a cache line.
TEST_F(VideoBokehTest, EnlargeFusionGivesTheBytesOfResizeThenBlend) {
  const cv::Size smalls[] = {{37, 29}, {8, 5}, {1, 1}, {64, 48}, {400, 331}};
  int seed = 10;
  for (const cv::Size small_size : smalls) {
    for (const int factor : {2, 4}) {
      const cv::Size size = small_size * factor;
      // The large outputs' rows without padding, 32 bytes apart.
      const int padding = small_size.width >= 400 ? 0 : 5;
      // For the unpadded 400-pixel planes, doubling makes rows of 800 bytes, or 12.5 cache lines
      // of 64, so that neighbouring rows start on different halves of a line. By 4 the rows are
      // 1600 bytes, exactly 25 lines, and all start on the same half.
      TestMat small(RandomMat(small_size, CV_8U, ++seed)), sharp(RandomMat(size, CV_8U, ++seed));
      TestMat mask(RandomMat(size, CV_8U, ++seed)), expected(size, CV_8U);
      TestMat fused(size, CV_8U, padding);
      ASSERT_EQ(ZolvicResize(small.get(), expected.get(), ZOLVIC_RESIZE_BILINEAR), 0);
      // The reference is blended in place, with the enlarged plane as a, so the mask weighs the
      // enlarged plane.
      ASSERT_EQ(ZolvicVideoBokehImgFusion(expected.get(), sharp.get(), mask.get(), expected.get()),
                0);
      // Operands that are not covered would run as the two steps, and the comparison would then
      // hold without the fused pass having run at all.
      ASSERT_TRUE(CoversEnlargeFusion(small.get(), sharp.get(), mask.get(), fused.get()));
      ASSERT_EQ(ZolvicVideoBokehEnlargeFusion(small.get(), sharp.get(), mask.get(), fused.get()),
                0);
      EXPECT_TRUE(MatsNear(fused.cv(), expected.cv())) << small_size << " x" << factor;

      // The other order of the blend, with the enlarged plane kept.
      TestMat enlarged(size, CV_8U), kept(size, CV_8U), blended(size, CV_8U),
          fused_kept(size, CV_8U, padding);
      ASSERT_EQ(ZolvicResize(small.get(), enlarged.get(), ZOLVIC_RESIZE_BILINEAR), 0);
      // Here the sharp plane is a, so the mask weighs the sharp pixels and the enlarged ones get
      // the rest.
      ASSERT_EQ(ZolvicVideoBokehImgFusion(sharp.get(), enlarged.get(), mask.get(), blended.get()),
                0);
      ASSERT_TRUE(CoversFusionOfEnlarged(sharp.get(), small.get(), mask.get(), kept.get(),
                                         fused_kept.get()));
      ASSERT_EQ(ZolvicVideoBokehFusionOfEnlarged(sharp.get(), small.get(), mask.get(), kept.get(),
                                                 fused_kept.get()),
                0);
      // The kept plane is a second output and must match what the resize alone gives.
      EXPECT_TRUE(MatsNear(kept.cv(), enlarged.cv())) << small_size << " x" << factor;
      EXPECT_TRUE(MatsNear(fused_kept.cv(), blended.cv())) << small_size << " x" << factor;
      // Writing over the sharp plane is allowed in this form, because the enlarged pixels go to
      // `kept` and not to the destination.
      TestMat over_sharp(sharp.cv(), padding);
      ASSERT_EQ(ZolvicVideoBokehFusionOfEnlarged(over_sharp.get(), small.get(), mask.get(),
                                                 kept.get(), over_sharp.get()),
                0);
      EXPECT_TRUE(MatsNear(over_sharp.cv(), blended.cv())) << small_size << " x" << factor;
    }
  }
}

// Every pair of sharp pixel and weight, blended with enlarged planes of one value each, whose
// enlargement gives that value back exactly.
TEST_F(VideoBokehTest, EnlargeFusionBlendsEveryPairOfPixelAndWeight) {
  const Operands o;
  const cv::Rect whole = {0, 0, 256, 256};
  // The crop drops the 15 repeated columns. A cropped view keeps the row step of the wider plane,
  // so it is cloned to close the gaps that Apply cannot skip.
  const cv::Mat sharp = o.across(whole).clone(), mask = o.down(whole).clone();
  // Pixel and weight are covered in full, 65536 pairs for each value; the enlarged plane is
  // sampled at its ends, next to them and in the middle.
  for (const int value : {0, 1, 128, 254, 255}) {
    TestMat small(cv::Mat1b(128, 128, static_cast<uint8_t>(value))), sharp_plane(sharp);
    TestMat mask_plane(mask), fused(whole.size(), CV_8U);
    ASSERT_EQ(ZolvicVideoBokehEnlargeFusion(small.get(), sharp_plane.get(), mask_plane.get(),
                                            fused.get()),
              0);
    // The enlarged value takes the place of a, the operand that the mask weighs.
    const auto blend = [&](uint8_t pixel, uint8_t weight) { return Blend(value, pixel, weight); };
    EXPECT_TRUE(MatsNear(fused.cv(), Apply(blend, sharp, mask))) << value;
  }
}

// What the one pass does not cover runs as the two steps, with their bytes, statuses and reports.
TEST_F(VideoBokehTest, EnlargeFusionRunsTheTwoStepsWhereItDoesNotCover) {
  TestMat small(RandomMat({10, 6}, CV_8U, 1)), full(RandomMat({20, 12}, CV_8U, 2));
  TestMat dst(RandomMat({20, 12}, CV_8U, 3)), thrice(RandomMat({30, 18}, CV_8U, 4));
  TestMat wider(RandomMat({22, 12}, CV_8U, 5)), deep(RandomMat({20, 12}, CV_16U, 6));
  TestMat color(RandomMat({20, 12}, CV_8UC3, 7)), kept(RandomMat({20, 12}, CV_8U, 8));
  ZolvicMat* const in = full.get();
  // The plain operands are covered, so a refusal in the table below comes from the one thing that
  // its case changes.
  EXPECT_TRUE(CoversEnlargeFusion(small.get(), in, in, dst.get()));
  EXPECT_TRUE(CoversFusionOfEnlarged(in, small.get(), in, kept.get(), dst.get()));
  // The kept plane needs memory of its own: it may be neither the destination nor, as in the next
  // check, the mask.
  EXPECT_FALSE(CoversFusionOfEnlarged(in, small.get(), in, dst.get(), dst.get()));
  EXPECT_FALSE(CoversFusionOfEnlarged(in, small.get(), kept.get(), kept.get(), dst.get()));
  const struct {
    const char* what;
    ZolvicMat *small, *sharp, *mask, *dst;
    bool blend_in_place = false;  // Which the pass that keeps the enlarged plane covers.
  } cases[] = {
      {"three times", small.get(), thrice.get(), thrice.get(), thrice.get()},
      {"same size", full.get(), in, in, dst.get()},
      {"sharp plane of another size", small.get(), wider.get(), in, dst.get()},
      {"U16 mask", small.get(), in, deep.get(), dst.get()},
      {"three channels", small.get(), color.get(), in, color.get()},
      {"no mask", small.get(), in, nullptr, dst.get()},
      {"over the sharp plane", small.get(), dst.get(), in, dst.get(), true},
      {"over the mask", small.get(), in, dst.get(), dst.get(), true},
  };
  // All planes are restored and compared, inputs too, so a write to the wrong plane shows up as
  // well.
  TestMat* const all[] = {&small, &full, &dst, &thrice, &wider, &deep, &color, &kept};
  std::vector<cv::Mat> before;
  for (TestMat* mat : all) before.push_back(mat->cv().clone());
  const auto restore = [&] {
    // The sizes and types match, so copyTo writes into the existing buffers, and the matrix
    // pointers held in the cases stay good.
    for (size_t i = 0; i < before.size(); ++i) before[i].copyTo(all[i]->cv());
  };
  const auto results = [&] {
    std::vector<cv::Mat> now;
    // Copied, because the restore that follows writes over these same buffers.
    for (TestMat* mat : all) now.push_back(mat->cv().clone());
    return now;
  };
  const auto same = [](const std::vector<cv::Mat>& a, const std::vector<cv::Mat>& b) {
    for (size_t i = 0; i < a.size(); ++i) {
      if (!MatsNear(a[i], b[i])) return false;
    }
    return true;
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(CoversEnlargeFusion(c.small, c.sharp, c.mask, c.dst)) << c.what;
    // With the enlarged plane apart, the blend may write over its own inputs.
    EXPECT_EQ(CoversFusionOfEnlarged(c.sharp, c.small, c.mask, kept.get(), c.dst), c.blend_in_place)
        << c.what;
    // Earlier cases may have written to shared planes such as dst, so each run starts from the
    // saved pixels.
    restore();
    std::vector<Report> expected;
    int status = 0;
    {
      // This collector ends with its block, before the one for the fused call is made, so the
      // reports of the two runs stay apart.
      Reports reports;
      status = ZolvicResize(c.small, c.dst, ZOLVIC_RESIZE_BILINEAR);
      // The blend runs only after a good resize. Where dst is also the sharp plane or the mask,
      // the resize has already written over it and the blend reads enlarged pixels there. One pass
      // reading the original pixels as it goes would give other bytes, which is why those cases
      // have to run as two steps.
      if (status == ZOLVIC_OK) status = ZolvicVideoBokehImgFusion(c.dst, c.sharp, c.mask, c.dst);
      expected = reports.All();
    }
    const std::vector<cv::Mat> two_steps = results();
    // The second run must see the same pixels as the first, or the in-place cases would start from
    // blended planes.
    restore();
    Reports reports;
    EXPECT_EQ(ZolvicVideoBokehEnlargeFusion(c.small, c.sharp, c.mask, c.dst), status) << c.what;
    ExpectedReports sequence;
    for (const Report& r : expected) sequence.emplace_back(r.code, r.func.c_str(), r.info.c_str());
    ExpectReported(reports, sequence, c.what);
    EXPECT_TRUE(same(results(), two_steps)) << c.what;
  }
}

TEST_F(VideoBokehTest, MaskInversionEqualsItsFormula) {
  const Operands o;
  // A blend with a = 0 leaves the source weighed by 255 - mask: for mask 55 and source 100 that is
  // 100 * 200 / 255, which gives 78.
  const auto weigh = [](int mask, int src) { return Blend(0, src, mask); };
  // There are two outputs, the inverted mask and the source weighed by it.
  ExpectBackEnds(kImpls, {o.across, o.down}, {255 - o.across, Apply(weigh, o.across, o.down)},
                 [](ZolvicMat* const* in, ZolvicMat* const* out, int impl) {
                   return ZolvicVideoBokehMaskBinarImpl(in[0], in[1], out[0], out[1], impl);
                 });
}

TEST_F(VideoBokehTest, DivideAndBlendEqualsItsFormula) {
  const Operands o;
  const auto formula = [](int num, int den, int img, int mask) {
    // 65280 is 255 * 256, so the product shifted down by 8 is 255 * num / den. For 50 / 100 the
    // reciprocal is 653, and (50 * 653 + 128) >> 8 = 128. A zero divisor gives a quotient of 0. A
    // quotient above 255, such as 255 / 1, is cut to 255 before the blend.
    const int reciprocal = den == 0 ? 0 : cvRound(65280.0F / den);
    return Blend(img, std::min(255, (num * reciprocal + 128) >> 8), mask);
  };
  // With an all-zero mask the blend returns the quotient unchanged, so an error in the division
  // cannot hide behind the image; the noise mask tests the blend as well.
  for (const cv::Mat& mask : {cv::Mat(o.other_noise), cv::Mat(cv::Mat::zeros(o.size, CV_8U))}) {
    ExpectBackEnds(kImpls, {o.across, o.down, o.noise, mask},
                   {Apply(formula, o.across, o.down, o.noise, mask)},
                   [](ZolvicMat* const* in, ZolvicMat* const* out, int impl) {
                     return ZolvicVideoBokehDivideAndImgFusionImpl(in[0], in[1], in[2], in[3],
                                                                   out[0], impl);
                   });
  }
}

TEST_F(VideoBokehTest, GammaFollowsThePowerCurve) {
  // The temporary Operands is gone after this line, but the row shares ownership of the pixels and
  // keeps them alive. It holds 0 to 255 and then 0 to 14 again.
  const cv::Mat ramp = Operands().across.row(0);
  for (const float gamma : {1.0F, 2.0F, 0.5F, 0.0F, -1.0F}) {
    // For gamma 2, the value 128 becomes 255 * 0.252, rounded to 64. Gamma 0 turns everything into
    // 255, also 0, since pow(0, 0) is 1. For gamma -1 the power is at least 1, and infinite at 0,
    // so the minimum also has to come before the rounding.
    const auto curve = [=](int v) { return cvRound(255 * std::min(1.0, pow(v / 255.0, gamma))); };
    ExpectBackEnds(kCpuImpls, ramp, Apply(curve, ramp),
                   [=](ZolvicMat* src, ZolvicMat* dst, int impl) {
                     return ZolvicVideoBokehGammaTransImpl(src, dst, gamma, impl);
                   });
  }
}

TEST_F(VideoBokehTest, RefusesBadOperandsBeforeWriting) {
  TestMat good({20, 4}, CV_8U), dst({20, 4}, CV_8U), color({20, 4}, CV_8UC3);
  // Each bad matrix differs from the good one in a single property: channels, height or depth.
  TestMat lower({20, 3}, CV_8U), deep({20, 4}, CV_16U);
  ZolvicMat* const in = good.get();
  for (ZolvicMat* bad : {color.get(), lower.get(), deep.get()}) {
    EXPECT_EQ(ZolvicVideoBokehImgFusion(in, in, bad, dst.get()), -5);
    EXPECT_EQ(ZolvicVideoBokehImgFusionImpl(in, bad, in, dst.get(), ZOLVIC_IMPL_NONE), -5);
    // The first output is good and only the second is bad, so both have to be checked before
    // either is written.
    EXPECT_EQ(ZolvicVideoBokehMaskBinar(in, in, dst.get(), bad), -5);
    EXPECT_EQ(ZolvicVideoBokehDivideAndImgFusion(in, bad, in, in, dst.get()), -5);
    EXPECT_EQ(ZolvicVideoBokehGammaTrans(bad, dst.get(), 2), -5);
  }
  // All the planes agree on three channels here, so it is the channel count itself that is
  // refused.
  EXPECT_EQ(ZolvicVideoBokehImgFusion(color.get(), color.get(), in, color.get()), -5);
  EXPECT_EQ(ZolvicVideoBokehImgFusionImpl(in, in, in, dst.get(), ZOLVIC_IMPL_OPENCL), -5);
  EXPECT_EQ(ZolvicVideoBokehGammaTransImpl(in, dst.get(), 2, ZOLVIC_IMPL_CDSP), -5);
  // A missing matrix has its own status, -4, apart from the -5 of an unsuitable one.
  EXPECT_EQ(ZolvicVideoBokehImgFusion(in, nullptr, in, dst.get()), -4);
  EXPECT_TRUE(dst.untouched());
}

TEST_F(VideoBokehTest, RefusesWithTheTextsOfItsTable) {
  TestMat good({20, 4}, CV_8U), dst({20, 4}, CV_8U), color({20, 4}, CV_8UC3), two({20, 4}, CV_8UC2);
  TestMat lower({20, 3}, CV_8U), deep({20, 4}, CV_16U);
  ZolvicMat* const in = good.get();
  // Every text is spelled out because the operations word the same refusal differently: for U16
  // operands the blend says "type isn't U8", while the division adds an exclamation mark and a
  // newline.
  const ReportCase cases[] = {
      {"blend of other channels",
       [&] { return ZolvicVideoBokehImgFusion(color.get(), in, in, dst.get()); }, -5,
       "BokehImgFusionNeon", "the channel should be same!\n"},
      {"portable blend of two channels",
       [&] {
         // Both inputs and the output have two channels, which passes the check for equal channels
         // and reaches the one on their number.
         return ZolvicVideoBokehImgFusionImpl(two.get(), two.get(), in, two.get(),
                                              ZOLVIC_IMPL_NONE);
       },
       -5, "BokehImgFusionC", "the channel should be 1 or 3!\n"},
      {"DSP blend of two channels",
       [&] {
         return ZolvicVideoBokehImgFusionImpl(two.get(), two.get(), in, two.get(),
                                              ZOLVIC_IMPL_CDSP);
       },
       -5, "BokehImgFusionCdsp", "the channel should be 1 or 3!\n"},
      {"NEON blend of three channels",
       [&] { return ZolvicVideoBokehImgFusion(color.get(), color.get(), in, color.get()); }, -5,
       "BokehImgFusionNeon", "the channel should be 1!\n"},
      {"blend of another height",
       [&] { return ZolvicVideoBokehImgFusion(in, lower.get(), in, dst.get()); }, -5,
       "BokehImgFusionNeon", "height or width not same!\n"},
      {"blend of U16", [&] { return ZolvicVideoBokehImgFusion(in, deep.get(), in, dst.get()); }, -5,
       "BokehImgFusionNeon", "type isn't U8"},
      {"division of U16",
       [&] { return ZolvicVideoBokehDivideAndImgFusion(in, deep.get(), in, in, dst.get()); }, -5,
       "BokehDivideAndImgFusionNeon", "type isn't U8!\n"},
      {"portable division of U16",
       [&] {
         return ZolvicVideoBokehDivideAndImgFusionImpl(in, deep.get(), in, in, dst.get(),
                                                       ZOLVIC_IMPL_NONE);
       },
       -5, "BokehDivideAndImgFusionC", "type isn't U8!\n"},
      {"DSP division of another height",
       [&] {
         return ZolvicVideoBokehDivideAndImgFusionImpl(in, lower.get(), in, in, dst.get(),
                                                       ZOLVIC_IMPL_CDSP);
       },
       -5, "BokehDivideAndImgFusionCdsp", "height or width not same!\n"},
      {"portable mask inversion of U16",
       [&] {
         // One matrix can serve as both outputs, since the call is refused before it writes.
         return ZolvicVideoBokehMaskBinarImpl(in, deep.get(), dst.get(), dst.get(),
                                              ZOLVIC_IMPL_NONE);
       },
       -5, "BokehMaskBinarC", "type isn't U8"},
      {"DSP mask inversion of three channels",
       [&] {
         return ZolvicVideoBokehMaskBinarImpl(in, color.get(), dst.get(), dst.get(),
                                              ZOLVIC_IMPL_CDSP);
       },
       -5, "BokehMaskBinarCdsp", "the channel should be 1!\n"},
      {"NEON mask inversion of another height",
       [&] { return ZolvicVideoBokehMaskBinar(in, lower.get(), dst.get(), dst.get()); }, -5,
       "BokehMaskBinarNeon", "height or width not same!\n"},
      {"portable gamma of U16",
       [&] { return ZolvicVideoBokehGammaTransImpl(deep.get(), dst.get(), 2, ZOLVIC_IMPL_NONE); },
       -5, "GammaTransformU8ToU8C", "type isn't U8"},
      {"gamma of three channels",
       [&] { return ZolvicVideoBokehGammaTrans(color.get(), dst.get(), 2); }, -5,
       "GammaTransformU8ToU8Neon", "the channel not be 1!\n"},
      {"gamma on the GPU",
       [&] { return ZolvicVideoBokehGammaTransImpl(in, dst.get(), 2, ZOLVIC_IMPL_OPENCL); }, -5,
       "ZolvicVideoBokehGammaTransImpl", "impl type error"},
      {"mask inversion without a mask",
       [&] { return ZolvicVideoBokehMaskBinar(nullptr, in, dst.get(), dst.get()); }, -4,
       "ZolvicVideoBokehMaskBinarImpl", "null ptr"},
  };
  ExpectReports(cases);
  EXPECT_TRUE(dst.untouched());
}

// The inputs, then the outputs, are registered up to the first refusal; then every operand is
// released, also those never registered, so each heap matrix is refused once more.
TEST_F(VideoBokehTest, TheDspReleasesEveryOperandAfterARefusedRegistration) {
  TestMat ion({20, 4}, CV_8U, 0, Memory::kIon), heap({20, 4}, CV_8U);
  ZolvicMat *const on = ion.get(), *const off = heap.get();
  // The same report comes from a refused registration and from a refused release, so only its
  // place in the sequence tells them apart.
  const ExpectedReports::value_type not_ion = {-5, "ZolvicRegCdspMem", "mem is not ion"};
  const auto unregistered = [](const char* back_end) {
    return ExpectedReports::value_type{-1, back_end, "ZolvicMatList2HvxMatList fail"};
  };
  // In the blend, the two ION inputs register and the heap mask is refused, which stops the
  // registration before the destination. The back end then reports its failure, and releasing all
  // four operands is refused for the mask and the destination: one report, the back end's, and two
  // more.
  const std::vector<DspRefusal> cases = {
      {"blend with a heap mask and destination",
       [&] { return ZolvicVideoBokehImgFusionImpl(on, on, off, off, ZOLVIC_IMPL_CDSP); },
       {not_ion, unregistered("BokehImgFusionCdsp"), not_ion, not_ion}},
      {"mask inversion with a heap source and output",
       [&] { return ZolvicVideoBokehMaskBinarImpl(on, off, on, off, ZOLVIC_IMPL_CDSP); },
       {not_ion, unregistered("BokehMaskBinarCdsp"), not_ion, not_ion}},
      {"division with a heap dividend",
       [&] {
         // The dividend comes first, so registration stops at once; of the five operands released,
         // only this one is on the heap and is reported again.
         return ZolvicVideoBokehDivideAndImgFusionImpl(off, on, on, on, on, ZOLVIC_IMPL_CDSP);
       },
       {not_ion, unregistered("BokehDivideAndImgFusionCdsp"), not_ion}},
  };
  ExpectDspRefusals(cases);
}

// Each back end refuses a missing matrix under its own name, before it reads or writes a pixel.
TEST_F(VideoBokehTest, EachBackEndRefusesAMissingMatrixUnderItsName) {
  TestMat good({20, 4}, CV_8U), dst({20, 4}, CV_8U);
  const ZolvicMat* const in = good.get();
  ZolvicMat* const out = dst.get();
  // These call the back ends directly. Through the public functions a missing matrix is already
  // refused one level up, as in the table above, where ZolvicVideoBokehMaskBinarImpl reports it.
  // The missing operand changes its position from case to case.
  const ReportCase cases[] = {
      {"portable blend without a", [&] { return BokehImgFusionC(nullptr, in, in, out); }, -4,
       "BokehImgFusionC", "null ptr"},
      {"NEON blend without a mask", [&] { return BokehImgFusionNeon(in, in, nullptr, out); }, -4,
       "BokehImgFusionNeon", "null ptr"},
      {"DSP blend without dst", [&] { return BokehImgFusionCdsp(in, in, in, nullptr); }, -4,
       "BokehImgFusionCdsp", "null ptr"},
      {"portable mask inversion without src",
       [&] { return BokehMaskBinarC(in, nullptr, out, out); }, -4, "BokehMaskBinarC", "null ptr"},
      {"NEON mask inversion without out", [&] { return BokehMaskBinarNeon(in, in, out, nullptr); },
       -4, "BokehMaskBinarNeon", "null ptr"},
      {"DSP mask inversion without inv", [&] { return BokehMaskBinarCdsp(in, in, nullptr, out); },
       -4, "BokehMaskBinarCdsp", "null ptr"},
      {"portable division without den",
       [&] { return BokehDivideAndImgFusionC(in, nullptr, in, in, out); }, -4,
       "BokehDivideAndImgFusionC", "null ptr"},
      {"NEON division without img",
       [&] { return BokehDivideAndImgFusionNeon(in, in, nullptr, in, out); }, -4,
       "BokehDivideAndImgFusionNeon", "null ptr"},
      {"DSP division without num",
       [&] { return BokehDivideAndImgFusionCdsp(nullptr, in, in, in, out); }, -4,
       "BokehDivideAndImgFusionCdsp", "null ptr"},
      {"portable gamma without dst", [&] { return GammaTransformU8ToU8C(in, nullptr, 2); }, -4,
       "GammaTransformU8ToU8C", "null ptr"},
      {"NEON gamma without src", [&] { return GammaTransformU8ToU8Neon(nullptr, out, 2); }, -4,
       "GammaTransformU8ToU8Neon", "null ptr"},
  };
  ExpectReports(cases);
  // `out` was a valid destination in most of these calls, so a back end that wrote before checking
  // its other operands would show here.
  EXPECT_TRUE(dst.untouched());
}

}  // namespace
}  // namespace zolvic
