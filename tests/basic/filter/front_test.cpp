// What the filters refuse, and that they do so before writing.
#include <ion/ion_stand_in.h>

#include <map>

#include "filter_cases.h"
#include "support/faults.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using FilterFrontTest = EngineTest;

// Sends the filters through one dispatcher, Call, with a Request whose defaults are valid and of
// which a test changes what it is about. The CPU tests run a table of such changes, check the
// status and see whether the destination was written; others look at layouts and at the memory of
// the bordered copy. The GPU tests skip without OpenCL and cover least sizes, missing borders,
// source types and recovery from failed calls. The default destination type is not Sobel's, so
// tests that expect Sobel to write set CV_16S first.
struct Request {
  int src_type = CV_8U;
  int dst_type = CV_8U;
  cv::Size src_size = {20, 12};
  cv::Size dst_size = {20, 12};
  // XORed into the destination's flag once both matrices exist, so that source and destination
  // disagree in just these bits.
  uint32_t dst_flag_flip = 0;
  int ksize = 3;
  ZolvicBorderType border = ZOLVIC_BORDER_REPLICATE;
  int impl = ZOLVIC_IMPL_DEFAULT;
  // Call fixes sigma X at 1, so this default makes the two equal.
  float sigma_y = 1;
  // Call fixes dx at 0, so a 0 here leaves Sobel without an axis.
  int dy = 1;
  uint32_t format = ZOLVIC_IMG_NV12;
};

// Unscoped, so that a trace can print a filter as its number, counted from 0: "filter 3" is Sobel.
enum Filter { kGaussian, kBox, kLaplacian, kSobel, kFilter2D, kMedian, kMedianYuv };

// A filter reads only the fields it has a parameter for: the medians ignore the border, and the
// format counts for the YUV median alone. That is why the table's rows on borders list the
// bordered filters only.
int Call(Filter filter, const Request& r, ZolvicMat* src, ZolvicMat* dst) {
  // Read as 3 by 3, the taps are 0.25, 0, 0.5 in the top row and 0.25 at the start of the last; as
  // 7 by 7, all three weights are in the top row. Either way they sum to 1. The array ends at 49
  // taps, so a size of INT_MAX has to be refused before they are read.
  static constexpr float kTaps[49] = {0.25, 0, 0.5, 0, 0, 0, 0.25};
  switch (filter) {
    case kGaussian:
      return ZolvicGaussianBlurImpl(src, dst, r.ksize, 1, r.sigma_y, r.border, no_border_value,
                                    r.impl, nullptr);
    case kBox:
      return ZolvicBoxFilterImpl(src, dst, r.ksize, r.border, no_border_value, r.impl, nullptr);
    case kLaplacian:
      return ZolvicLaplacianImpl(src, dst, r.ksize, 1, r.border, no_border_value, r.impl, nullptr);
    case kSobel:
      return ZolvicSobelFilterImpl(src, dst, 0, r.dy, r.ksize, r.border, 1, no_border_value, r.impl,
                                   nullptr);
    case kFilter2D:
      return ZolvicFilter2DImpl(src, dst, r.ksize, kTaps, r.border, no_border_value, r.impl,
                                nullptr);
    case kMedian:
      return ZolvicMedianFilterImpl(src, dst, r.ksize, r.impl, nullptr);
    default:
      return ZolvicMedianFilterYUVImpl(src, dst, r.ksize, r.format, r.impl, nullptr);
  }
}

