// What the DSP back end refuses. The results are held to the references with the others'.
#include <fastrpc/fastrpc_stand_in.h>

#include <cstring>
#include <functional>
#include <vector>

#include "basic/filter/back_ends.h"
#include "filter_cases.h"

#include "support/dsp_refusals.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

constexpr ZolvicBorderType kReplicate = ZOLVIC_BORDER_REPLICATE;

class FilterCdspTest : public EngineTest {
 protected:
  // The memory has to be ION, since a heap matrix is refused at registration. Source and
  // destination get different paddings where the order of their pitches in a parameter block is
  // checked.
  static TestMat Ion(int type, int padding) {
    return TestMat({20, 3}, type, padding, Memory::kIon);
  }
};

TEST_F(FilterCdspTest, SendsNothingThatItRefuses) {
  TestMat src = Ion(CV_8U, 1), dst = Ion(CV_8U, 2), wide = Ion(CV_16U, 0);
  const stand_in::DspCapture capture;
  const ReportCase cases[] = {
      {"box of two types",
       [&] {
         return ZolvicBoxFilterImpl(src.get(), wide.get(), 3, kReplicate, no_border_value, kDsp,
                                    nullptr);
       },
       -5, "ZolvicBoxFilterCdsp", "element type of src and dst is different"},
      {"numeric Laplacian",
       [&] {
         // The destination is shared with the later cases, so the flag is set for this one call
         // and the status is kept until the flag is cleared again.
         dst.get()->flag |= ZOLVIC_MAT_KIND_NUMERIC;
         const int status = ZolvicLaplacianImpl(src.get(), dst.get(), 3, 0, kReplicate,
                                                no_border_value, kDsp, nullptr);
         dst.get()->flag &= ~ZOLVIC_MAT_KIND_NUMERIC;
         return status;
       },
       -5, "ZolvicLaplacianCdsp", "not img mat"},
      {"Gaussian of two sigmas",
       [&] {
         // These sigmas differ by 2e-5 and are refused; SendsEachOperationItsBlock passes a
         // difference of 0.5e-5, so the tolerance lies between the two.
         return ZolvicGaussianBlurImpl(src.get(), dst.get(), 3, 1, 1.00002F, kReplicate,
                                       no_border_value, kDsp, nullptr);
       },
       -5, "ZolvicGaussianBlurCdsp", "not support sigma"},
      {"Sobel with a constant border",
       [&] {
         return ZolvicSobelFilterImpl(src.get(), dst.get(), 1, 0, 3, ZOLVIC_BORDER_CONSTANT, 1,
                                      no_border_value, kDsp, nullptr);
       },
       -4, "ZolvicSobelFilterCdsp", "do not support border type"},
      {"box with reflect-101",
       [&] {
         return ZolvicBoxFilterImpl(src.get(), dst.get(), 3, ZOLVIC_BORDER_REFLECT_101,
                                    no_border_value, kDsp, nullptr);
       },
       -1, "ZolvicBoxFilterCdsp", "get func fail"},
      {"U16 box with replicate",
       [&] {
         // The same U16 matrix is on both sides, so the check for two types passes and the request
         // gets as far as the search for a function.
         return ZolvicBoxFilterImpl(wide.get(), wide.get(), 5, kReplicate, no_border_value, kDsp,
                                    nullptr);
       },
       -1, "ZolvicBoxFilterCdsp", "get func fail"},
      {"Gaussian of size 17",
       [&] {
         return ZolvicGaussianBlurImpl(src.get(), dst.get(), 17, 0, 0, kReplicate, no_border_value,
                                       kDsp, nullptr);
       },
       -1, "ZolvicGaussianBlurCdsp", "get func fail"},
      // Called directly, a back end finds a null before anything else it would refuse.
      {"box without a source",
       [&] { return ZolvicBoxFilterCdsp(nullptr, dst.get(), 3, kReplicate, no_border_value); }, -4,
       "ZolvicBoxFilterCdsp", "null ptr"},
      {"Gaussian of two sigmas without a destination",
       [&] {
         // Sigmas 1 and 2 alone would give -5 and "not support sigma"; the expected -4 shows that
         // the pointers are checked first.
         return ZolvicGaussianBlurCdsp(src.get(), nullptr, 3, 1, 2, kReplicate, no_border_value);
       },
       -4, "ZolvicGaussianBlurCdsp", "null ptr"},
      {"Laplacian without a source",
       [&] { return ZolvicLaplacianCdsp(nullptr, dst.get(), 3, 0, kReplicate, no_border_value); },
       -4, "ZolvicLaplacianCdsp", "null ptr"},
      {"Sobel with a constant border and no destination",
       [&] {
         // A constant border gives -4 as well, so here only the text of the report tells which
         // check answered.
         return ZolvicSobelFilterCdsp(src.get(), nullptr, 1, 0, 3, ZOLVIC_BORDER_CONSTANT, 1,
                                      no_border_value);
       },
       -4, "ZolvicSobelFilterCdsp", "null ptr"},
  };
  ExpectReports(cases);
  EXPECT_TRUE(capture.Calls().empty());
  EXPECT_TRUE(dst.untouched());
}

