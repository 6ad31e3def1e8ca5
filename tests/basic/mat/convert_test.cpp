/*
 * Compares the scaled conversion between element types with a reference worked out value by value,
 * then pins down where vector steps and tail part ways and what is refused. FusedReference
 * computes the expected matrix, and ExpectBackEnds checks the back ends against it for each pair
 * of types. The refusal tests call either the dispatchers or a back end directly, because each
 * level reports a failure under its own name. The last one takes in transpose and rotation too.
 */
#include "basic/mat/convert.h"

#include "basic/mat/rotation.h"
#include "basic/mat/transpose.h"
#include "support/back_ends.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using ConvertTest = EngineTest;

// The engine's element types and OpenCV's, which holds U32 as S32.
constexpr std::pair<int, int> kTypes[] = {{ZOLVIC_MAT_U8, CV_8U},   {ZOLVIC_MAT_S8, CV_8S},
                                          {ZOLVIC_MAT_U16, CV_16U}, {ZOLVIC_MAT_S16, CV_16S},
                                          {ZOLVIC_MAT_S32, CV_32S}, {ZOLVIC_MAT_U32, CV_32S},
                                          {ZOLVIC_MAT_F32, CV_32F}};

// Works out each result as a single-precision fused multiply-add, with one rounding for product
// and sum together. The values wait in doubles, which hold signed and unsigned 32-bit integers
// exactly.
cv::Mat FusedReference(const cv::Mat& input, bool from_u32, int cv_depth, bool to_u32, float alpha,
                       float beta) {
  cv::Mat values;
  input.convertTo(values, CV_64F);
  // reshape(1) turns channels into plain columns over the same memory, so one loop reaches each
  // value and writes back into the matrix.
  for (double& value : cv::Mat_<double>(values.reshape(1))) {
    // OpenCV holds the U32 input as S32, so a negative value gets 2^32 added: -1 stands for
    // 4294967295.
    if (from_u32 && value < 0) value += 0x1p32;
    // The input is rounded to float before the multiply-add, so 16777217 goes in as 16777216.
    value = std::fma(static_cast<float>(value), alpha, beta);
    // Integer results are rounded to nearest with ties to even, so 2.5 gives 2. The bounds are
    // those of 32 bits, with 0 as the floor for U32 and 2^31 - 1 as the ceiling for both signs.
    // Narrower types are saturated by convertTo below: 300 becomes 255 in a byte.
    if (cv_depth != CV_32F) value = std::clamp(std::rint(value), to_u32 ? 0 : -0x1p31, 0x1p31 - 1);
  }
  values.convertTo(values, cv_depth);
  return values;
}

TEST_F(ConvertTest, EveryPairEqualsAFusedReference) {
  // The rows hold 1, 37, 57, 42 and 140 elements, none a multiple of 8, so the elements left over
  // after steps of 8 or 16 are compared as well.
  const struct {
    cv::Size size;
    int channels;
    float alpha, beta;
    int bands;
  } cases[] = {{{1, 1}, 1, 2, 0.5F, 0},
               {{37, 9}, 1, 1.5F, 0, 4},
               {{19, 3}, 3, -0.37F, 9.1F, 0},
               {{21, 2}, 2, 3e5F, -7.F, 5},
               {{35, 4}, 4, 1, 0, 0}};
  for (const auto& from : kTypes) {
    for (const auto& to : kTypes) {
      for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << from.first << " to " << to.first << " by " << c.alpha);
        const int type = CV_MAKETYPE(from.second, c.channels);
        // Beyond 2^24 the unscaled 32-bit pairs differ by design; see the next test.
        const bool wide = c.alpha == 1 && from.second == CV_32S && to.second == CV_32S;
        // Up to 1e7 an integer fits a float exactly, being below 2^24 = 16777216, so a plain copy
        // and a path through float agree. U32 starts at 0 because a negative S32 would read as
        // 2^31 or more.
        const cv::Mat input =
            wide ? RandomMat(c.size, type, from.first == ZOLVIC_MAT_U32 ? 0 : -1e7, 1e7)
                 : RandomMat(c.size, type);
        const cv::Mat expected = FusedReference(input, from.first == ZOLVIC_MAT_U32, to.second,
                                                to.first == ZOLVIC_MAT_U32, c.alpha, c.beta);
        ExpectBackEnds(kCpuImpls, input, expected, [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
          // The cv matrices can only say S32 where U32 is meant, so the real element types are
          // written into the headers before the call.
          src->elem_type = from.first;
          dst->elem_type = to.first;
          return ZolvicConvertToImpl(src, dst, c.alpha, c.beta, impl, &c.bands);
        });
      }
    }
  }
}

