/*
 * Checks the Tomasi-style and FAST corner detectors, the measures and GPU steps behind them, and
 * the growable key point array they fill. Results are held against OpenCV, against hand-built
 * images or against brute-force loops; failures are held against the exact status and the list of
 * reports, innermost first. The detectors append to an array passed by address, so a test either
 * releases it between runs or compares only the new tail. Failure tests arm a FaultGuard so that a
 * chosen ION allocation or OpenCL call fails, counting from the arming; arrays that must exist
 * beforehand are therefore allocated first.
 */
#include <opencv2/features2d.hpp>

#include "basic/features2d/features2d.h"
#include "basic/features2d/tomasi.h"
#include "basic/runtime/opencl/cl_run.h"
#include "support/back_ends.h"
#include "support/faults.h"
#include "support/point_list.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

// Holds the one key point array that a test may leave filled. Tests hand `&found_` to the
// detectors, which may allocate, grow or null it, so the pointer must be read again after each
// call.
class CornersTest : public EngineTest {
 protected:
  void TearDown() override {
    // Goes before the base class's teardown, so the array is already released when that runs. A
    // test that never filled the array passes the address of a null pointer here, which the
    // release accepts.
    ZolvicDeallocateKeyPointArray(&found_);
    EngineTest::TearDown();
  }

  // On every back end.
  void ExpectCorners(const cv::Mat& image, int max_corners, double quality, float min_distance,
                     const Points& expected) {
    // The key points are no matrix, so the comparison sits inside this callback and the list of
    // expected matrices handed to ExpectBackEnds stays empty.
    const auto detect = [&](ZolvicMat* const* in, ZolvicMat* const* /*out*/, int impl) {
      // The detector appends, so without this release the second back end's corners would follow
      // the first one's and the lists would differ.
      ZolvicDeallocateKeyPointArray(&found_);
      ZOLVIC_TRY(ZolvicGoodFeatureToTrackImpl(in[0], &found_, max_corners, 3, 3, 0, impl, nullptr,
                                              quality, min_distance));
      EXPECT_EQ(PositionsOf(*found_), expected);
      // The braces make the result a plain int, since every return of a lambda without a declared
      // type must yield the same type.
      return int{ZOLVIC_OK};
    };
    ExpectBackEnds(impls_, std::vector{image}, {}, detect);
  }

  const Impls impls_ = {ZOLVIC_IMPL_NONE, ZOLVIC_IMPL_NEON, ZOLVIC_IMPL_OPENCL};
  ZolvicKeyPointArray* found_ = nullptr;
};

TEST_F(CornersTest, MeasureIsCloseToOpenCv) {
  // Brings three measures under one signature. The OpenCL one takes no border argument, while the
  // two CPU ones share a type, so the conditional can pick between them.
  const auto measure = [](ZolvicMat* src, ZolvicMat* dst, int impl) {
    if (impl == ZOLVIC_IMPL_OPENCL) return CornerEigenValsVecsOpencl(src, dst, 3, 3, 0, nullptr);
    return (impl == ZOLVIC_IMPL_NONE ? CornerEigenValsVecs : CornerEigenValsVecsNeon)(
        src, dst, 3, 3, ZOLVIC_BORDER_REFLECT_101);
  };
  for (const cv::Size size : kOddSizes) {
    SCOPED_TRACE(size);
    const cv::Mat image = RandomMat(size, CV_8U);
    cv::Mat expected;
    // OpenCV's default border is reflect-101, the same as the CPU measures are given, so the edge
    // pixels can be compared too. The tolerance below follows the largest measure: a peak of 0.5
    // allows 5e-6, and for peaks under 0.01 the floor of 1e-7 takes over.
    cv::cornerMinEigenVal(image, expected, 3, 3);
    // An image without a corner leaves only the rounding of its sums.
    ExpectBackEnds(impls_, image, expected, measure,
                   std::max(1e-5 * cv::norm(expected, cv::NORM_INF), 1e-7));
  }
}

// Both sides get the same image and parameters, and the lists must agree in order as well as in
// content, since the position lists are compared element by element.
TEST_F(CornersTest, SelectsWhatOpenCvSelects) {
  const cv::Mat image = SmoothTexture({93, 70}, 1.5);
  // A limit of 0 means no limit. The distances cover none at all, one below a pixel, a fractional
  // one and a whole one, combined with low and high quality.
  for (const auto& [max_corners, quality, distance] :
       {std::tuple{0, 0.05, 0.0F}, {20, 0.01, 0.5F}, {0, 0.01, 6.5F}, {15, 0.2, 10.0F}}) {
    Points expected;
    cv::goodFeaturesToTrack(image, expected, max_corners, quality, distance);
    // Keeps the comparison from passing on nearly empty lists. For the limit of 15 it also means
    // that the limit was reached exactly, because OpenCV returns no more than it was asked for.
    ASSERT_GE(expected.size(), 15U);
    ExpectCorners(image, max_corners, quality, distance, expected);
  }
}

// Isolated pixels of one brightness give equal measures, so only the tie order and the distance
// rule decide what is kept.
TEST_F(CornersTest, EqualCornersKeepRasterOrderAndTheirDistance) {
  cv::Mat image(40, 70, CV_8U, cv::Scalar(0));
  // A black image has a measure of 0 everywhere, and nothing exceeds a threshold of 0.
  ExpectCorners(image, 0, 0.5, 0, {});
  Points all, spaced;
  // Rows 5 to 35 and columns 5 to 55 in steps of 10 give 4 x 6 = 24 dots. The row loop is outside,
  // so `all` is already in raster order.
  for (int y = 5; y < 40; y += 10) {
    for (int x = 5; x < 60; x += 10) {
      image.at<uint8_t>(y, x) = 200;
      all.emplace_back(x, y);
      // Picks every other dot, like the squares of one colour on a chessboard: (5, 5) sums to 10
      // and is kept, (15, 5) sums to 20 and is not, (15, 15) sums to 30 and is kept.
      if ((x + y) % 20 == 10) spaced.emplace_back(x, y);
    }
  }
  // Neighbours lie exactly 10 apart and all stay, so a corner is dropped only when it is nearer
  // than the minimum distance, not when it is equal to it.
  ExpectCorners(image, 0, 0.9, 10, all);
  // Just above the grid step, each kept dot rules out its direct neighbours at 10 but not the
  // diagonal ones at about 14.1, which leaves the chessboard pattern.
  ExpectCorners(image, 0, 0.9, 10.5F, spaced);
  // The square of 1e30 is beyond the range of a float. The distance test must still reject
  // everything after the first corner rather than lose its effect.
  ExpectCorners(image, 0, 0.9, 1e30F, {all[0]});
  // With a quality of 1 the threshold is the maximum itself, and a measure has to be above it, so
  // even the strongest dots go.
  ExpectCorners(image, 0, 1, 0, {});
  // Rows 4 and 5 alone: the second holds bright dots, but in an image of two rows no pixel has a
  // neighbour both above and below, so no corner is expected.
  ExpectCorners(image.rowRange(4, 6).clone(), 0, 0.5, 0, {});
}

