#include "basic/resize/oracle.h"

namespace zolvic {
namespace {

using ResizeCdspTest = EngineTest;

int OnDsp(TestMat& src, TestMat& dst, int method) {
  return ZolvicResizeImpl(src.get(), dst.get(), method, ZOLVIC_IMPL_CDSP, nullptr);
}

TEST_F(ResizeCdspTest, EqualsThePortableResult) {
  const auto expect = [](int method, Scaling scaling) {
    const cv::Mat input = RandomMat(scaling.from, CV_8U);
    ExpectResize({ZOLVIC_IMPL_CDSP}, method, input, PortableResize(input, scaling.to, method));
  };
  for (const Scaling scaling : OddScalingsAnd({2, -4})) expect(ZOLVIC_RESIZE_BILINEAR, scaling);
  for (const int factor : {2, 4, 7, 13, 14, -3})
    expect(ZOLVIC_RESIZE_AREA, ScalingsBy(factor).back());
  expect(ZOLVIC_RESIZE_AREA, {{30, 7}, {10, 7}});
}

TEST_F(ResizeCdspTest, FailsWithoutWriting) {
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

}  // namespace
}  // namespace zolvic
