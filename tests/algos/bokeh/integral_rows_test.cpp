/*
 * Compares an element-wise product of 8-bit and 16-bit matrices, and running sums along the rows
 * of 16-bit and 32-bit ones, with plain loops that reduce their results modulo 2^32. A second test
 * gives the same functions null operands and mismatched shapes, and expects a returned code, a
 * matching report and untouched outputs. TestMat ties the two sides together: get() supplies the
 * library's operand, cv() the same pixels for checking.
 */
#include "algos/bokeh/none/integral_rows.h"

#include "algos/bokeh/bokeh_test.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

using IntegralRowsTest = EngineTest;

// Sums that pass 2^32, so that the wrap shows.
TEST_F(IntegralRowsTest, ProductsAndRowSumsMatchADirectLoop) {
  const cv::Size size(37, 5);
  const cv::Mat a3 = RandomMat(size, CV_8UC3), b3 = RandomMat(size, CV_16UC3, 2);
  TestMat left(a3), right(b3), product(size, CV_32SC3);
  ASSERT_EQ(MatMulMatU8U16U32C(left.get(), right.get(), product.get()), ZOLVIC_OK);
  for (int y = 0; y < size.height; ++y) {
    // Channels are interleaved, so a row holds 37 * 3 = 111 separate products, the largest
    // possible being 255 * 65535 = 16711425.
    for (int x = 0; x < size.width * 3; ++x) {
      ASSERT_EQ(product.cv().ptr<uint32_t>(y)[x], uint32_t{a3.ptr(y)[x]} * b3.ptr<uint16_t>(y)[x]);
    }
  }

  const cv::Mat weights = RandomMat(size, CV_16U), large = RandomMat(size, CV_32S, 3);
  TestMat in16(weights), in32(large), sums16(size, CV_32S), sums32(size, CV_32S);
  ASSERT_EQ(IntergralRowU16U32C(in16.get(), sums16.get()), ZOLVIC_OK);
  ASSERT_EQ(IntergralRowU32U32C(in32.get(), sums32.get()), ZOLVIC_OK);
  bool wrapped = false;
  for (int y = 0; y < size.height; ++y) {
    // The sums restart on each row, and 64 bits hold 37 values below 2^32 without overflow.
    uint64_t sum16 = 0, sum32 = 0;
    for (int x = 0; x < size.width; ++x) {
      sum16 += weights.ptr<uint16_t>(y)[x];
      sum32 += large.ptr<uint32_t>(y)[x];
      // The 16-bit sums reach at most 37 * 65535 = 2424795, so only this input can show the wrap.
      wrapped |= sum32 > UINT32_MAX;
      ASSERT_EQ(sums16.cv().ptr<uint32_t>(y)[x], static_cast<uint32_t>(sum16));
      ASSERT_EQ(sums32.cv().ptr<uint32_t>(y)[x], static_cast<uint32_t>(sum32));
    }
  }
  EXPECT_TRUE(wrapped);
}

TEST_F(IntegralRowsTest, RefusesMismatchesBeforeWriting) {
  TestMat u8({8, 4}, CV_8U), u16({8, 4}, CV_16U), u32({8, 4}, CV_32S), narrow({7, 4}, CV_32S);
  // These agree with the others in width and height, so only the channel count can cause their
  // refusal.
  TestMat three({8, 4}, CV_16UC3), out3({8, 4}, CV_32SC3);
  const struct {
    std::function<int()> call;
    const char* func;
    const char* text;
  } cases[] = {
      {[&] { return MatMulMatU8U16U32C(nullptr, u16.get(), u32.get()); }, "MatMulMatU8U16U32C",
       "null ptr"},
      {[&] { return MatMulMatU8U16U32C(u8.get(), u16.get(), narrow.get()); }, "MatMulMatU8U16U32C",
       "bad size"},
      {[&] { return MatMulMatU8U16U32C(u8.get(), three.get(), out3.get()); }, "MatMulMatU8U16U32C",
       "bad size"},
      {[&] { return IntergralRowU16U32C(u16.get(), nullptr); }, "IntergralRowU16U32C", "null ptr"},
      {[&] { return IntergralRowU16U32C(u16.get(), narrow.get()); }, "IntergralRowU16U32C",
       "bad size"},
      {[&] { return IntergralRowU16U32C(three.get(), out3.get()); }, "IntergralRowU16U32C",
       "bad size"},
      {[&] { return IntergralRowU32U32C(u32.get(), narrow.get()); }, "IntergralRowU32U32C",
       "bad size"},
      // The input's shape is read before anything else: without an input the rows would be read
      // through null.
      {[&] { return IntergralRowU32U32C(nullptr, u32.get()); }, "IntergralRowU32U32C", "null ptr"},
  };
  for (const auto& c : cases) {
    const Reports reports;
    // A bad size returns the null-pointer code too; only the reported text tells the two apart.
    EXPECT_EQ(c.call(), ZOLVIC_ERR_NULL_PTR);
    ExpectReported(reports, {{ZOLVIC_ERR_NULL_PTR, c.func, c.text}}, c.text);
  }
  EXPECT_TRUE(u32.untouched() && narrow.untouched() && out3.untouched());
}

}  // namespace
}  // namespace zolvic