TEST_F(CornersTest, AppendsBehindAFullArrayOrGivesItUp) {
  TestMat image(SmoothTexture({40, 30}, 1));
  // The array starts full, so the first new corner already forces it to grow.
  found_ = ZolvicAllocateKeyPointArray(1000);
  found_->count = 1000;
  // A marker in the last old record, read again after the growth to show that the stored records
  // came along.
  found_->points[999].x = 42;
  ASSERT_EQ(ZolvicGoodFeatureToTrack(image.get(), &found_, 5, 3, 3, 2, 0.01, 0), ZOLVIC_OK);
  // The limit of 5 counts new corners only: 1000 + 5 = 1005.
  EXPECT_EQ(found_->count, 1005U);
  // The room grows by a step of 1024 rather than to the exact need: 1000 + 1024 = 2024.
  EXPECT_EQ(found_->capacity, 2024U);
  EXPECT_EQ(found_->points[999].x, 42);

  // Shrinking cuts the count to the new capacity and hands back the same array, so `found_` stays
  // valid and is full again at two records.
  EXPECT_EQ(ZolvicReallocateKeyPointArray(found_, 2), found_);
  EXPECT_EQ(found_->count, 2U);
  FaultGuard faults;
  // The map, its dilate, the products of the measure, their bordered copy and the bordered source,
  // the bordered map and the candidates lie in ION, as the source does, and come first.
  faults.FailIonAllocation(8);
  Reports reports;
  // The seven blocks listed above succeed, so the eighth is the growth of the full array. Its
  // failure releases the array, and the caller's pointer has to become null or teardown would
  // release it twice.
  EXPECT_EQ(ZolvicGoodFeatureToTrack(image.get(), &found_, 0, 3, 3, 0, 0.01, 0), -1);
  EXPECT_EQ(found_, nullptr);
  // Reports run from the allocator outwards. The kernel's own code is -4, while the dispatcher
  // reports and returns -1.
  ExpectReported(reports, {{-3, "UtilsAllocIonMemBlock", "ion_alloc_fd fail"},
                           {-3, "ZolvicAllocInternal", "no mem"},
                           {-4, "TomasiNeon", "ZolvicAllocate fail...\n"},
                           {-1, "GoodFeaturesToTrackNeon", "tomasi neon impl"}});

  // Sizing the array: the portable text has no line break.
  faults.FailIonAllocation(1);
  // Arming the guard again starts a new count. As `found_` is null by now, the first block asked
  // for is the array itself.
  Reports sizing;
  EXPECT_EQ(ZolvicGoodFeatureToTrackImpl(image.get(), &found_, 5, 3, 3, 0, ZOLVIC_IMPL_NONE,
                                         nullptr, 0.01, 0),
            -1);
  EXPECT_EQ(found_, nullptr);
  ExpectReported(sizing, {{-3, "UtilsAllocIonMemBlock", "ion_alloc_fd fail"},
                          {-3, "ZolvicAllocInternal", "no mem"},
                          {-4, "TomasiNone", "ZolvicAllocate fail..."},
                          {-1, "GoodFeaturesToTrackNone", "tomasi none impl"}});
}

// The maps lie where the source does, and so does the list of candidates. The bordered copy of the
// dilate reports -5 and returns -3; the others return -4, the list of candidates without a report
// of its own.
TEST_F(CornersTest, KernelsReportTheirWorkingMemoryFailing) {
  TestMat image(SmoothTexture({40, 30}, 1));
  // What the memory manager reports for any refused block. The longer list below adds the two
  // reports that creating a matrix puts on top.
  const ExpectedReports no_block = {{-3, "UtilsAllocIonMemBlock", "ion_alloc_fd fail"},
                                    {-3, "ZolvicAllocInternal", "no mem"}};
  const ExpectedReports no_mat = {no_block[0],
                                  no_block[1],
                                  {-3, "MatInitData", "no mem"},
                                  {-1, "ZolvicCreateMat", "init mat data fail"}};
  // The measures make their own matrices there: the NEON one the products, their bordered copy and
  // a bordered source, the portable one four, and its Sobel derivatives take an ION block each.
  // Then comes the bordered copy.
  for (const auto& [kernel, name, measure, bordered] :
       {std::tuple{&TomasiNeon, "TomasiNeon", "CornerEigenValsVecsNeon", 6},
        std::tuple{&TomasiNone, "TomasiNone", "CornerEigenValsVecs", 9}}) {
    // Blocks 1 and 2 are the map and its dilate, and the measure's own follow. The NEON measure
    // takes three, 2 + 3 = 5, so the bordered copy is block 6; the portable one takes four
    // matrices and two Sobel blocks, 2 + 4 + 2 = 8, so it is block 9. The candidates come right
    // after, at `bordered + 1`.
    for (const auto& [failing, before, reporter, code, info, status] :
         {std::tuple{1, &no_mat, name, -4, "ZolvicCreateMat fail...\n", -4},
          {2, &no_mat, name, -4, "ZolvicCreateMat fail...\n", -4},
          {3, &no_mat, measure, -4, "ZolvicCreateMat fail...\n", -4},
          {4, &no_mat, measure, -4, "ZolvicCreateMat fail...\n", -4},
          {5, &no_mat, measure, -4, "ZolvicCreateMat fail...\n", -4},
          {bordered, &no_mat, name, -5, "ZolvicCreateMat fail...", -3},
          {bordered + 1, &no_block, "", 0, "", -4}}) {
      const std::string what = std::string(name) + ", ION block " + std::to_string(failing);
      ZolvicDeallocateKeyPointArray(&found_);
      // Allocated before the guard is armed, so its blocks are not counted. Room for 16 is more
      // than the 5 corners asked for, so the kernel need not resize and its first block is the
      // map.
      found_ = ZolvicAllocateKeyPointArray(16);
      FaultGuard faults;
      faults.FailIonAllocation(failing);
      Reports reports;
      EXPECT_EQ(kernel(image.get(), &found_, 5, 3, 3, 0, 0.01, 0), status) << what;
      ExpectedReports expected = *before;
      // A code of 0 stands for a kernel that returns its status without a report, as it does for
      // the list of candidates.
      if (code != 0) expected.emplace_back(code, reporter, info);
      ExpectReported(reports, expected, what.c_str());
      // Unlike a failed resize, a failure of working memory leaves the caller's array in place and
      // empty.
      ASSERT_NE(found_, nullptr) << what;
      EXPECT_EQ(found_->count, 0U) << what;
    }
  }
}