TEST_F(ConvertTest, VectorStepsAndTailDifferOnNanAndLargeIntegers) {
  TestMat bytes(cv::Mat(1, 20, CV_8U, 7)), signed_bytes({20, 1}, CV_8S);
  ASSERT_EQ(ZolvicConvertTo(bytes.get(), signed_bytes.get(), NAN, 0), ZOLVIC_OK);
  // Twenty bytes are one step of 16 and a tail of 4: element 15 is the last of the step, where NaN
  // gives 0, and element 16 the first of the tail, where it ends at the lowest value.
  EXPECT_EQ(signed_bytes.cv().at<int8_t>(0, 15), 0);
  EXPECT_EQ(signed_bytes.cv().at<int8_t>(0, 16), -128);
  // Bytes to bytes likewise, and scaled beyond what 32 bits hold, saturated either way.
  TestMat unsigned_bytes({20, 1}, CV_8U);
  for (const auto& [alpha, first] : {std::pair{NAN, 0}, {1e10F, 255}, {-1e10F, 0}}) {
    ASSERT_EQ(ZolvicConvertTo(bytes.get(), unsigned_bytes.get(), alpha, 0), ZOLVIC_OK);
    EXPECT_EQ(unsigned_bytes.cv().at<uint8_t>(0, 0), first) << alpha;
    EXPECT_EQ(unsigned_bytes.cv().at<uint8_t>(0, 15), first) << alpha;
  }

  TestMat large(cv::Mat(1, 9, CV_32S, 16777217)), copy({9, 1}, CV_32S);
  ASSERT_EQ(ZolvicConvertTo(large.get(), copy.get(), 1, 0), ZOLVIC_OK);
  // 2^24 + 1 has no float of its own. Element 7 still keeps it, while element 8, the tail after a
  // step of eight, goes through float and comes out one lower.
  EXPECT_EQ(copy.cv().at<int>(0, 7), 16777217);
  EXPECT_EQ(copy.cv().at<int>(0, 8), 16777216);
}

TEST_F(ConvertTest, ComparesShapesBeforeCuttingBands) {
  TestMat src(RandomMat({8, 8}, CV_8U)), larger({9, 9}, CV_8U), doubles({8, 8}, CV_64F);
  const int bands = 2;
  EXPECT_EQ(ZolvicConvertToImpl(src.get(), larger.get(), 1, 0, 0, &bands), ZOLVIC_ERR_UNKNOWN);
  // The shapes match here, so the refusal is due to the F64 destination alone.
  EXPECT_EQ(ZolvicConvertTo(src.get(), doubles.get(), 1, 0), ZOLVIC_ERR_UNKNOWN);
  EXPECT_TRUE(larger.untouched() && doubles.untouched());
}