TEST_F(FilterFrontTest, RefusesBeforeWriting) {
  const std::vector<Filter> all = {kGaussian, kBox,    kLaplacian, kSobel,
                                   kFilter2D, kMedian, kMedianYuv};
  const std::vector<Filter> bordered = {kGaussian, kBox, kLaplacian, kSobel, kFilter2D};
  const struct {
    const char* name;
    std::vector<Filter> filters;
    int status;
    void (*spoil)(Request& r);
    // Where the NEON back end answers otherwise: it asks of the destination's shape only what
    // its kernel needs, a bordered kernel no larger destination, the median no smaller one.
    std::map<Filter, int> neon = {};
  } cases[] = {
      {"nothing wrong", all, 0, [](Request&) {}},
      {"taller", all, -5, [](Request& r) { r.dst_size.height += 3; }, {{kMedian, 0}}},
      {"shorter",
       all,
       -5,
       [](Request& r) { r.dst_size.height -= 3; },
       {{kGaussian, 0}, {kSobel, 0}}},
      {"narrower",
       all,
       -5,
       [](Request& r) { r.dst_size.width -= 3; },
       {{kGaussian, 0}, {kSobel, 0}}},
      {"wider", all, -5, [](Request& r) { r.dst_size.width += 3; }, {{kMedian, 0}}},
      // An empty source cannot be bordered; the medians have nothing to do.
      {"empty", bordered, -1, [](Request& r) { r.src_size.width = r.dst_size.width = 0; }},
      {"channels",
       {kGaussian, kBox, kLaplacian, kSobel, kFilter2D, kMedianYuv},
       -5,
       [](Request& r) { r.src_type = r.dst_type = CV_8UC3; }},
      {"median channels", {kMedian}, -1, [](Request& r) { r.src_type = r.dst_type = CV_8UC3; }},
      {"layout",
       {kGaussian, kBox, kLaplacian, kSobel, kMedian, kMedianYuv},
       -5,
       [](Request& r) { r.dst_flag_flip = ZOLVIC_LAYOUT_CH_LAST; },
       {{kGaussian, 0}, {kSobel, 0}, {kMedian, 0}}},
      {"impl", all, -5, [](Request& r) { r.impl = -1; }},
      {"even size", all, -1, [](Request& r) { r.ksize = 4; }},
      {"huge size", all, -1, [](Request& r) { r.ksize = INT_MAX; }},
      {"no such type", all, -1, [](Request& r) { r.src_type = r.dst_type = CV_16S; }},
      {"no border", bordered, -1, [](Request& r) { r.border = {}; }},
      {"numeric",
       {kGaussian, kSobel},
       -5,
       [](Request& r) { r.dst_flag_flip = ZOLVIC_MAT_KIND_NUMERIC; }},
      {"two types", {kGaussian, kBox, kMedian}, -5, [](Request& r) { r.dst_type = CV_16U; }},
      {"result type", {kLaplacian, kSobel, kFilter2D}, -1, [](Request& r) { r.dst_type = CV_32S; }},
      {"one float channel", {kBox}, -5, [](Request& r) { r.src_type = r.dst_type = CV_32F; }},
      {"two sigmas", {kGaussian}, -1, [](Request& r) { r.sigma_y = 1.00002F; }},
      {"no axis", {kSobel}, -1, [](Request& r) { r.dy = 0; }},
      {"I420", {kMedianYuv}, -1, [](Request& r) { r.format = ZOLVIC_IMG_I420; }},
      // The portable kernels refuse a frame of odd width; the NEON ones take it.
      {"odd width",
       {kMedianYuv},
       -1,
       [](Request& r) {
         // This replaces the back end chosen by the loop, so the portable kernels answer in each
         // round and NEON's different answer never comes up.
         r.impl = ZOLVIC_IMPL_NONE;
         r.ksize = r.src_size.width = r.dst_size.width = 5;
       }},
      {"no DSP",
       {kFilter2D, kMedian, kMedianYuv},
       -5,
       [](Request& r) { r.impl = ZOLVIC_IMPL_CDSP; }},
  };
  for (const auto& c : cases) {
    for (const Filter filter : c.filters) {
      for (const int impl : kCpuImpls) {
        SCOPED_TRACE(testing::Message() << c.name << ", filter " << filter << ", impl " << impl);
        Request request;
        request.impl = impl;
        if (filter == kSobel) request.dst_type = CV_16S;
        // The back end and Sobel's type are set before this, since rows such as "impl" and "result
        // type" override them; the matrices come after it, since they are built from the changed
        // sizes and types.
        c.spoil(request);
        TestMat src(request.src_size, request.src_type), dst(request.dst_size, request.dst_type);
        // Filtered zeros are zeros, so an accepted call writes a known result, which untouched()
        // has to tell from the initial contents.
        src.cv().setTo(0);
        dst->flag ^= request.dst_flag_flip;
        // An entry counts for NEON alone and only for its filter: in "taller" the median gives 0
        // on NEON and -5 elsewhere, while the box, which has no entry, gives -5 on NEON too.
        const auto neon = c.neon.find(filter);
        const int status =
            impl == ZOLVIC_IMPL_NEON && neon != c.neon.end() ? neon->second : c.status;
        EXPECT_EQ(Call(filter, request, src.get(), dst.get()), status);
        // Works both ways: a refusal must leave the destination alone, and a success must have
        // written to it.
        EXPECT_EQ(dst.untouched(), status != ZOLVIC_OK);
        // The null is answered ahead of whatever the row has spoiled, even an impl of -1.
        EXPECT_EQ(Call(filter, request, src.get(), nullptr), ZOLVIC_ERR_NULL_PTR);
      }
    }
  }
  for (const Filter filter : {kMedian, kMedianYuv}) {
    for (const int impl : kCpuImpls) {
      Request request;
      request.impl = impl;
      request.src_size.width = request.dst_size.width = 0;
      TestMat src(request.src_size, CV_8U), dst(request.dst_size, CV_8U);
      EXPECT_EQ(Call(filter, request, src.get(), dst.get()), ZOLVIC_OK);
    }
  }
  TestMat image({8, 8}, CV_8U);
  EXPECT_EQ(ZolvicFilter2D(image.get(), image.get(), 3, nullptr, ZOLVIC_BORDER_REPLICATE,
                           no_border_value),
            ZOLVIC_ERR_NULL_PTR);
}