// Covers arguments refused at the entry, odd values that are accepted, and sources refused by a
// kernel or by its dispatcher. Who reports tells how far a call got.
TEST_F(CornersTest, RefusesBadArguments) {
  TestMat gray(RandomMat({16, 16}, CV_8U)), color(RandomMat({16, 16}, CV_8UC3));
  EXPECT_EQ(ZolvicGoodFeatureToTrack(gray.get(), &found_, -1, 3, 3, 0, 0.1, 1), -5);
  EXPECT_EQ(ZolvicGoodFeatureToTrack(gray.get(), &found_, 9, 3, 3, 1, 0.1, 1), -5);
  EXPECT_EQ(ZolvicGoodFeatureToTrackImpl(gray.get(), &found_, 9, 3, 3, 0, 4, nullptr, 0.1, 1), -5);
  EXPECT_EQ(FASTComm(nullptr, &found_, 10, 1, 2), -4);
  // The refusals above come before the array is sized, so nothing was allocated.
  EXPECT_EQ(found_, nullptr);
  {
    // What the detectors take as it is: a block size of 0 scales the measure by infinity, a
    // distance that is not a number tests nothing, and FAST reads any source as bytes.
    Reports reports;
    EXPECT_EQ(ZolvicGoodFeatureToTrack(gray.get(), &found_, 9, 0, 3, 0, 0.1, 1), ZOLVIC_OK);
    EXPECT_EQ(ZolvicGoodFeatureToTrack(gray.get(), &found_, 9, 3, 3, 0, 0.1, NAN), ZOLVIC_OK);
    EXPECT_EQ(ZolvicGoodFeatureToTrack(gray.get(), &found_, 9, 3, 3, 0, 0.1, INFINITY), ZOLVIC_OK);
    EXPECT_EQ(FASTComm(color.get(), &found_, 10, 1, 2), ZOLVIC_OK);
    ExpectReported(reports, {});
    ZolvicDeallocateKeyPointArray(&found_);
  }
  const char* const kOneChannel = "the src data type should be ZOLVIC_MAT_U8 & single channel!\n";
  // The three-channel source gets past the dispatcher's table and is refused by the kernel's own
  // check, so there are two reports: the kernel's, then the dispatcher's.
  for (const auto& [impl, kernel, dispatcher, row] :
       {std::tuple{ZOLVIC_IMPL_NEON, "TomasiNeon", "GoodFeaturesToTrackNeon", "tomasi neon impl"},
        {ZOLVIC_IMPL_NONE, "TomasiNone", "GoodFeaturesToTrackNone", "tomasi none impl"}}) {
    Reports reports;
    EXPECT_EQ(ZolvicGoodFeatureToTrackImpl(color.get(), &found_, 9, 3, 3, 0, impl, nullptr, 0.1, 1),
              -1);
    ExpectReported(reports, {{-1, kernel, kOneChannel}, {-1, dispatcher, row}});
  }
  // A source that no table row takes is refused before any kernel runs.
  TestMat floats(cv::Mat(16, 16, CV_32F, cv::Scalar(0)));
  // Starts from null on purpose. The kernels size the array before anything else, so a pointer
  // that is still null afterwards shows that none of them ran.
  ZolvicDeallocateKeyPointArray(&found_);
  for (const auto& [impl, dispatcher] : {std::pair{ZOLVIC_IMPL_NEON, "GoodFeaturesToTrackNeon"},
                                         {ZOLVIC_IMPL_NONE, "GoodFeaturesToTrackNone"},
                                         {ZOLVIC_IMPL_OPENCL, "GoodFeaturesToTrackOpencl"}}) {
    Reports reports;
    EXPECT_EQ(
        ZolvicGoodFeatureToTrackImpl(floats.get(), &found_, 9, 3, 3, 0, impl, nullptr, 0.1, 1), -1);
    ExpectReported(reports, {{-1, dispatcher, "get func fail"}}, dispatcher);
    EXPECT_EQ(found_, nullptr) << dispatcher;
  }
  // The GPU cannot reach the heap.
  EXPECT_EQ(ZolvicGoodFeatureToTrackImpl(gray.get(), &found_, 9, 3, 3, 0, 3, nullptr, 0.1, 1), -1);
  // The array was sized before the GPU refused the source, so it is there but empty.
  EXPECT_EQ(found_->count, 0U);
}