// Every size, axis and scale goes to the one function, with the sizes and pitches only.
TEST_F(FilterCdspTest, SobelAlwaysSendsTheOneFunction) {
  TestMat src = Ion(CV_8U, 1), dst = Ion(CV_16S, 2);
  // The tuple is size, dx, dy, scale. The sizes 1, 3 and 5 share one name, and neither size nor
  // scale has a field in the block: the first row is expected as 20, 3, the two pitches, 1, 0.
  for (const auto& [ksize, dx, dy, scale] :
       std::vector<std::tuple<int, int, int, float>>{{1, 1, 0, 2}, {3, 0, 1, 1}, {5, 0, 1, 0.5F}}) {
    const stand_in::DspCapture capture;
    const Reports reports;
    EXPECT_EQ(ZolvicSobelFilterImpl(src.get(), dst.get(), dx, dy, ksize, kReplicate, scale,
                                    no_border_value, kDsp, nullptr),
              ZOLVIC_OK);
    EXPECT_TRUE(reports.All().empty()) << reports.Describe();
    const std::vector<stand_in::DspCall> calls = capture.Calls();
    ASSERT_EQ(calls.size(), 1u);
    const stand_in::DspCall& call = calls[0];
    EXPECT_EQ(call.Name(), "sobel:sobel3x3");
    const int32_t block[6] = {20, 3, src.get()->pitch, dst.get()->pitch, dx, dy};
    // The length is asserted first because memcmp reads all 24 bytes of the expected block and
    // would run past the end of a shorter one.
    ASSERT_EQ(call.Params().size(), sizeof block);
    EXPECT_EQ(std::memcmp(call.Params().data(), block, sizeof block), 0);
  }
}

