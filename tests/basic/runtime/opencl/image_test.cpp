#include "basic/runtime/opencl/image.h"

#include "basic/runtime/opencl/cl_run.h"
#include "support/back_ends.h"
#include "support/faults.h"

namespace zolvic {
namespace {

constexpr char kSource[] = R"(
kernel void Fetch(read_only image2d_t image, sampler_t sampler, global uchar* dst, int width,
                  int height) {
  const int2 at = (int2)(get_global_id(0), get_global_id(1));
  if (at.x < width && at.y < height) dst[at.y * width + at.x] = read_imageui(image, sampler, at).x;
})";

ZolvicClImageParam GrayImage(uint32_t width, uint32_t height, uint32_t depth = 0) {
  return {CL_MEM_READ_WRITE, CL_R, CL_UNSIGNED_INT8, width, height, depth, 0};
}

class ClImageTest : public GpuEngineTest {
 protected:
  void TearDown() override {
    ZolvicUnitClBuffer(ZolvicGetClEngine(), &mem_);
    EngineTest::TearDown();
  }

  ZolvicClMem mem_{};
};

TEST_F(ClImageTest, AKernelSeesThePaddedMatrix) {
  ZolvicClEngine* engine = ZolvicGetClEngine();
  const cv::Mat input = RandomMat({20, 5}, CV_8U);
  const ZolvicClImageParam param = GrayImage(20, 5);
  ZolvicClSampler sampler{};
  ASSERT_EQ(ZolvicInitClSampler(engine, &sampler, 0, CL_ADDRESS_CLAMP_TO_EDGE, CL_FILTER_NEAREST),
            ZOLVIC_OK);
  for (const Memory memory : {Memory::kIon, Memory::kSvm}) {
    TestMat src(input, 108, memory), dst(input.size(), CV_8U, 0, Memory::kIon);
    ASSERT_EQ(ZolvicInitClImage2D(engine, src.get(), &mem_, &param), ZOLVIC_OK);
    ClRun run;
    run.Read(*src.get());  // Hands SVM over.
    run.Launch(ZolvicClKernelDesc{"fetch", kSource, "Fetch"}, {20, 5}, {8, 8}, mem_.image,
               sampler.sampler, run.Write(*dst.get()), 20, 5);
    EXPECT_EQ(run.Finish(), ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(dst.cv(), input));
    ZolvicUnitClBuffer(engine, &mem_);
  }
  ZolvicUnitClSampler(engine, &sampler);
}

// A release clears the handle alone, and the record takes a new sampler after it.
TEST_F(ClImageTest, ASamplerRecordIsFilledAgainAfterItsRelease) {
  ZolvicClEngine* engine = ZolvicGetClEngine();
  ZolvicClSampler sampler{};
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(ZolvicInitClSampler(engine, &sampler, 0, CL_ADDRESS_CLAMP_TO_EDGE, CL_FILTER_NEAREST),
              ZOLVIC_OK);
    EXPECT_EQ(sampler.inited, 1U);
    EXPECT_NE(sampler.sampler, nullptr);
    EXPECT_EQ(ZolvicUnitClSampler(engine, &sampler), ZOLVIC_OK);
    EXPECT_EQ(sampler.inited, 1U);
    EXPECT_EQ(sampler.sampler, nullptr);
  }
  EXPECT_EQ(ZolvicUnitClSampler(engine, &sampler), ZOLVIC_OK);  // Nothing left to release.
}