// Where a pointer is missing. Some of these refusals (the entry's `out`, FAST's three pointers and
// the release of a missing address) are there only to keep the calls from following null.
TEST_F(CornersTest, RefusesMissingPointersBeforeFollowingThem) {
  TestMat gray(RandomMat({16, 16}, CV_8U));
  TestMat map(cv::Mat(16, 16, CV_32F, cv::Scalar(0)));
  ZolvicKeyPointArray* array = nullptr;
  // Returns `array` to null between cases, as a leftover from one case would spoil the null check
  // of the next.
  const auto reset = [&] { ZolvicDeallocateKeyPointArray(&array); };
  // Each entry holds a name, the call, the status and the one report expected from it. The calls
  // capture by reference and run only when ExpectReports goes through them.
  const ReportCase cases[] = {
      {"entry without a source",
       [&] { return ZolvicGoodFeatureToTrack(nullptr, &array, 5, 3, 3, 0, 0.1, 1); }, -4,
       "ZolvicGoodFeatureToTrackImpl", "null ptr"},
      {"entry without an array address",
       [&] { return ZolvicGoodFeatureToTrack(gray.get(), nullptr, 5, 3, 3, 0, 0.1, 1); }, -4,
       "ZolvicGoodFeatureToTrackImpl", "null ptr"},
      {"portable dispatcher",
       [&] { return GoodFeaturesToTrackNone(nullptr, &array, 5, 3, 3, 0, 0.1, 1); }, -4,
       "GoodFeaturesToTrackNone", "null ptr"},
      {"NEON dispatcher",
       [&] { return GoodFeaturesToTrackNeon(nullptr, &array, 5, 3, 3, 0, 0.1, 1); }, -4,
       "GoodFeaturesToTrackNeon", "null ptr"},
      {"portable measure, no source",
       [&] { return CornerEigenValsVecs(nullptr, map.get(), 3, 3, ZOLVIC_BORDER_REFLECT_101); }, -4,
       "CornerEigenValsVecs", "null ptr"},
      {"portable measure, no map",
       [&] { return CornerEigenValsVecs(gray.get(), nullptr, 3, 3, ZOLVIC_BORDER_REFLECT_101); },
       -4, "CornerEigenValsVecs", "null ptr"},
      {"NEON measure, no source",
       [&] { return CornerEigenValsVecsNeon(nullptr, map.get(), 3, 3, ZOLVIC_BORDER_REFLECT_101); },
       -4, "CornerEigenValsVecsNeon", "null ptr"},
      {"NEON measure, no map",
       [&] {
         return CornerEigenValsVecsNeon(gray.get(), nullptr, 3, 3, ZOLVIC_BORDER_REFLECT_101);
       },
       -4, "CornerEigenValsVecsNeon", "null ptr"},
      {"FAST without a source", [&] { return FASTComm(nullptr, &array, 10, 1, 2); }, -4, "FASTComm",
       "null ptr"},
      {"FAST without an array address", [&] { return FASTComm(gray.get(), nullptr, 10, 1, 2); }, -4,
       "FASTComm", "null ptr"},
      {"GPU kernel without an array address",
       [&] { return TomasiOpencl(0, nullptr, gray.get(), nullptr, 5, 3, 3, 0.1, 1); }, -4,
       "TomasiOpencl", "null ptr"},
      {"FAST without pixels",
       [&] {
         // Copies only the matrix header, so clearing the pointer here leaves `gray` and its
         // pixels as they are.
         ZolvicMat empty = *gray.get();
         empty.data = nullptr;
         return FASTComm(&empty, &array, 10, 1, 2);
       },
       -4, "FASTComm", "null ptr"},
  };
  ExpectReports(cases, [&](const ReportCase& c) {
    // A refused call must not have allocated an array on its way out.
    EXPECT_EQ(array, nullptr) << c.what;
    reset();
  });

  // The kernels size the array before they look at the source, and keep it.
  const auto gpu_kernel = [](const ZolvicMat* src, ZolvicKeyPointArray** out, int max_corners,
                             int block_size, int aperture, int /*harris*/, double quality,
                             float min_distance) {
    return TomasiOpencl(0, nullptr, src, out, max_corners, block_size, aperture, quality,
                        min_distance);
  };
  using Kernel =
      int (*)(const ZolvicMat*, ZolvicKeyPointArray**, int, int, int, int, double, float);
  for (const auto& [kernel, name] : {std::pair<Kernel, const char*>{&TomasiNone, "TomasiNone"},
                                     {&TomasiNeon, "TomasiNeon"},
                                     {gpu_kernel, "TomasiOpencl"}}) {
    Reports reports;
    // Differs from the cases above, where the entry and the dispatchers refuse a null source
    // before there is an array: a kernel called directly has already made one, with room for the 5
    // corners asked for.
    EXPECT_EQ(kernel(nullptr, &array, 5, 3, 3, 0, 0.1, 1), -4) << name;
    ExpectReported(reports, {{-4, name, "null ptr"}}, name);
    ASSERT_NE(array, nullptr) << name;
    EXPECT_EQ(array->capacity, 5U) << name;
    EXPECT_EQ(array->count, 0U) << name;
    reset();
  }
  // Passing a null address, not merely the address of a null pointer, must be harmless too.
  ZolvicDeallocateKeyPointArray(nullptr);
}

// Resizing keeps the stored records up to the new capacity, those beyond the count too; a failed
// resize takes the whole array with it.
TEST_F(CornersTest, ArraysResizeAsTheyAreTold) {
  found_ = ZolvicAllocateKeyPointArray(100);
  ASSERT_NE(found_, nullptr);
  EXPECT_EQ(found_->count, 0U);
  EXPECT_EQ(found_->capacity, 100U);
  ASSERT_NE(found_->points, nullptr);
  // `x` carries the index, so a record that was lost or moved during a resize shows up as a wrong
  // number.
  for (int i = 0; i < 100; ++i) found_->points[i] = {static_cast<float>(i), 1, 7, -1, 2, 0, -1};
  // Below the capacity, so that records 80 to 99 are stored but not counted.
  found_->count = 80;
  // Growing to 200 leaves the count at 80 and must bring over all 100 records, the uncounted ones
  // included. Shrinking to 50 then cuts the count to 50 and leaves records 0 to 49.
  for (const auto& [capacity, count, last] : {std::tuple{200U, 80U, 99}, {50U, 50U, 49}}) {
    ASSERT_EQ(ZolvicReallocateKeyPointArray(found_, capacity), found_) << capacity;
    EXPECT_EQ(found_->capacity, capacity);
    EXPECT_EQ(found_->count, count);
    for (int i = 0; i <= last; ++i) ASSERT_EQ(found_->points[i].x, i) << capacity;
  }
  // Resizing a null array makes a new, empty one.
  ZolvicKeyPointArray* fresh = ZolvicReallocateKeyPointArray(nullptr, 7);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->count, 0U);
  EXPECT_EQ(fresh->capacity, 7U);
  ZolvicDeallocateKeyPointArray(&fresh);
  EXPECT_EQ(fresh, nullptr);
  // Releasing twice through the same variable works because the first release set it to null.
  ZolvicDeallocateKeyPointArray(&fresh);
  // The memory manager refuses a block of no bytes; an empty array is had all the same.
  fresh = ZolvicAllocateKeyPointArray(0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->count, 0U);
  EXPECT_EQ(fresh->capacity, 0U);
  ZolvicDeallocateKeyPointArray(&fresh);

  FaultGuard faults;
  faults.FailIonAllocation(1);
  Reports reports;
  // 60 is more than the present 50, so this asks for a new block, which the guard refuses.
  EXPECT_EQ(ZolvicReallocateKeyPointArray(found_, 60), nullptr);
  found_ = nullptr;  // Gone, and the memory manager's count of blocks shows it.
}

