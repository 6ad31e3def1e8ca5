// What the DSP back end refuses. The results are held to the references with the others'.
#include <fastrpc/fastrpc_stand_in.h>

#include "filter_cases.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

constexpr ZolvicBorderType kReplicate = ZOLVIC_BORDER_REPLICATE;

class FilterCdspTest : public EngineTest {
 protected:
  static TestMat Ion(int type, int padding) {
    return TestMat({20, 3}, type, padding, Memory::kIon);
  }
};

TEST_F(FilterCdspTest, SendsNothingThatItRefuses) {
  TestMat src = Ion(CV_8U, 1), dst = Ion(CV_8U, 2), wide = Ion(CV_16S, 0);
  TestMat taller({20, 4}, CV_8U, 0, Memory::kIon);
  const auto box = [&](TestMat& out, ZolvicBorderType border) {
    return ZolvicBoxFilterImpl(src.get(), out.get(), 3, border, {}, kDsp, nullptr);
  };
  const auto sobel = [&](TestMat& out, int ksize, ZolvicBorderType border, float scale) {
    return ZolvicSobelFilterImpl(src.get(), out.get(), 1, 0, ksize, border, scale, {}, kDsp,
                                 nullptr);
  };
  const stand_in::DspCapture capture;
  EXPECT_EQ(box(dst, ZOLVIC_BORDER_REFLECT_101), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(box(wide, kReplicate), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(box(taller, kReplicate), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(sobel(wide, 3, ZOLVIC_BORDER_CONSTANT, 1), ZOLVIC_ERR_NULL_PTR);
  EXPECT_EQ(sobel(wide, 1, kReplicate, 1), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(sobel(wide, 3, kReplicate, 2), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(sobel(dst, 3, kReplicate, 1), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(ZolvicGaussianBlurImpl(src.get(), dst.get(), 3, 1, 2, kReplicate, {}, kDsp, nullptr),
            ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(ZolvicLaplacianImpl(src.get(), wide.get(), 7, 0, kReplicate, {}, kDsp, nullptr),
            ZOLVIC_ERR_BAD_ARG);
  EXPECT_TRUE(capture.Calls().empty());
  EXPECT_TRUE(dst.untouched());
}

// The buffers are registered before the function is looked for, and released after.
TEST_F(FilterCdspTest, RegistersBeforeItLooksForTheFunction) {
  TestMat ion = Ion(CV_8U, 0), heap({20, 3}, CV_8U);
  const auto box = [](TestMat& in, TestMat& out) {
    return ZolvicBoxFilterImpl(in.get(), out.get(), 3, ZOLVIC_BORDER_REFLECT_101, {}, kDsp,
                               nullptr);
  };
  {
    const Reports reports;
    EXPECT_EQ(box(ion, ion), ZOLVIC_ERR_UNKNOWN);
    EXPECT_TRUE(reports.Has(-1, "ZolvicBoxFilterCdsp", "get func fail")) << reports.Describe();
  }
  const Reports reports;
  EXPECT_EQ(box(heap, heap), ZOLVIC_ERR_UNKNOWN);
  EXPECT_FALSE(reports.Has(-1, "ZolvicBoxFilterCdsp", "get func fail")) << reports.Describe();
  EXPECT_TRUE(reports.Has(-1, "ZolvicBoxFilterCdsp", "ZolvicMatList2HvxMatList fail"))
      << reports.Describe();
}

}  // namespace
}  // namespace zolvic