// The bytes of a parameter block: 32-bit fields, then the bytes of `tail`.
std::vector<uint8_t> BlockOf(std::vector<int32_t> fields, std::vector<uint8_t> tail = {}) {
  // The fields lie in the host's byte order without gaps. The Gaussian's five take 20 bytes and
  // its sigma 4 more, 24 in all; the Laplacian's four take 16, and its flag with three zero bytes
  // makes 20.
  std::vector<uint8_t> bytes(fields.size() * sizeof(int32_t));
  std::memcpy(bytes.data(), fields.data(), bytes.size());
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

std::vector<uint8_t> BytesOf(float value) {
  std::vector<uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// Box and Laplacian put the destination's pitch first, the Gaussian the source's; the Gaussian
// sends its sigma X even when sigma Y is a little larger, and the Laplacian its flag as one byte.
TEST_F(FilterCdspTest, SendsEachOperationItsBlock) {
  TestMat src = Ion(CV_8U, 1), dst = Ion(CV_8U, 2), signed_dst = Ion(CV_16S, 0);
  const int32_t sp = src.get()->pitch, dp = dst.get()->pitch, sdp = signed_dst.get()->pitch;
  // With equal pitches a block that has the two swapped would still match, and the test could not
  // tell their order.
  ASSERT_NE(sp, dp);
  const float sigma = 1.25F;
  const struct {
    const char* what;
    std::function<int()> call;
    const char* name;
    std::vector<uint8_t> block;
  } cases[] = {
      {"box",
       [&] {
         return ZolvicBoxFilterImpl(src.get(), dst.get(), 3, kReplicate, no_border_value, kDsp,
                                    nullptr);
       },
       "boxfilter:boxfilter3x3", BlockOf({20, 3, dp, sp})},
      {"Gaussian",
       [&] {
         // Sigma Y is about 1.250005 here, close enough to pass as equal, yet the last four bytes
         // must be those of 1.25.
         return ZolvicGaussianBlurImpl(src.get(), dst.get(), 5, sigma, sigma + 0.5e-5F, kReplicate,
                                       no_border_value, kDsp, nullptr);
       },
       "gaussianblur:gaussianblur5x5", BlockOf({20, 3, sp, dp, 5}, BytesOf(sigma))},
      {"Laplacian",
       [&] {
         return ZolvicLaplacianImpl(src.get(), signed_dst.get(), 3, 0, kReplicate, no_border_value,
                                    kDsp, nullptr);
       },
       "laplacian:laplacian3x3", BlockOf({20, 3, sdp, sp}, {0, 0, 0, 0})},
      {"Laplacian of absolute values",
       [&] {
         return ZolvicLaplacianImpl(src.get(), dst.get(), 3, 1, kReplicate, no_border_value, kDsp,
                                    nullptr);
       },
       "laplacian:laplacian3x3", BlockOf({20, 3, dp, sp}, {1, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    const stand_in::DspCapture capture;
    const Reports reports;
    EXPECT_EQ(c.call(), ZOLVIC_OK) << c.what;
    EXPECT_TRUE(reports.All().empty()) << c.what << reports.Describe();
    const std::vector<stand_in::DspCall> calls = capture.Calls();
    ASSERT_EQ(calls.size(), 1u) << c.what;
    EXPECT_EQ(calls[0].Name(), c.name) << c.what;
    EXPECT_EQ(calls[0].Params(), c.block) << c.what;
  }
}

// The buffers are registered before the function is looked for, and both are released after,
// also one that was never registered: a heap matrix is then refused once more.
TEST_F(FilterCdspTest, RegistersBeforeItLooksForTheFunctionAndReleasesBoth) {
  TestMat ion = Ion(CV_8U, 0), other = Ion(CV_8U, 0), heap({20, 3}, CV_8U);
  // Reflect-101 has no box function, so this call fails even with two ION matrices. Whether the
  // memory or the missing function is reported then shows which step came first.
  const auto box = [](TestMat& in, TestMat& out) {
    return ZolvicBoxFilterImpl(in.get(), out.get(), 3, ZOLVIC_BORDER_REFLECT_101, no_border_value,
                               kDsp, nullptr);
  };
  // Replicate is a border that Sobel does send, so with a heap destination the registration alone
  // is what stops this call.
  const auto sobel = [](TestMat& in, TestMat& out) {
    return ZolvicSobelFilterImpl(in.get(), out.get(), 1, 0, 3, kReplicate, 1, no_border_value, kDsp,
                                 nullptr);
  };
  const ExpectedReports::value_type not_ion = {-5, "ZolvicRegCdspMem", "mem is not ion"};
  const ExpectedReports::value_type box_unregistered = {-1, "ZolvicBoxFilterCdsp",
                                                        "ZolvicMatList2HvxMatList fail"};
  // Registration stops at the first matrix it refuses, while the release goes through both. Two
  // heap matrices thus give one "mem is not ion", the failure of the list, then two more; a single
  // heap matrix gives one before and one after, whichever side it is on.
  const std::vector<DspRefusal> cases = {
      {"no function",
       [&] { return box(ion, other); },
       {{-1, "ZolvicBoxFilterCdsp", "get func fail"}}},
      {"heap source", [&] { return box(heap, ion); }, {not_ion, box_unregistered, not_ion}},
      {"heap destination", [&] { return box(ion, heap); }, {not_ion, box_unregistered, not_ion}},
      {"heap source and destination",
       [&] { return box(heap, heap); },
       {not_ion, box_unregistered, not_ion, not_ion}},
      {"Sobel with a heap destination",
       [&] { return sobel(ion, heap); },
       {not_ion, {-1, "ZolvicSobelFilterCdsp", "ZolvicMatList2HvxMatList fail"}, not_ion}},
  };
  ExpectDspRefusals(cases);
}

}  // namespace
}  // namespace zolvic