// A measure that is not a number is passed over by the maximum, even as the first element.
TEST_F(CornersTest, StrongestMeasureSkipsNotANumber) {
  // One width is a multiple of the four floats in a NEON register and two leave a single element
  // over, so both the vector part and the remainder of a row are covered.
  for (const int width : {8, 9, 13}) {
    cv::Mat measure(2, width, CV_32F);
    for (int i = 0; i < static_cast<int>(measure.total()); ++i) {
      measure.at<float>(i) = static_cast<float>(i);
    }
    // The first element is the hard case: a maximum that started from it and compared upwards
    // would stay not a number, since every comparison with it is false.
    measure.at<float>(0) = NAN;
    const float largest = static_cast<float>(measure.total() - 1);
    KeepStrongNeon(
        PlaneView<float>{measure.ptr<float>(), width, 2, 1, static_cast<int>(measure.step)}, 0.5);
    for (int i = 0; i < static_cast<int>(measure.total()); ++i) {
      // For width 8 the largest is 15 and the threshold 7.5, so 8 to 15 stay and 0 to 7 become 0.
      // Element 0 expects 0 as well, so the value that is not a number has to be cleared, not
      // kept.
      const float expected = i > largest * 0.5F ? static_cast<float>(i) : 0;
      ASSERT_EQ(measure.at<float>(i), expected) << width << ", element " << i;
    }
  }
}

TEST_F(CornersTest, FastEqualsOpenCv) {
  // Turns a key point into a tuple, so that one comparison covers all of these fields.
  const auto fields = [](const ZolvicKeyPoint& p) {
    return std::tuple{p.x, p.y, p.size, p.angle, p.response, p.octave, p.class_id};
  };
  // The circle reaches 3 pixels out, so a width of 6 or a height of 5 has no room for a corner and
  // 7 x 7 has exactly one candidate. The last size yields corners in bulk.
  for (const cv::Size size : {cv::Size(6, 20), {7, 7}, {20, 5}, {131, 90}}) {
    TestMat image(RandomMat(size, CV_8U));
    for (const int type : {0, 1, 2}) {
      for (const auto& [threshold, nonmax] : {std::pair{0, false}, {20, true}, {60, true}}) {
        SCOPED_TRACE(testing::Message() << size << ", type " << type << ", over " << threshold);
        std::vector<cv::KeyPoint> expected;
        cv::FAST(image.cv().clone(), expected, threshold, nonmax,
                 static_cast<cv::FastFeatureDetector::DetectorType>(type));
        // The array is kept across runs so that it has to grow. Only the records behind the old
        // count belong to this run.
        const uint32_t before = found_ ? found_->count : 0;
        ASSERT_EQ(FASTComm(image.get(), &found_, threshold, nonmax, type), ZOLVIC_OK);
        ASSERT_EQ(found_->count, before + expected.size());
        // Taken after the call, because growing the array may move its records.
        const ZolvicKeyPoint* point = found_->points + before;
        for (const cv::KeyPoint& e : expected) {
          ASSERT_EQ(fields(*point++),
                    fields({e.pt.x, e.pt.y, e.size, e.angle, e.response, e.octave, e.class_id}));
        }
      }
    }
  }
  // Guards the test itself: unless this many corners piled up, appending across several growth
  // steps would not have been exercised.
  EXPECT_GT(found_->count, 2 * kKeyPointGrowth);
}

// The array is sized, the work buffer taken, and the array grown, each from ION; FAST reports the
// failure of each under its own name. Only a lost array leaves `*out` null.
TEST_F(CornersTest, FastReportsEachFailedAllocation) {
  // `low` is under 7 rows and can hold no corner, whereas `busy` has 125 x 84 = 10500 candidates
  // and, at a threshold of 0, fills the 1024 given places.
  TestMat low(RandomMat({40, 5}, CV_8U)), busy(RandomMat({131, 90}, CV_8U));
  const struct {
    const char* what;
    TestMat& image;
    bool given;  // An array of room for 1024 points goes in.
    int failing;
    int status;
  } cases[] = {
      {"no array", low, false, 1, -4},
      {"no work buffer, though the image is too low for corners", low, true, 1, -1},
      {"no room for the second thousand", busy, true, 2, -4},
  };
  for (const auto& c : cases) {
    ZolvicDeallocateKeyPointArray(&found_);
    // Allocated before the guard is armed. With an array given, block 1 is therefore the work
    // buffer and block 2 the growth; without one, block 1 is the array itself.
    if (c.given) found_ = ZolvicAllocateKeyPointArray(kKeyPointGrowth);
    FaultGuard faults;
    faults.FailIonAllocation(c.failing);
    Reports reports;
    EXPECT_EQ(FASTComm(c.image.get(), &found_, 0, 0, 2), c.status) << c.what;
    ExpectReported(reports,
                   {{-3, "UtilsAllocIonMemBlock", "ion_alloc_fd fail"},
                    {-3, "ZolvicAllocInternal", "no mem"},
                    {-4, "FASTComm", "ZolvicAllocate failed"}},
                   c.what);
    // The status tells the caller what became of the array: -1 leaves it usable, -4 means that it
    // is gone.
    EXPECT_EQ(found_ != nullptr, c.status == -1) << c.what;
    if (found_) {
      EXPECT_EQ(found_->count, 0U) << c.what;
    }
  }
}