TEST_F(ClImageTest, CopiesOnlyWhatASmallerImageHolds) {
  ZolvicClEngine* engine = ZolvicGetClEngine();
  const MatPtr planes = CreateMat({70, 9}, 3, ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_FIRST);
  const cv::Mat input = RandomMat({70, 27}, CV_8U);
  input.copyTo(AsCv(*planes));
  const ZolvicClImageParam param = GrayImage(10, 3, 2);
  ASSERT_EQ(ZolvicInitClImage3D(engine, planes.get(), &mem_, &param), ZOLVIC_OK);

  size_t row_pitch = 0, slice_pitch = 0;
  void* mapped = ZolvicMapClImage3D(engine, &mem_, &row_pitch, &slice_pitch, nullptr);
  ASSERT_NE(mapped, nullptr);
  cv::Mat slice(3, 10, CV_8U, static_cast<char*>(mapped) + slice_pitch, row_pitch);
  EXPECT_TRUE(MatsNear(slice, input({0, 9, 10, 3})));
  slice = 5;
  ASSERT_EQ(ZolvicUnmapClImage3D(engine, &mem_, mapped, nullptr), ZOLVIC_OK);

  ASSERT_EQ(ZolvicClImage3DCopy(engine, &mem_, 1), ZOLVIC_OK);
  input({0, 9, 10, 3}) = 5;
  EXPECT_TRUE(MatsNear(AsCv(*planes), input));
}

TEST_F(ClImageTest, RefusalsLeaveTheRecordEmpty) {
  ZolvicClEngine* engine = ZolvicGetClEngine();
  const MatPtr planes = CreateMat({8, 8}, 3, ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_FIRST);
  const MatPtr heap = CreateScratchMat({8, 8}, 1, ZOLVIC_MAT_U8);
  TestMat ion(cv::Size(8, 8), CV_8U, 0, Memory::kIon), svm(cv::Size(8, 8), CV_8U, 0, Memory::kSvm);
  const ZolvicClImageParam param = GrayImage(8, 8, 1);
  const auto init_2d = [&](const ZolvicMat* mat) {
    return ZolvicInitClImage2D(engine, mat, &mem_, &param);
  };

  EXPECT_EQ(ZolvicInitClBuffer(engine, heap.get(), &mem_, &param.mem_flags), ZOLVIC_ERR_BAD_OP);
  EXPECT_EQ(ZolvicInitClImage3D(engine, planes.get(), &mem_, &param), ZOLVIC_ERR_NULL_PTR);
  EXPECT_EQ(ZolvicInitClImage3D(engine, ion.get(), &mem_, &param), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(init_2d(planes.get()), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(init_2d(heap.get()), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(init_2d(svm.get()), ZOLVIC_ERR_BAD_ARG);
  engine->device.image_pitch_align = 0;
  EXPECT_EQ(init_2d(svm.get()), ZOLVIC_ERR_BAD_ARG);
  FaultGuard faults;
  faults.FailClCall(1, "clCreateImage");
  EXPECT_EQ(init_2d(ion.get()), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(mem_.kind, ZOLVIC_CL_KIND_NONE);
  EXPECT_EQ(mem_.host.p_data, nullptr);
}

// An image over ION maps for the host at the driver's pitch, with the matrix's rows in it.
TEST_F(ClImageTest, AnIonImageMapsWithTheMatrixRows) {
  ZolvicClEngine* engine = ZolvicGetClEngine();
  const cv::Mat input = RandomMat({12, 4}, CV_8U);
  TestMat src(input, 0, Memory::kIon);
  const ZolvicClImageParam param = GrayImage(12, 4);
  // The record's buffer slot is emptied, whatever it held.
  cl_mem stray = clCreateBuffer(engine->context.context, CL_MEM_READ_WRITE, 16, nullptr, nullptr);
  mem_.buffer = stray;
  ASSERT_EQ(ZolvicInitClImage2D(engine, src.get(), &mem_, &param), ZOLVIC_OK);
  EXPECT_EQ(mem_.buffer, nullptr);
  if (mem_.buffer == stray) mem_.buffer = nullptr;
  clReleaseMemObject(stray);
  size_t pitch = 0;
  auto* mapped = static_cast<uint8_t*>(ZolvicMapClImage2D(engine, &mem_, &pitch, nullptr));
  ASSERT_TRUE(mapped);
  EXPECT_GE(pitch, 12U);
  EXPECT_TRUE(MatsNear(cv::Mat(4, 12, CV_8U, mapped, pitch), input));
  EXPECT_EQ(ZolvicUnmapClImage2D(engine, &mem_, mapped, nullptr), ZOLVIC_OK);
}

}  // namespace
}  // namespace zolvic