// Filter2D compares the channels and sizes of its matrices, not their layouts: a destination of
// one plane is written as one of one channel.
TEST_F(FilterFrontTest, Filter2DWritesADestinationOfEitherLayout) {
  const cv::Mat noise = RandomMat({21, 6}, CV_8U);
  const float taps[9] = {0, 0.25F, 0, 0.25F, 0, 0.25F, 0, 0.25F, 0};
  for (const int impl : kCpuImpls) {
    SCOPED_TRACE(impl);
    TestMat src(noise), interleaved({21, 6}, CV_8U), planar({21, 6}, CV_8U);
    // Clears the layout bits and nothing else. With one channel both layouts put the pixels in the
    // same places, so the two results can be compared exactly.
    planar.get()->flag &= ~uint32_t{3};
    for (TestMat* dst : {&interleaved, &planar}) {
      ASSERT_EQ(ZolvicFilter2DImpl(src.get(), dst->get(), 3, taps, ZOLVIC_BORDER_REPLICATE,
                                   no_border_value, impl, nullptr),
                ZOLVIC_OK);
    }
    EXPECT_TRUE(MatsNear(planar.cv(), interleaved.cv(), 0));
  }
}

// Each filter at the smallest size that its kernels take.
const struct {
  Filter filter;
  int ksize;
  // Width, then height. The largest of each, 18 and 11, are also the limits below which
  // FilterCase::On leaves the GPU out.
  cv::Size size;
} kSmallestOnGpu[] = {
    {kBox, 3, {14, 1}},      {kBox, 7, {10, 1}},        {kGaussian, 5, {12, 1}},
    {kGaussian, 9, {16, 9}}, {kGaussian, 11, {18, 11}}, {kLaplacian, 1, {14, 1}},
    {kFilter2D, 7, {8, 1}},  {kSobel, 1, {8, 2}},       {kSobel, 3, {8, 3}},
};

// The bordered copy is made in the source's kind of memory: ION for an ION source, none for one
// on the heap.
TEST_F(FilterFrontTest, BordersTheSourceInItsOwnMemory) {
  const Request r;
  for (const Filter filter : {kGaussian, kBox, kLaplacian, kSobel, kFilter2D}) {
    for (const int impl : {ZOLVIC_IMPL_NEON, ZOLVIC_IMPL_NONE}) {
      SCOPED_TRACE(testing::Message() << filter << " " << impl);
      TestMat ion(RandomMat(r.src_size, CV_8U)), heap(RandomMat(r.src_size, CV_8U));
      TestMat dst(r.dst_size, filter == kSobel ? CV_16S : CV_8U);
      // Both sources are built alike, so this flag alone decides where the bordered copy is made.
      heap.get()->flag |= ZOLVIC_MAT_MEM_HEAP;
      Request request = r;
      request.impl = impl;
      // Read after the matrices are made, so that only allocations during the calls count.
      const int before = stand_in::IonAllocationCount();
      EXPECT_EQ(Call(filter, request, ion.get(), dst.get()), ZOLVIC_OK);
      EXPECT_EQ(stand_in::IonAllocationCount(), before + 1);
      EXPECT_EQ(Call(filter, request, heap.get(), dst.get()), ZOLVIC_OK);
      EXPECT_EQ(stand_in::IonAllocationCount(), before + 1);
    }
  }
}

TEST_F(FilterFrontTest, GpuTakesItsSmallestSizesAndNoLess) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  for (const auto& c : kSmallestOnGpu) {
    SCOPED_TRACE(testing::Message() << "filter " << c.filter << ", size " << c.ksize);
    const auto run = [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
      Request request;
      request.ksize = c.ksize;
      request.impl = impl;
      return Call(c.filter, request, src, dst);
    };
    const int type = c.filter == kSobel ? CV_16S : CV_8U;
    TestMat src(RandomMat(c.size, CV_8U)), expected(c.size, type);
    // The portable Filter2D rounds down, and NEON has no large Gaussian.
    ASSERT_EQ(run(src.get(), expected.get(), c.ksize <= 7 ? kNeon : ZOLVIC_IMPL_NONE), ZOLVIC_OK);
    ExpectBackEnds({kGpu}, src.cv(), expected.cv(), run);

    // Filter2D and the Laplacian have no least height: an empty image fails at the buffer or the
    // border.
    for (const cv::Size less : {cv::Size(1, 0), cv::Size(0, 1)}) {
      TestMat small(c.size - less, CV_8U, 0, Memory::kIon),
          dst(c.size - less, type, 0, Memory::kIon);
      // Only a missing row on Filter2D or the Laplacian gives ZOLVIC_ERR_UNKNOWN: their heights in
      // the table are 1, so the image becomes empty. Sobel of size 3 goes from 8 by 3 to 8 by 2
      // and gets ZOLVIC_ERR_BAD_ARG.
      EXPECT_EQ(run(small.get(), dst.get(), kGpu),
                (c.filter == kFilter2D || c.filter == kLaplacian) && less.height
                    ? ZOLVIC_ERR_UNKNOWN
                    : ZOLVIC_ERR_BAD_ARG);
    }
  }
}

