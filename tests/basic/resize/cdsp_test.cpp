/*
 * Holds the DSP resize to the portable one and pins down how it refuses work. The first test runs
 * the oracle's scalings and asks for equal results; the others compare the returned status and the
 * ordered error reports, and the refusals of real matrices also check that the destination stays
 * as it was. Which area factors count as whole is predicted by one predicate in single precision,
 * shared by the equality and refusal tests.
 */
#include <fastrpc/fastrpc_stand_in.h>

#include "basic/resize/oracle.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using ResizeCdspTest = EngineTest;

int OnDsp(TestMat& src, TestMat& dst, int method) {
  return ZolvicResizeImpl(src.get(), dst.get(), method, ZOLVIC_IMPL_CDSP, nullptr);
}

// Whole as a float within 1e-8 above its integer part, as the area resize tests its factors.
bool IsWhole(float v) {
  return v + 1e-8 > std::trunc(double{v}) && v - 1e-8 < std::trunc(double{v});
}

// The reciprocal is taken of a ratio that is already rounded, so both roundings count. 259 to 37
// gives 1/7, held slightly high as 0.14285715; its reciprocal comes out as 6.9999995, truncates to
// 6 and is refused. One direction must hold for both axes, so doubling the width while halving the
// height fails as well.
bool AreaTakes(Scaling s) {
  const float sx = static_cast<float>(s.to.width) / static_cast<float>(s.from.width);
  const float sy = static_cast<float>(s.to.height) / static_cast<float>(s.from.height);
  return (IsWhole(sx) && IsWhole(sy)) || (IsWhole(1.0F / sx) && IsWhole(1.0F / sy));
}

TEST_F(ResizeCdspTest, EqualsThePortableResult) {
  const auto expect = [](int method, Scaling scaling) {
    const cv::Mat input = RandomMat(scaling.from, CV_8U);
    // No tolerance is passed, and the default of 0 asks for equality.
    ExpectResize({ZOLVIC_IMPL_CDSP}, method, input, PortableResize(input, scaling.to, method));
  };
  for (const Scaling scaling : OddScalingsAnd({2, -4})) expect(ZOLVIC_RESIZE_BILINEAR, scaling);
  for (const int factor : {2, 4, 7, 13, 14, -3}) {
    for (const Scaling scaling : ScalingsBy(factor)) {
      // Factors the kernel would refuse are left out here; the next test covers the refusal.
      if (AreaTakes(scaling)) expect(ZOLVIC_RESIZE_AREA, scaling);
    }
  }
  // Only the width shrinks, by 3; the unchanged height has the ratio 1, which is whole in either
  // direction.
  expect(ZOLVIC_RESIZE_AREA, {{30, 7}, {10, 7}});
}

// Both ways enlarged or both reduced by whole factors, as single-precision ratios give them: a
// reciprocal that rounds below a whole number refuses the factor.
TEST_F(ResizeCdspTest, AreaTakesOnlyWholeFactors) {
  // The last case asks AreaTakes for its answer, since it hangs on how 1/7 rounds.
  const struct {
    Scaling scaling;
    bool takes;
  } cases[] = {{{{1920, 1080}, {480, 270}}, true},
               {{{640, 480}, {1280, 960}}, true},
               {{{640, 480}, {1280, 240}}, false},
               {{{1000, 1000}, {300, 300}}, false},
               {{{259, 35}, {37, 5}}, AreaTakes({{259, 35}, {37, 5}})}};
  for (const auto& [scaling, takes] : cases) {
    // Both matrices are in ION memory, so registration passes and the scale alone decides.
    TestMat src(RandomMat(scaling.from, CV_8U), 0, Memory::kIon);
    TestMat dst(scaling.to, CV_8U, 0, Memory::kIon);
    Reports reports;
    const int status = OnDsp(src, dst, ZOLVIC_RESIZE_AREA);
    if (takes) {
      EXPECT_EQ(status, ZOLVIC_OK) << scaling.from << " to " << scaling.to;
      ExpectReported(reports, {});
    } else {
      EXPECT_EQ(status, ZOLVIC_ERR_UNKNOWN) << scaling.from << " to " << scaling.to;
      EXPECT_TRUE(dst.untouched());
      ExpectReported(
          reports, {{-1, "ResizeAreaU8C1Cdsp", "area resize scale only support integral mutiples!"},
                    {-1, "ZolvicResizeCdsp", "ResizeAreaU8C1"}});
    }
  }
}

