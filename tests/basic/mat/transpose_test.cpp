#include "basic/mat/transpose.h"

#include <functional>

#include "basic/mat/arm/transpose.h"
#include "basic/runtime/opencl/svm.h"
#include "basic/runtime/opencl/tuning.h"
#include "support/back_ends.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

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

// Every block, tail column and tail row of both band kernels takes part at 45 x 61, and each band
// of rows writes only its own destination columns.
TEST_F(TransposeTest, BandKernelsTransposeTheirRowsAlone) {
  using BandKernel = int(const ZolvicMat*, ZolvicMat*, int, int);
  const struct {
    int type;
    BandKernel* kernel;
  } kernels[] = {{CV_8U, TransposeU8NeonKernel}, {CV_16S, TransposeS16NeonKernel}};
  for (const auto& k : kernels) {
    for (const cv::Size size : {cv::Size(61, 45), {15, 40}, {7, 23}, {40, 7}, {1, 1}}) {
      const cv::Mat input = RandomMat(size, k.type);
      for (const auto& [begin, end] : {std::pair{0, size.height}, {3, 30}, {5, 5}}) {
        if (end > size.height) continue;
        TestMat src(input, 2), dst(cv::Size(size.height, size.width), k.type, 3);
        cv::Mat expected = dst.cv().clone();
        if (end > begin)
          cv::Mat(input.rowRange(begin, end).t()).copyTo(expected.colRange(begin, end));
        EXPECT_EQ(k.kernel(src.get(), dst.get(), begin, end), ZOLVIC_OK);
        EXPECT_TRUE(MatsNear(dst.cv(), expected)) << size << " rows " << begin << " to " << end;
      }
    }
  }
}

// Each primitive against the element-by-element transpose of its block, at an offset.
TEST_F(TransposeTest, BlockPrimitivesTransposeTheirBlock) {
  using Primitive = int(const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t);
  const struct {
    const char* name;
    Primitive* primitive;
    int type;
    int rows, columns;
  } primitives[] = {
      {"TransposeU8Neon16x16", TransposeU8Neon16x16, CV_8U, 16, 16},
      {"TransposeU8Neon16x8", TransposeU8Neon16x8, CV_8U, 16, 8},
      {"TransposeU8Neon8x16", TransposeU8Neon8x16, CV_8U, 8, 16},
      {"TransposeU8Neon8x8", TransposeU8Neon8x8, CV_8U, 8, 8},
      {"TransposeS16Neon8x8", TransposeS16Neon8x8, CV_16S, 8, 8},
      {"TransposeS16Neon8x4", TransposeS16Neon8x4, CV_16S, 8, 4},
      {"TransposeS16Neon4x8", TransposeS16Neon4x8, CV_16S, 4, 8},
      {"TransposeS16Neon4x4", TransposeS16Neon4x4, CV_16S, 4, 4},
  };
  for (const auto& p : primitives) {
    const cv::Mat input = RandomMat({p.columns + 5, p.rows + 3}, p.type);
    cv::Mat output(input.cols + 2, input.rows + 1, p.type, cv::Scalar(0));
    const int x = 5, y = 3;
    EXPECT_EQ(p.primitive(input.data, output.data, input.step, output.step, x, y), 0);
    cv::Mat expected(output.size(), p.type, cv::Scalar(0));
    for (int i = 0; i < p.rows; ++i) {
      for (int j = 0; j < p.columns; ++j) {
        if (p.type == CV_8U) expected.at<uint8_t>(x + j, y + i) = input.at<uint8_t>(y + i, x + j);
        if (p.type == CV_16S) expected.at<int16_t>(x + j, y + i) = input.at<int16_t>(y + i, x + j);
      }
    }
    EXPECT_TRUE(MatsNear(output, expected)) << p.name;
  }
}

// The odd local sizes round the global sizes up, so work items past the last whole block run and
// must leave the bytes beyond the matrices alone.
TEST_F(TransposeTest, OnTheGpuEqualsOpenCv) {
  ZolvicClLwsParam odd_groups{sizeof odd_groups, 2, 3, 5, 0};
  for (const cv::Size size : kOddSizes) {
    if (size.width < 8 || size.height < 8) continue;  // See the next test.
    const cv::Mat input = RandomMat(size, CV_8U);
    for (void* lws : {static_cast<void*>(&odd_groups), static_cast<void*>(nullptr)}) {
      ExpectBackEnds({ZOLVIC_IMPL_OPENCL}, input, input.t(),
                     [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
                       return ZolvicTransposeImpl(src, dst, impl, lws);
                     });
    }
  }
}