// Under a negative threshold one pixel can pass as both darker and brighter than its surroundings,
// and it must still be listed only once.
TEST_F(CornersTest, FastListsAPixelOnceUnderANegativeThreshold) {
  TestMat flat(cv::Mat(7, 40, CV_8U, 9));
  ASSERT_EQ(FASTComm(flat.get(), &found_, INT32_MIN, 0, 2), ZOLVIC_OK);
  // In 7 rows only the middle one has room for the circle, and 40 - 6 = 34 of its columns do. A
  // pixel listed under both tests would double this.
  EXPECT_EQ(found_->count, 34U);
  ZolvicDeallocateKeyPointArray(&found_);

  // On the circle of 12, whose first four pixels also stand in for the pre-test's last four, a
  // centre with those four 30 brighter and the other eight equal passes both tests at -20: an arc
  // of seven darker than 20 above it, and one of seven brighter than 20 below it.
  cv::Mat image(7, 7, CV_8U, cv::Scalar(100));
  for (const cv::Point offset : {cv::Point(0, 2), cv::Point(1, 2), cv::Point(2, 1), {2, 0}}) {
    // With the centre at 100 and a threshold of -20, a circle pixel counts as darker below 120 and
    // as brighter above 80. The eight pixels at 100 meet both conditions, the four at 130 only the
    // second.
    image.at<uint8_t>(cv::Point(3, 3) + offset) = 130;
  }
  TestMat both(image);
  for (const uint32_t nonmax : {0U, 1U}) {
    ASSERT_EQ(FASTComm(both.get(), &found_, -20, nonmax, 1), ZOLVIC_OK);
    // The centre is the only pixel of a 7 x 7 image with a full circle, so any second entry would
    // be a repeat.
    EXPECT_EQ(PositionsOf(*found_), Points{cv::Point2f(3, 3)}) << nonmax;
    ZolvicDeallocateKeyPointArray(&found_);
  }
}

// Each score is kept in a byte, so one below 0 (a negative threshold) wraps to a large one; the
// suppression compares those bytes.
TEST_F(CornersTest, FastSuppressesOnScoresKeptAsBytes) {
  cv::Mat image(24, 31, CV_8U, cv::Scalar(50));
  // Random bytes, of which only those above 200 are copied onto the flat 50, leaving scattered
  // bright dots on an even ground.
  const cv::Mat bumps = RandomMat(image.size(), CV_8U, 0, 255, 7);
  bumps.copyTo(image, bumps > 200);
  TestMat src(image);
  constexpr int kThreshold = -20, kPattern = 16;
  int ring[kFastRingLength];
  // The ring holds offsets relative to a pixel, so it depends on the row step of the very image
  // that the scores are read from.
  MakeFastRing(ring, static_cast<int>(image.step), kPattern);
  // The corners without suppression, which other tests hold to OpenCV's.
  ASSERT_EQ(FASTComm(src.get(), &found_, kThreshold, 0, 2), ZOLVIC_OK);
  const Points corners = PositionsOf(*found_);
  ZolvicDeallocateKeyPointArray(&found_);
  // Pixels that are no corners keep a score of 0 and so never hold back a neighbour whose byte is
  // above 0.
  cv::Mat scores(image.size(), CV_8U, cv::Scalar(0));
  for (const cv::Point2f& corner : corners) {
    const cv::Point at(corner);
    const int score = CornerScore(image.ptr(at.y) + at.x, ring, kThreshold, kPattern);
    // Keeps the low eight bits, as the detector does: a score of -1 becomes 255 and then beats
    // nearly everything around it.
    scores.at<uint8_t>(at) = static_cast<uint8_t>(score & 0xFF);
  }
  Points expected;
  for (const cv::Point2f& corner : corners) {
    const int x = static_cast<int>(corner.x), y = static_cast<int>(corner.y);
    // A corner must be strictly above all eight neighbours, so two equal neighbours remove each
    // other. The neighbours always exist, as a corner lies at least 3 pixels from the edge.
    bool strongest = true;
    for (int i = -1; i <= 1; ++i) {
      for (int j = -1; j <= 1; ++j) {
        // Leaves out the centre, which is never greater than itself and would rule out every
        // corner.
        if (i || j) strongest &= scores.at<uint8_t>(y, x) > scores.at<uint8_t>(y + i, x + j);
      }
    }
    if (strongest) expected.emplace_back(x, y);
  }
  ASSERT_EQ(FASTComm(src.get(), &found_, kThreshold, 1, 2), ZOLVIC_OK);
  EXPECT_EQ(PositionsOf(*found_), expected);
  for (uint32_t i = 0; i < found_->count; ++i) {
    const ZolvicKeyPoint& p = found_->points[i];
    // The stored response is the wrapped byte too, not the signed score.
    EXPECT_EQ(p.response, scores.at<uint8_t>(static_cast<int>(p.y), static_cast<int>(p.x)));
  }
}

#if ZOLVIC_TEST_OPENCL
// The box and dilate steps of the GPU on their own, against a brute force of the 3x3 rules.
TEST_F(CornersTest, GpuBoxAndDilateStandAlone) {
  const cv::Size size(37, 23);
  const cv::Mat products = RandomMat(size, CV_32FC3, 0, 1);
  cv::Mat box_expected(size, CV_32F), dilate_expected(size, CV_32F, cv::Scalar(0));
  const cv::Mat plane = RandomMat(size, CV_32F);
  cv::Mat bordered;
  // One pixel of border on each side shifts the coordinates by one, so offsets 0 to 2 in the sum
  // below cover the pixels from one before to one after (x, y).
  cv::copyMakeBorder(products, bordered, 1, 1, 1, 1, cv::BORDER_REFLECT_101);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      cv::Vec3d sum;
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) sum += bordered.at<cv::Vec3f>(y + i, x + j);
      }
      // Set up for the smaller eigenvalue of the symmetric matrix with sum[0] and sum[2] on its
      // diagonal and sum[1] off it; halving the diagonal here avoids a division later. Sums of 4,
      // 0 and 2 give a = 2, b = 1, c = 0 and 2 + 1 - 1 = 2.
      const double a = sum[0] / 2, b = sum[2] / 2, c = sum[1];
      box_expected.at<float>(y, x) =
          static_cast<float>(a + b - std::sqrt((a - b) * (a - b) + c * c));
      if (x < 1 || y < 1 || x + 1 >= size.width || y + 1 >= size.height) continue;
      // Starts below any number, so a neighbourhood of negative values still yields its own
      // largest and not 0.
      float most = -INFINITY;
      for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) most = std::max(most, plane.at<float>(y + i, x + j));
      }
      dilate_expected.at<float>(y, x) = most;
    }
  }

  // The buffers are in ION because the GPU runs refuse heap memory.
  TestMat box_in(products, 0, Memory::kIon), box_out(size, CV_32F, 0, Memory::kIon);
  ASSERT_EQ(TomasiBoxFilter3x3F32C3Opencl(box_in.get(), box_out.get(), 0, nullptr), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(box_out.cv(), box_expected, 1e-4));
  TestMat dilate_in(plane, 0, Memory::kIon), dilate_out(size, CV_32F, 0, Memory::kIon);
  ASSERT_EQ(TomasiDilate3x3RectF32C1Opencl(dilate_in.get(), dilate_out.get(), 0, 0, nullptr),
            ZOLVIC_OK);
  // The brute force fills in no dilate for the outermost pixels, so only the inside is compared.
  const cv::Rect inner(1, 1, size.width - 2, size.height - 2);
  EXPECT_TRUE(MatsNear(dilate_out.cv()(inner), dilate_expected(inner)));
}
#endif