TEST_F(ResizeCdspTest, RefusesNullMatrices) {
  TestMat mat(RandomMat({12, 8}, CV_8U), 0, Memory::kIon);
  // Each round pairs one null with one real matrix, so the refusal can only come from the null
  // one.
  for (const bool null_source : {true, false}) {
    Reports reports;
    EXPECT_EQ(ZolvicResizeCdsp(null_source ? nullptr : mat.get(), null_source ? mat.get() : nullptr,
                               ZOLVIC_RESIZE_BILINEAR),
              ZOLVIC_ERR_NULL_PTR);
    ExpectReported(reports, {{-4, "ZolvicResizeCdsp", "null ptr"}});
  }
}

TEST_F(ResizeCdspTest, FailsWithoutWriting) {
  // From 12 by 8 pixels, a width of 5 is a ratio of 2.4, and 24 by 4 enlarges one way while
  // reducing the other.
  const struct {
    cv::Size to;
    int method;
    int status;
  } cases[] = {
      {{6, 4}, ZOLVIC_RESIZE_NEAREST, ZOLVIC_ERR_BAD_ARG},
      {{5, 4}, ZOLVIC_RESIZE_AREA, ZOLVIC_ERR_UNKNOWN},
      {{24, 4}, ZOLVIC_RESIZE_AREA, ZOLVIC_ERR_UNKNOWN},
  };
  for (const auto& c : cases) {
    TestMat src(RandomMat({12, 8}, CV_8U), 0, Memory::kIon), dst(c.to, CV_8U, 0, Memory::kIon);
    EXPECT_EQ(OnDsp(src, dst, c.method), c.status) << "case " << &c - cases;
    EXPECT_TRUE(dst.untouched());
  }
}

// A matrix outside ION memory cannot be registered: nothing is sent, and both matrices are
// released all the same, the one never registered too.
TEST_F(ResizeCdspTest, ReleasesBothWhenOneCannotBeRegistered) {
  const ExpectedReports::value_type not_ion = {-5, "ZolvicRegCdspMem", "mem is not ion"};
  const ExpectedReports::value_type refused = {-1, "ResizeBnU8C1Cdsp",
                                               "ZolvicMatList2HvxMatList fail"};
  const ExpectedReports::value_type row = {-1, "ZolvicResizeCdsp", "ResizeBilinearU8C1"};
  // Registration stops at the first matrix that fails, hence a single not_ion before refused. The
  // release then reports each matrix outside ION again: two in the first case, one in the others.
  const struct {
    Memory source, destination;
    ExpectedReports reports;
  } cases[] = {
      {Memory::kGuarded, Memory::kGuarded, {not_ion, refused, not_ion, not_ion, row}},
      {Memory::kIon, Memory::kGuarded, {not_ion, refused, not_ion, row}},
      {Memory::kGuarded, Memory::kIon, {not_ion, refused, not_ion, row}},
  };
  for (const auto& c : cases) {
    TestMat src(RandomMat({12, 8}, CV_8U), 0, c.source), dst({6, 4}, CV_8U, 0, c.destination);
    // Counted before the call, so that an ION matrix registered by it and not released would show
    // as a difference.
    const int registered = stand_in::RegisteredDspBuffers();
    const stand_in::DspCapture capture;
    Reports reports;
    EXPECT_EQ(OnDsp(src, dst, ZOLVIC_RESIZE_BILINEAR), ZOLVIC_ERR_UNKNOWN) << "case " << &c - cases;
    ExpectReported(reports, c.reports, "case " + std::to_string(&c - cases));
    EXPECT_EQ(stand_in::RegisteredDspBuffers(), registered) << "case " << &c - cases;
    EXPECT_TRUE(capture.Calls().empty()) << "case " << &c - cases;
    EXPECT_TRUE(dst.untouched()) << "case " << &c - cases;
  }
}

}  // namespace
}  // namespace zolvic