// Called directly, each back end checks its operands, and its kernels their shapes.
TEST_F(ConvertTest, BackEndsRefuseWithTheTextsOfTheirTable) {
  const char* const kSpacedSize =
      "the size between src                          and dst should be same!\n";
  const struct {
    const char* what;
    bool portable;
    int dst_type;
    cv::Size dst_size;
    uint32_t dst_flag;
    int status;
    ExpectedReports reports;
  } cases[] = {
      {"transposed shape",
       true,
       CV_8U,
       {5, 3},
       0,
       -1,
       {{-1, "ConvertToU8ToU8C", kSpacedSize}, {-1, "ConvertToNone", "ConvertToU8ToU8C"}}},
      {"transposed shape",
       false,
       CV_16S,
       {5, 3},
       0,
       -1,
       {{-1, "ConverToU8ToS16Neon", "the size between src and dst should be same!\n"},
        {-1, "ConvertToNeon", "ConverToU8ToS16Neon"}}},
      {"more channels",
       true,
       CV_8UC2,
       {3, 5},
       0,
       -1,
       {{-1, "ConvertToU8ToU8C",
         "the channel between src                       and dst should be same!\n"},
        {-1, "ConvertToNone", "ConvertToU8ToU8C"}}},
      {"F64", true, CV_64F, {3, 5}, 0, -1, {{-1, "ConvertToNone", "get C Impl failed"}}},
      {"F64", false, CV_64F, {3, 5}, 0, -1, {{-1, "ConvertToNeon", "failed to get func"}}},
      {"numeric",
       false,
       CV_8U,
       {3, 5},
       ZOLVIC_MAT_KIND_NUMERIC,
       -5,
       {{-5, "ConvertToNeon", "not img mat"}}},
  };
  for (const auto& c : cases) {
    // The 3 x 5 source and a 5 x 3 destination both hold 15 elements, so comparing the totals
    // alone would let the transposed shape pass.
    TestMat src(RandomMat({3, 5}, CV_8U)), dst(c.dst_size, c.dst_type);
    dst->flag |= c.dst_flag;
    Reports reports;
    const int status = c.portable ? ConvertToNone(src.get(), dst.get(), 1, 0)
                                  : ConvertToNeon(src.get(), dst.get(), 1, 0, 2);
    EXPECT_EQ(status, c.status) << c.what;
    ExpectReported(reports, c.reports, c.what);
    EXPECT_TRUE(dst.untouched()) << c.what;
  }

  // On the calling thread the kernel fails, and the back end passes it on.
  TestMat src(RandomMat({3, 5}, CV_8U)), dst({5, 3}, CV_8U);
  Reports reports;
  EXPECT_EQ(ConvertToNeon(src.get(), dst.get(), 1, 0, 0), -1);
  ExpectReported(reports,
                 {{-1, "ConverToU8ToU8Neon", "the size between src and dst should be same!\n"},
                  {-1, "ConvertToNeon", "ConverToU8ToU8Neon"}});
  EXPECT_TRUE(dst.untouched());
}

// A header without data would have a kernel read or write through a null pointer: the
// dispatchers of conversion, transpose and rotation refuse it on either side, for every back end,
// before any kernel runs.
TEST_F(ConvertTest, DispatchersRefuseAMatrixWithoutData) {
  TestMat src(RandomMat({4, 4}, CV_8U)), dst({4, 4}, CV_8U);
  // Only the data pointer differs from dst, so nothing else in the header can cause the refusal.
  ZolvicMat bare = *dst.get();
  bare.data = nullptr;
  const struct {
    const char* func;
    std::function<int(const ZolvicMat* from, ZolvicMat* to, int impl)> call;
  } dispatchers[] = {
      {"ZolvicConvertToImpl",
       [](const ZolvicMat* from, ZolvicMat* to, int impl) {
         const int bands = 2;
         return ZolvicConvertToImpl(from, to, 2, 1, impl, &bands);
       }},
      {"ZolvicTransposeImpl",
       [](const ZolvicMat* from, ZolvicMat* to, int impl) {
         return ZolvicTransposeImpl(from, to, impl, nullptr);
       }},
      {"ZolvicRotationImpl", [](const ZolvicMat* from, ZolvicMat* to,
                                int impl) { return ZolvicRotationImpl(from, to, 90, impl); }},
  };
  for (const auto& d : dispatchers) {
    for (const int impl : {ZOLVIC_IMPL_DEFAULT, ZOLVIC_IMPL_NONE}) {
      for (const bool source : {true, false}) {
        SCOPED_TRACE(testing::Message()
                     << d.func << " impl " << impl << (source ? " src" : " dst"));
        Reports reports;
        EXPECT_EQ(source ? d.call(&bare, dst.get(), impl) : d.call(src.get(), &bare, impl),
                  ZOLVIC_ERR_NULL_PTR);
        // One report under the dispatcher's name shows that the call went no deeper, since a back
        // end reports under its own.
        ExpectReported(reports, {{ZOLVIC_ERR_NULL_PTR, d.func, "null ptr"}});
        EXPECT_TRUE(dst.untouched());
      }
    }
  }
}

}  // namespace
}  // namespace zolvic