// A VGA image: four pixels for each covariance and dilate item, three for each box item.
TEST_F(CornersTest, GpuStepsCoverTheImageWithTheirItems) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  TestMat image(cv::Size(640, 480), CV_8U, 0, Memory::kIon);
  const ZolvicClKernel kernel{};
  // 640 / 4 = 160 items exactly, whereas 640 / 3 is not whole and has to be rounded up: 213 items
  // would cover 639 columns and leave the last one out, hence 214.
  for (const auto& [global, columns] :
       {std::pair{&TomasiCol4Row1GetGws, 160u}, {&TomasiBoxFilter3x3F32C3GetGws, 214u}}) {
    ZolvicClWorkSize items{};
    ASSERT_EQ(global(ZolvicGetClEngine(), &kernel, image.get(), &items), ZOLVIC_OK);
    EXPECT_EQ(items.dim, 2u);
    EXPECT_EQ(items.size[0], columns);
    EXPECT_EQ(items.size[1], 480u);
  }
}

TEST_F(CornersTest, GpuStepsRefuseWithTheTextsOfTheirTable) {
  const cv::Mat plane = RandomMat({37, 23}, CV_32F);
  TestMat ion(plane, 0, Memory::kIon), numeric(plane, 0, Memory::kIon), heap(plane, 0);
  // Marks the matrix as numeric rather than as an image, with size and pixels unchanged, so the
  // flag alone causes the refusal.
  numeric->flag |= ZOLVIC_MAT_KIND_NUMERIC;
  // `status` is what the call returns and `code` what it reports. They are separate because an
  // outer function may turn an inner code into its own, as in the measure of a numeric source: -5
  // reported, -1 returned.
  const struct {
    const char* what;
    std::function<int()> call;
    int status;
    int code;
    const char* func;
    const char* info;
  } cases[] = {
      {"numeric dilate",
       [&] { return TomasiDilate3x3RectF32C1Opencl(numeric.get(), ion.get(), 0, 0, nullptr); }, -5,
       -5, "TomasiDilate3x3RectF32C1Opencl", "not img mat"},

      {"numeric box",
       [&] { return TomasiBoxFilter3x3F32C3Opencl(ion.get(), numeric.get(), 0, nullptr); }, -5, -5,
       "TomasiBoxFilter3x3F32C3Opencl", "not img mat"},
      {"null row",
       [&] { return TomasiBoxAndDilateRun(nullptr, ion.get(), ion.get(), 0, 0, nullptr); }, -4, -4,
       "TomasiBoxAndDilateRun", "null ptr"},
      {"null work size", [&] { return TomasiGetLws(nullptr, nullptr, nullptr, 0, nullptr); }, -4,
       -4, "TomasiGetLws", "null ptr"},
      {"a box without a source",
       [&] { return TomasiBoxFilter3x3F32C3Opencl(nullptr, ion.get(), 0, nullptr); }, -4, -4,
       "TomasiBoxFilter3x3F32C3Opencl", "null ptr"},
      {"a dilate without a destination",
       [&] { return TomasiDilate3x3RectF32C1Opencl(ion.get(), nullptr, 0, 0, nullptr); }, -4, -4,
       "TomasiDilate3x3RectF32C1Opencl", "null ptr"},
      {"a covariance without a destination",
       [&] { return TomasiSobelFilterCovOpencl(ion.get(), nullptr, 0, nullptr, 1); }, -4, -4,
       "TomasiSobelFilterCovOpencl", "null ptr"},
      // A failed covariance ends the measure with -1, whatever it reported.
      {"a measure of a numeric source",
       [&] { return CornerEigenValsVecsOpencl(numeric.get(), ion.get(), 3, 3, 0, nullptr); }, -1,
       -5, "TomasiSobelFilterCovOpencl", "not img mat"},
      {"a measure without a source",
       [&] { return CornerEigenValsVecsOpencl(nullptr, ion.get(), 3, 3, 0, nullptr); }, -4, -4,
       "CornerEigenValsVecsOpencl", "null ptr"},
      {"a detection without an array",
       [&] {
         return GoodFeaturesToTrackOpencl(ion.get(), nullptr, 10, 3, 3, 0, 0, nullptr, 0.01, 1);
       },
       -4, -4, "GoodFeaturesToTrackOpencl", "null ptr"},
  };
  for (const auto& c : cases) {
    Reports reports;
    EXPECT_EQ(c.call(), c.status) << c.what;
    ExpectReported(reports, {{c.code, c.func, c.info}}, c.what);
  }
  // `ion` is the destination in several of the calls above, so its unchanged content shows that a
  // refused call writes nothing.
  EXPECT_TRUE(MatsNear(ion.cv(), plane));
}

