#include "basic/mat/transpose.h"

#include "basic/runtime/opencl/tuning.h"
#include "support/back_ends.h"

namespace zolvic {
namespace {

using TransposeTest = EngineTest;

TEST_F(TransposeTest, EqualsOpenCv) {
  for (const int type : {CV_8U, CV_16S}) {
    for (const cv::Size size : kOddSizes) {
      const cv::Mat input = RandomMat(size, type);
      for (int bands : {0, 4}) {
        ExpectBackEnds(kCpuImpls, input, input.t(), [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
          return ZolvicTransposeImpl(src, dst, impl, &bands);
        });
      }
    }
  }
}

TEST_F(TransposeTest, OnTheGpuEqualsOpenCv) {
  ZolvicClLwsParam odd_groups{sizeof odd_groups, 2, 3, 5, 0};
  for (const cv::Size size : kOddSizes) {
    const cv::Mat input = RandomMat(size, CV_8U);
    for (void* lws : {static_cast<void*>(&odd_groups), static_cast<void*>(nullptr)}) {
      ExpectBackEnds({ZOLVIC_IMPL_OPENCL}, input, input.t(),
                     [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
                       return ZolvicTransposeImpl(src, dst, impl, lws);
                     });
    }
  }
  TestMat square(RandomMat({8, 8}, CV_8U), 0, Memory::kIon);
  EXPECT_EQ(ZolvicTransposeImpl(square.get(), square.get(), ZOLVIC_IMPL_OPENCL, nullptr),
            ZOLVIC_ERR_BAD_ARG);
}

TEST_F(TransposeTest, RefusesBadOperandsBeforeWriting) {
  const struct {
    int type;
    cv::Size dst_size;
    int impl;
    int status;
  } cases[] = {
      {CV_8U, {5, 3}, ZOLVIC_IMPL_NEON, ZOLVIC_ERR_UNKNOWN},
      {CV_8UC2, {3, 5}, ZOLVIC_IMPL_NONE, ZOLVIC_ERR_UNKNOWN},
      {CV_32F, {3, 5}, ZOLVIC_IMPL_NEON, ZOLVIC_ERR_UNKNOWN},
      {CV_16S, {3, 5}, ZOLVIC_IMPL_OPENCL, ZOLVIC_ERR_UNKNOWN},
      {CV_8U, {3, 5}, ZOLVIC_IMPL_OPENCL, ZOLVIC_ERR_UNKNOWN},  // Not shared memory.
      {CV_8U, {3, 5}, ZOLVIC_IMPL_CDSP, ZOLVIC_ERR_BAD_ARG},
  };
  for (const auto& c : cases) {
    TestMat src(RandomMat({5, 3}, c.type)), dst(c.dst_size, c.type);
    EXPECT_EQ(ZolvicTransposeImpl(src.get(), dst.get(), c.impl, nullptr), c.status);
    EXPECT_TRUE(dst.untouched());
  }
  EXPECT_EQ(ZolvicTranspose(nullptr, nullptr), ZOLVIC_ERR_NULL_PTR);
}

}  // namespace
}  // namespace zolvic