// The pass of 8 x 8 blocks always runs, and the device refuses it with no block at all. Shared
// virtual memory is the host's again after the failure, so that a second call fails alike.
TEST_F(TransposeTest, OnTheGpuFailsBelowOneBlock) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  for (const Memory memory : {Memory::kIon, Memory::kSvm}) {
    for (const cv::Size size : {cv::Size(7, 9), cv::Size(12, 5)}) {
      TestMat src(RandomMat(size, CV_8U), 0, memory),
          dst({size.height, size.width}, CV_8U, 0, memory);
      for (int call = 0; call < 2; ++call) {
        Reports reports;
        EXPECT_EQ(ZolvicTransposeImpl(src.get(), dst.get(), ZOLVIC_IMPL_OPENCL, nullptr), -1);
        ExpectReported(reports, {{kAnyCode, "ZolvicRunClKernel", "clEnqueueNDRangeKernel fail"},
                                 {-1, "TransposeU8KernelRun", "ZolvicRunClKernel fail"},
                                 {-1, "TransposeU8ClKernelRun", "TransposeU8KernelRun fail"},
                                 {-1, "TransposeU8Opencl", "kernels run error"},
                                 {-1, "TransposeOpencl", "TransposeU8Opencl"}});
      }
      EXPECT_TRUE(dst.untouched());
    }
  }
}

// Shared virtual memory goes to the GPU and back by block: a crop starts inside its block, and
// source and destination may be crops of one.
TEST_F(TransposeTest, OnTheGpuTakesCropsOfOneSharedBlock) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  const MatPtr whole =
      CreateMat({100, 40}, 1, ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST | ZOLVIC_MAT_MEM_CL);
  const ZolvicMat top = MatWindow(*whole, {3, 1}, {21, 11});
  ZolvicMat corner = MatWindow(*whole, {70, 12}, {11, 21});
  RandomMat({21, 11}, CV_8U).copyTo(AsCv(top));
  ASSERT_EQ(ZolvicTransposeImpl(&top, &corner, ZOLVIC_IMPL_OPENCL, nullptr), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(AsCv(corner), AsCv(top).t()));
  EXPECT_EQ(UtilsGetClMemStatus(whole->data), ZOLVIC_CL_MEM_MAP);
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