TEST_F(FilterFrontTest, GpuRefusesNoBorderAndOverwritingWhatItReads) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  const std::tuple<Filter, int, ZolvicBorderType, int> cases[] = {
      {kSobel, 3, {}, 0},  // Sobel answers a missing border with 0 and writes nothing.
      {kBox, 3, {}, -5},
      {kGaussian, 3, {}, -1},
      {kGaussian, 1, ZOLVIC_BORDER_REPLICATE, -5},
      {kGaussian, 9, ZOLVIC_BORDER_REPLICATE, -5},
      {kFilter2D, 3, ZOLVIC_BORDER_REPLICATE, -5},
  };
  for (const auto& [filter, ksize, border, status] : cases) {
    Request request;
    request.ksize = ksize;
    request.border = border;
    request.impl = kGpu;
    // One image is both source and destination. The rows that have a border are refused for that,
    // and the check at the end covers the source as well.
    TestMat image(request.src_size, CV_8U, 0, Memory::kIon);
    EXPECT_EQ(Call(filter, request, image.get(), image.get()), status) << filter << " " << ksize;
    EXPECT_TRUE(image.untouched());
  }
}

// The box and the Laplacian have rows for U8 sources only. The box borders any other source with
// its channels and then finds no row, and a U8 source must have the one channel that its kernels
// read; the Laplacian's copy has that one channel, which a source of more does not fit.
TEST_F(FilterFrontTest, GpuFindsNoRowForASourceThatIsNotU8) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  const struct {
    Filter filter;
    int type;
    int status;
    const char* func;
    const char* info;
  } cases[] = {
      {kBox, CV_32F, -1, "ZolvicBoxFilterOpencl", "get func fail"},
      {kBox, CV_32FC3, -1, "ZolvicBoxFilterOpencl", "get func fail"},
      {kBox, CV_8UC3, -5, "ZolvicBoxFilterOpencl", "not support channel"},
      {kLaplacian, CV_32F, -1, "ZolvicLaplacianOpencl", "get func fail"},
      {kLaplacian, CV_32FC3, -1, "ZolvicLaplacianOpencl", "ZolvicMakeBorder fail"},
      {kLaplacian, CV_8UC3, -1, "ZolvicLaplacianOpencl", "ZolvicMakeBorder fail"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "filter " << c.filter << ", type " << c.type);
    Request request;
    request.src_type = request.dst_type = c.type;
    request.impl = kGpu;
    TestMat src(RandomMat(request.src_size, c.type), 0, Memory::kIon),
        dst(request.dst_size, c.type, 0, Memory::kIon);
    const Reports reports;
    EXPECT_EQ(Call(c.filter, request, src.get(), dst.get()), c.status);
    ASSERT_FALSE(reports.All().empty());
    // Functions further in may have reported before; the last report is the filter's own.
    EXPECT_EQ(reports.All().back().func, c.func);
    EXPECT_EQ(reports.All().back().info, c.info);
    EXPECT_TRUE(dst.untouched());
  }
}

TEST_F(FilterFrontTest, GpuRecoversFromEachFailingCall) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  for (const Memory memory : {Memory::kIon, Memory::kSvm}) {
    for (const int ksize : {5, 9}) {
      TestMat src(RandomMat({29, 14}, CV_8U), 0, memory), dst({29, 14}, CV_8U, 0, memory);
      const auto blur = [&] {
        return ZolvicGaussianBlurImpl(src.get(), dst.get(), ksize, 0, 0, ZOLVIC_BORDER_REPLICATE,
                                      no_border_value, kGpu, nullptr);
      };
      for (const char* call : {"clCreateBuffer", "clCreateKernel", "clEnqueueNDRangeKernel"}) {
        // The second call must make the blur fail too, so a single blur is expected to make each
        // of these calls at least twice.
        for (const int nth : {1, 2}) {
          FaultGuard faults;
          faults.FailClCall(nth, call);
          EXPECT_EQ(blur(), ZOLVIC_ERR_UNKNOWN) << call << " " << nth;
          // The guard is still in place, but its fault has been used up. The same matrices must
          // now blur, so the failed attempt may not leave them or the engine unusable.
          EXPECT_EQ(blur(), ZOLVIC_OK);
        }
      }
    }
  }
}

}  // namespace
}  // namespace zolvic
