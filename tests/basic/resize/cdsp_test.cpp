#include <fastrpc/fastrpc_stand_in.h>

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

TEST_F(ResizeCdspTest, SendsSizesThenPitches) {
  TestMat src({264, 6}, CV_8U, 3, Memory::kIon), dst({132, 3}, CV_8U, 5, Memory::kIon);
  const stand_in::DspCapture capture;
  ASSERT_EQ(OnDsp(src, dst, ZOLVIC_RESIZE_BILINEAR), ZOLVIC_OK);
  ASSERT_EQ(OnDsp(src, dst, ZOLVIC_RESIZE_AREA), ZOLVIC_OK);
  EXPECT_EQ(capture.Count("resize:bilinear_u8c1"), 1);
  EXPECT_EQ(capture.Count("resize:area_u8c1"), 1);
  EXPECT_THAT(capture.Calls().back().Params(),
              testing::ElementsAre(8, 1, 0, 0, 6, 0, 0, 0, 132, 0, 0, 0, 3, 0, 0, 0, 11, 1, 0, 0,
                                   137, 0, 0, 0));
}

TEST_F(ResizeCdspTest, FailsWithoutWriting) {
  const struct {
    cv::Size to;
    int method;
    Memory memory;
    int failing_call, status;
  } cases[] = {
      {{6, 4}, ZOLVIC_RESIZE_NEAREST, Memory::kIon, 0, ZOLVIC_ERR_BAD_ARG},
      {{5, 4}, ZOLVIC_RESIZE_AREA, Memory::kIon, 0, ZOLVIC_ERR_UNKNOWN},
      {{24, 4}, ZOLVIC_RESIZE_AREA, Memory::kIon, 0, ZOLVIC_ERR_UNKNOWN},
      {{6, 4}, ZOLVIC_RESIZE_AREA, Memory::kGuarded, 0, ZOLVIC_ERR_UNKNOWN},
      {{6, 4}, ZOLVIC_RESIZE_AREA, Memory::kIon, 1, ZOLVIC_ERR_UNKNOWN},
  };
  for (const auto& c : cases) {
    TestMat src(RandomMat({12, 8}, CV_8U), 0, Memory::kIon), dst(c.to, CV_8U, 0, c.memory);
    stand_in::FailDspCall(c.failing_call);
    EXPECT_EQ(OnDsp(src, dst, c.method), c.status) << "case " << &c - cases;
    EXPECT_TRUE(dst.untouched());
  }
}

}  // namespace
}  // namespace zolvic