// Called directly, each back end checks its operands itself and reports under its own names.
TEST_F(TransposeTest, RefusesWithTheTextsOfItsTable) {
  using BackEnd = std::function<int(const ZolvicMat*, ZolvicMat*)>;
  const BackEnd none = TransposeNone;
  const BackEnd neon = [](const ZolvicMat* s, ZolvicMat* d) { return TransposeNeon(s, d, 2); };
  const char* const kSize = "the size between src and dst should be same!\n";
  const struct {
    const char* what;
    const BackEnd* back_end;
    int type;
    cv::Size dst_size;
    uint32_t dst_flag;  // ORed into the destination's.
    int status;
    std::vector<Report> reports;  // Of these, only code, func and info count.
  } cases[] = {
      {"5 x 3 into 5 x 3",
       &none,
       CV_8U,
       {5, 3},
       0,
       -1,
       {{-1, 0, "TransposeU8C", kSize, 1}, {-1, 0, "TransposeNone", "TransposeU8C", 0}}},
      {"5 x 3 into 5 x 3",
       &neon,
       CV_8U,
       {5, 3},
       0,
       -1,
       {{-1, 0, "TransposeU8Neon", kSize, 1}, {-1, 0, "TransposeNeon", "TransposeU8Neon", 0}}},
      {"S16 of the same shape",
       &neon,
       CV_16S,
       {5, 3},
       0,
       -1,
       {{-1, 0, "TransposeS16Neon", kSize, 1}, {-1, 0, "TransposeNeon", "TransposeS16Neon", 0}}},
      {"two channels",
       &none,
       CV_16SC2,
       {3, 5},
       0,
       -1,
       {{-5, 0, "TransposeS16C", "the channel should be 1!\n", 1},
        {-1, 0, "TransposeNone", "TransposeS16C", 0}}},
      {"F32", &none, CV_32F, {3, 5}, 0, -1, {{-1, 0, "TransposeNone", "failed to get func", 1}}},
      {"U16", &neon, CV_16U, {3, 5}, 0, -1, {{-1, 0, "TransposeNeon", "failed to get func", 1}}},
      {"channels first",
       &neon,
       CV_8U,
       {3, 5},
       1,
       -1,
       {{-1, 0, "TransposeNeon", "failed to get func", 1}}},
      {"numeric",
       &neon,
       CV_8U,
       {3, 5},
       ZOLVIC_MAT_KIND_NUMERIC,
       -5,
       {{-5, 0, "TransposeNeon", "not img mat", 1}}},
  };
  for (const auto& c : cases) {
    TestMat src(RandomMat({5, 3}, c.type)), dst(c.dst_size, c.type);
    // Channels first is the layout 0.
    if (c.dst_flag == 1) dst->flag &= ~1U;
    dst->flag |= c.dst_flag & ~1U;
    Reports reports;
    EXPECT_EQ((*c.back_end)(src.get(), dst.get()), c.status) << c.what;
    ExpectedReports expected;
    for (const Report& r : c.reports) expected.emplace_back(r.code, r.func.c_str(), r.info.c_str());
    ExpectReported(reports, expected, c.what);
    EXPECT_TRUE(dst.untouched()) << c.what;
  }

  TestMat src(RandomMat({5, 3}, CV_8U)), dst({3, 5}, CV_8U);
  const struct {
    int impl;
    ZolvicMat* dst;
    int status;
    const char* info;
  } dispatch[] = {
      {ZOLVIC_IMPL_CDSP, dst.get(), -5, "impl type error"},
      {ZOLVIC_IMPL_NONE, nullptr, -4, "null ptr"},
  };
  for (const auto& d : dispatch) {
    Reports reports;
    EXPECT_EQ(ZolvicTransposeImpl(src.get(), d.dst, d.impl, nullptr), d.status);
    ExpectReported(reports, {{d.status, "ZolvicTransposeImpl", d.info}});
  }

  {
    // Called directly, the GPU back end finds a null before it looks at the engine.
    Reports reports;
    EXPECT_EQ(TransposeOpencl(src.get(), nullptr, 0, nullptr), ZOLVIC_ERR_NULL_PTR);
    ExpectReported(reports, {{-4, "TransposeOpencl", "null ptr"}});
  }

  // The GPU cannot wrap heap memory.
  if (!OpenClRuns()) return;
  Reports reports;
  EXPECT_EQ(ZolvicTransposeImpl(src.get(), dst.get(), ZOLVIC_IMPL_OPENCL, nullptr), -1);
  ExpectReported(reports, {{kAnyCode, "ZolvicInitClBuffer", "only support ion mem"},
                           {-1, "TransposeU8ClKernelRun", "ZolvicInitClBuf fail"},
                           {-1, "TransposeU8Opencl", "kernels run error"},
                           {-1, "TransposeOpencl", "TransposeU8Opencl"}});
  EXPECT_TRUE(dst.untouched());
}

}  // namespace
}  // namespace zolvic

namespace zolvic {
namespace {

// An S16 row starts a whole number of elements after the one before: an odd pitch loses a byte.
TEST_F(TransposeTest, OddS16PitchesStepWholeElements) {
  const cv::Mat1s tight = RandomMat({21, 13}, CV_16S);
  for (const int impl : kCpuImpls) {
    ZolvicMat src = MatOver(PlaneView<const int16_t>{tight[0], 21, 13, 1, 2 * 21 + 1});
    cv::Mat1s out(21, 13);
    ZolvicMat dst = MatOver(PlaneView<int16_t>{out[0], 13, 21, 1, 2 * 13});
    ASSERT_EQ(ZolvicTransposeImpl(&src, &dst, impl, nullptr), ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(out, tight.t())) << impl;
  }
}

}  // namespace
}  // namespace zolvic