// Each step of the GPU runs reports with its own text, under the run's name.
TEST_F(CornersTest, GpuRunsReportTheirStepsWithTheirTexts) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  const cv::Mat image = RandomMat({37, 23}, CV_8U);
  const cv::Mat plane = RandomMat({37, 23}, CV_32F);
  TestMat source(image, 0, Memory::kIon), products({37, 23}, CV_32FC3, 0, Memory::kIon);
  TestMat map(plane, 0, Memory::kIon), dilated({37, 23}, CV_32F, 0, Memory::kIon);
  TestMat heap(plane, 0);
  // Returns a call to be made later. `tune` is captured by value because this parameter is gone by
  // then, while the matrices outlive the table and can be captured by reference.
  const auto sobel = [&](uint32_t tune) {
    return [&, tune] {
      return TomasiSobelFilterCovOpencl(source.get(), products.get(), tune, nullptr, 1);
    };
  };
  const auto dilate = [&](TestMat& from) {
    return [&] { return TomasiDilate3x3RectF32C1Opencl(from.get(), dilated.get(), 0, 0, nullptr); };
  };
  const char* const kSobelRun = "TomasiSobelFilterCovKernelU8Run";
  const char* const kBoxRun = "TomasiBoxAndDilateRun";
  // Describes the dilate kernel by name only, with both function pointers null, for calling the
  // run directly without the entry above it.
  const ZolvicClKernelDescFn kNamedDilate = {
      {"tomasi_cl_kernel", "", "TomasiDilateF32C1"}, nullptr, nullptr};
  // One row for each step that can fail. The reports go from the OpenCL wrapper through the run to
  // the entry, and the entry returns -1 for each of them.
  const struct {
    const char* what;
    const char* failing;  // The OpenCL call that fails, or null.
    std::function<int()> call;
    int status;
    std::vector<Report> reports;  // Of these, only code, func and info count.
  } cases[] = {
      {"a sobel kernel not created",
       "clCreateKernel",
       sobel(0),
       -1,
       {{-1, 0, "ZolvicInitClKernel", "clCreateKernel fail", 1},
        {-1, 0, kSobelRun, "ZolvicInitClKernel sobel fail", 0},
        {-1, 0, "TomasiSobelFilterCovOpencl", "kernels run error", 1}}},
      {"sobel arguments refused",
       "clSetKernelArg",
       sobel(0),
       -1,
       {{-1, 0, "ZolvicSetClKernelArg", "clSetKernelArg fail", 1},
        {-1, 0, kSobelRun, "ZolvicSetClKernelArg sobel fail", 0},
        {-1, 0, "TomasiSobelFilterCovOpencl", "kernels run error", 1}}},
      {"a sobel run not awaited",
       "clWaitForEvents",
       sobel(0),
       -1,
       {{-1, 0, "ZolvicWaitClEvent", "clWaitForEvents fail", 1},
        {-1, 0, kSobelRun, "ZolvicWaitClEvent sobel fail", 0},
        {-1, 0, "TomasiSobelFilterCovOpencl", "kernels run error", 1}}},
      {"a sobel run not queued",
       "clEnqueueNDRangeKernel",
       sobel(0),
       -1,
       {{-1, 0, "ZolvicRunClKernel", "clEnqueueNDRangeKernel fail", 1},
        {-1, 0, kSobelRun, "ZolvicRunClKernel fail", 0},
        {-1, 0, "TomasiSobelFilterCovOpencl", "kernels run error", 1}}},
      {"a tuned sobel without profiling",
       nullptr,
       [&] {
         // Profiling belongs to the engine that the other cases use too. The status is therefore
         // stored first and profiling switched on again before returning.
         ZolvicGetClEngine()->profiling = 0;
         const int status = sobel(1)();
         ZolvicGetClEngine()->profiling = 1;
         return status;
       },
       -1,
       {{-6, 0, kSobelRun, "tune mode must enable profiling", 1},
        {-1, 0, "TomasiSobelFilterCovOpencl", "kernels run error", 1}}},
      {"a dilate kernel not created",
       "clCreateKernel",
       dilate(map),
       -1,
       {{-1, 0, "ZolvicInitClKernel", "clCreateKernel fail", 1},
        {-1, 0, kBoxRun, "ZolvicInitClKernel box or dilate fail", 0},
        {-1, 0, "TomasiDilate3x3RectF32C1Opencl", "kernels run error", 1}}},
      {"dilate arguments refused",
       "clSetKernelArg",
       dilate(map),
       -1,
       {{-1, 0, "ZolvicSetClKernelArg", "clSetKernelArg fail", 1},
        {-1, 0, kBoxRun, "ZolvicSetClKernelArg box or dilate fail", 0},
        {-1, 0, "TomasiDilate3x3RectF32C1Opencl", "kernels run error", 1}}},
      {"a dilate run not awaited",
       "clWaitForEvents",
       dilate(map),
       -1,
       {{-1, 0, "ZolvicWaitClEvent", "clWaitForEvents fail", 1},
        {-1, 0, kBoxRun, "ZolvicWaitClEvent box or dilate fail", 0},
        {-1, 0, "TomasiDilate3x3RectF32C1Opencl", "kernels run error", 1}}},
      {"a dilate of the heap",
       nullptr,
       dilate(heap),
       -1,
       {{-1, 0, "ZolvicInitClBuffer", "only support ion mem", 1},
        {-1, 0, kBoxRun, "ZolvicInitClBuf fail", 0},
        {-1, 0, "TomasiDilate3x3RectF32C1Opencl", "kernels run error", 1}}},
      // Its kind is wrong only once its kernel, made from the program that the dilate built, and
      // its arguments are set; a tuned run without profiling is refused first.
      {"a box of kind 2",
       nullptr,
       [&] {
         // This run has to succeed first, as it builds the program from which the next line makes
         // its kernel.
         EXPECT_EQ(dilate(map)(), ZOLVIC_OK);
         return TomasiBoxAndDilateRun(&kNamedDilate, map.get(), dilated.get(), 2, 0, nullptr);
       },
       -1,
       {{-1, 0, kBoxRun, "SetKernelGlobal/LocalWorkSize fail", 1}}},
      {"a tuned box of kind 2 without profiling",
       nullptr,
       [&] {
         // The run is called directly here, so its -6 reaches the caller. In the tuned sobel case
         // above, the entry turns the same refusal into -1.
         ZolvicGetClEngine()->profiling = 0;
         const int status =
             TomasiBoxAndDilateRun(&kNamedDilate, map.get(), dilated.get(), 2, 1, nullptr);
         ZolvicGetClEngine()->profiling = 1;
         return status;
       },
       -6,
       {{-6, 0, kBoxRun, "tune mode must enable profiling", 1}}},
  };
  for (const auto& c : cases) {
    FaultGuard faults;
    // Arms the guard for the first call of the named function. Rows with a null name fail for
    // reasons of their own and leave it unarmed.
    if (c.failing) faults.FailClCall(1, c.failing);
    Reports reports;
    EXPECT_EQ(c.call(), c.status) << c.what;
    // Ends the fault before the reports are checked, so that it reaches no further than the call
    // under test.
    faults.Disarm();
    ExpectedReports expected;
    // Only pointers to the texts are passed on; they stay valid because the table outlives
    // `expected`.
    for (const Report& r : c.reports) expected.emplace_back(r.code, r.func.c_str(), r.info.c_str());
    ExpectReported(reports, expected, c.what);
  }
}

}  // namespace
}  // namespace zolvic
