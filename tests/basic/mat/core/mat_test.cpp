#include <functional>

#include "basic/mat/core/debug.h"
#include "support/back_ends.h"
#include "support/faults.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using MatTest = EngineTest;

MatPtr RandomOwned(int c, int h, int w, int pitch, uint32_t flag) {
  const int shape[3] = {c, h, w};
  const int pitches[3] = {0, 0, pitch};
  MatPtr mat(ZolvicCreateMat(3, shape, ZOLVIC_MAT_U8, pitches, flag | ZOLVIC_MAT_MEM_HEAP));
  const cv::Mat pixels = AsCv(*mat);
  EXPECT_EQ(cv::norm(pixels), 0);
  RandomMat(pixels.size(), pixels.type()).copyTo(pixels);
  return mat;
}

TEST_F(MatTest, RefusesImpossibleShapesAndSurvivesAFailedAllocation) {
  const uint64_t before = MemoryInUse();
  const int shapes[][3] = {{1, -1, 4}, {-1, -1, 4}, {1, 65536, 65536}, {INT_MAX, INT_MAX, INT_MAX}};
  for (const auto& shape : shapes) {
    for (const int layout : {0, 1}) EXPECT_FALSE(ZolvicCreateMat(3, shape, 0, nullptr, layout));
  }
  EXPECT_FALSE(CreateMat({2, 2}, 1, 10));
  FaultGuard faults;
  faults.FailIonAllocation(1);
  EXPECT_FALSE(CreateMat({2, 2}, 1, ZOLVIC_MAT_U8));
  EXPECT_EQ(MemoryInUse(), before);
}

TEST_F(MatTest, ACropKeepsItsDataAliveAndIsCopiedRowByRow) {
  MatPtr parent = RandomOwned(3, 5, 7, 0, ZOLVIC_LAYOUT_CH_LAST);  // Its count is misaligned.
  const cv::Mat before = AsCv(*parent).clone();
  const MatPtr corner(ZolvicCropMat(parent.get(), 0, {4, 3}, {3, 2}));
  const MatPtr first(ZolvicCropMat(parent.get(), 0, {0, 0}, {3, 2}));
  EXPECT_FALSE(ZolvicCropMat(parent.get(), 0, {5, 3}, {3, 2}));
  EXPECT_FALSE(ZolvicCropMat(parent.get(), 0, {INT_MAX, 0}, {3, 2}));

  ASSERT_EQ(ZolvicCopyMat(corner.get(), first.get(), {0, 0}), ZOLVIC_OK);
  cv::Mat expected = before.clone();
  before(cv::Rect(4, 3, 3, 2)).copyTo(expected(cv::Rect(0, 0, 3, 2)));
  EXPECT_TRUE(MatsNear(AsCv(*parent), expected));

  parent.reset();
  const MatPtr clone(ZolvicCloneMat(corner.get(), 1));
  EXPECT_EQ(clone->pitch, 21);
  EXPECT_TRUE(MatsNear(AsCv(*clone), before(cv::Rect(4, 3, 3, 2))));
}

TEST_F(MatTest, ADeepCloneCopiesThePaddingToo) {
  const MatPtr padded = RandomOwned(1, 4, 5, 8, ZOLVIC_LAYOUT_CH_LAST);
  for (int y = 0; y < 4; ++y) std::fill_n(padded->data + y * 8 + 5, 3, static_cast<uint8_t>(y + 1));
  const MatPtr clone(ZolvicCloneMat(padded.get(), 1));
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->pitch, 8);
  ASSERT_EQ(clone->data_bytes, padded->data_bytes);
  EXPECT_EQ(std::memcmp(clone->data, padded->data, padded->data_bytes), 0);
}

TEST_F(MatTest, PlanarMatricesCropDeeplyAndReshapeByPlanes) {
  const MatPtr planar = RandomOwned(2, 4, 5, 8, ZOLVIC_LAYOUT_CH_FIRST);
  EXPECT_FALSE(ZolvicCropMat(planar.get(), 0, {1, 1}, {2, 2}));
  const MatPtr crop(ZolvicCropMat(planar.get(), 1, {1, 1}, {2, 2}));
  EXPECT_TRUE(MatsNear(AsCv(*crop).rowRange(2, 4), AsCv(*planar)(cv::Rect(1, 5, 2, 2))));

  const int wider[3] = {1, 4, 10}, taller[3] = {1, 8, 5}, flat[3] = {1, 1, 8};
  EXPECT_EQ(ZolvicReshapeMat(planar.get(), wider), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(ZolvicReshapeMat(planar.get(), taller), ZOLVIC_OK);
  EXPECT_EQ(planar->c_step, 64);
  EXPECT_EQ(ZolvicReshapeMat(crop.get(), flat), ZOLVIC_OK);
  EXPECT_EQ(crop->pitch, 8);
}

// The element-type table: bytes and the name of each type, which a row holds in 128 characters.
TEST_F(MatTest, ElementTypesHaveTheirBytesAndNames) {
  const struct {
    uint32_t type;
    uint32_t bytes;
    const char* name;
  } rows[] = {{0, 1, "8u"},  {1, 1, "8s"},  {2, 2, "16u"}, {3, 2, "16s"}, {4, 4, "32u"},
              {5, 4, "32s"}, {6, 8, "64u"}, {7, 8, "64s"}, {8, 4, "32f"}, {9, 8, "64f"}};
  static_assert(sizeof ZolvicElemTypeInfo::name == 128);
  for (const auto& row : rows) {
    ZolvicElemTypeInfo info{};
    ASSERT_EQ(MatGetElemTypeInfo(row.type, &info), ZOLVIC_OK);
    EXPECT_EQ(info.id, row.type);
    EXPECT_EQ(info.bytes, row.bytes);
    EXPECT_STREQ(info.name, row.name);
  }
  ZolvicElemTypeInfo none{};
  EXPECT_EQ(MatGetElemTypeInfo(10, &none), ZOLVIC_ERR_UNKNOWN);
}

// A header's data covers its rows, or for channels first its planes a channel step apart.
TEST_F(MatTest, DataCoversThePlanesAChannelStepApart) {
  uint8_t buffer[64] = {};
  const int shape[3] = {2, 3, 4};
  for (const uint32_t layout : {ZOLVIC_LAYOUT_CH_FIRST, ZOLVIC_LAYOUT_CH_LAST}) {
    ZolvicMat mat{};
    ASSERT_EQ(MatInitHeader(&mat, 3, shape, ZOLVIC_MAT_U8, nullptr, layout), ZOLVIC_OK);
    mat.c_step = layout == ZOLVIC_LAYOUT_CH_FIRST ? 16 : 0;  // Planes further apart than 3 rows.
    ASSERT_EQ(MatInitData(&mat, buffer), ZOLVIC_OK);
    EXPECT_EQ(mat.data_bytes, layout == ZOLVIC_LAYOUT_CH_FIRST ? 32U : 24U) << layout;
    EXPECT_EQ(mat.mem_info.size, mat.data_bytes) << layout;
  }
}

// Each failure is reported where it arises, then by each step that passes it on, and a failed
// crop leaves its source's count as it was.
TEST_F(MatTest, RefusesWithTheTextsOfItsTable) {
  const MatPtr owner = RandomOwned(1, 4, 6, 8, ZOLVIC_LAYOUT_CH_LAST);
  ZolvicMat untyped = *owner;
  untyped.elem_type = 10;
  const int shape[3] = {1, 2, 2};
  const auto made = [](ZolvicMat* mat) {
    MatPtr owned(mat);
    return owned ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN;
  };
  const auto short_of_ion = [](std::function<int()> call) {
    return [call] {
      FaultGuard faults;
      faults.FailIonAllocation(1);
      return call();
    };
  };
  const ExpectedReports no_ion = {{-3, "ZolvicAllocInternal", "no mem"}};
  const auto then = [](ExpectedReports first, const ExpectedReports& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
  };
  ZolvicMat header{};
  // A header without data, as MatInitHeader leaves it: nothing may be read or written through it.
  ZolvicMat bare{};
  ZolvicMat target = *owner;
  MatInitHeader(&bare, 3, shape, ZOLVIC_MAT_U8, nullptr, ZOLVIC_LAYOUT_CH_LAST);
  const ReportCase cases[] = {
      {"an element type of 10",
       [&] { return made(ZolvicCreateMat(3, shape, 10, nullptr, 1)); },
       -1,
       "MatInitHeader",
       "get elem type fail",
       0,
       {{-1, "ZolvicCreateMat", "init mat header fail"}}},
      PassedOnRefusal(
          "two dims", [&] { return made(ZolvicCreateMat(2, shape, 0, nullptr, 1)); },
          "MatInitHeader", "bad mat dims", "ZolvicCreateMat", "init mat header fail"),
      {"no ION for the data",
       short_of_ion([&] { return made(ZolvicCreateMat(3, shape, 0, nullptr, 1)); }), -1,
       "UtilsAllocIonMemBlock", "ion_alloc_fd fail", -3,
       then(no_ion,
            {{-3, "MatInitData", "no mem"}, {-1, "ZolvicCreateMat", "init mat data fail"}})},
      {"a header of an element type of 10",
       [&] { return ZolvicInitMat(&header, 3, shape, 10, nullptr, 1, nullptr); },
       -1,
       "MatInitHeader",
       "get elem type fail",
       0,
       {{-1, "ZolvicInitMat", "init mat header fail"}}},
      {"a zero crop of an element type of 10",
       [&] {
         return made(ZolvicCropMat(&untyped, 0, {0, 0}, {2, 2}));
       },
       -1,
       "ZeroCropMat",
       "get elem type fail",
       0,
       {{-1, "ZolvicCropMat", "zero crop fail"}}},
      {"a deep crop of an element type of 10",
       [&] {
         return made(ZolvicCropMat(&untyped, 1, {0, 0}, {2, 2}));
       },
       -1,
       "DeepCropMat",
       "get elem type fail",
       0,
       {{-1, "ZolvicCropMat", "deep crop fail"}}},
      {"a deep crop without ION", short_of_ion([&] {
         ZolvicMat ion = *owner;
         ion.flag &= ~ZOLVIC_MAT_MEM_MASK;
         return made(ZolvicCropMat(&ion, 1, {1, 1}, {2, 2}));
       }),
       -1, "UtilsAllocIonMemBlock", "ion_alloc_fd fail", -3,
       then(no_ion, {{-3, "DeepCropMat", "no mem"}, {-1, "ZolvicCropMat", "deep crop fail"}})},
      {"a padded interleaved reshape",
       [&] {
         const int flat[3] = {1, 1, 24};
         return ZolvicReshapeMat(owner.get(), flat);
       },
       -5, "MatReshapeDims3", "reshape size invalid"},
      {"a reshape of an element type of 10", [&] { return ZolvicReshapeMat(&untyped, shape); }, -1,
       "MatReshapeDims3", "get elem type fail"},
      {"a deep crop of a header without data",
       [&] {
         return made(ZolvicCropMat(&bare, 1, {0, 0}, {1, 1}));
       },
       -1, "ZolvicCropMat", "null ptr", -4},
      {"a zero crop of a header without data",
       [&] {
         return made(ZolvicCropMat(&bare, 0, {1, 1}, {1, 1}));
       },
       -1, "ZolvicCropMat", "null ptr", -4},
      {"a copy from a header without data",
       [&] {
         return ZolvicCopyMat(&bare, &target, {0, 0});
       },
       -4, "ZolvicCopyMat", "null ptr"},
      {"a copy into a header without data",
       [&] {
         return ZolvicCopyMat(owner.get(), &bare, {1, 1});
       },
       -4, "ZolvicCopyMat", "null ptr"},
  };
  ExpectReports(cases);
  EXPECT_EQ(MatRefCount(*owner), 1);

  // A deep clone of it has data of its own, and nothing to copy into it.
  const MatPtr clone(ZolvicCloneMat(&bare, 1));
  ASSERT_TRUE(clone);
  EXPECT_NE(clone->data, nullptr);
  EXPECT_EQ(MatRefCount(*clone), 1);
}

// A short file fills what it holds, and a short write is logged while the dump goes on.
TEST_F(MatTest, DumpsReadBackAndShortFilesGoOn) {
  const MatPtr mat = RandomOwned(1, 2, 3, 8, ZOLVIC_LAYOUT_CH_LAST);
  cv::Mat(cv::Mat_<uint8_t>({2, 3}, {1, 2, 3, 4, 5, 255})).copyTo(AsCv(*mat));
  const std::string path = cache_dir_.path() + "/dump";
  ASSERT_EQ(ZolvicDumpMat(mat.get(), path.c_str(), 0, 0), ZOLVIC_OK);
  EXPECT_EQ(cache_dir_.Read("dump"), "0001 0002 0003 \n0004 0005 0255 \n");

  ASSERT_EQ(ZolvicDumpMat(mat.get(), path.c_str(), 1, 0), ZOLVIC_OK);
  const int shape[3] = {1, 2, 3}, larger[3] = {1, 3, 3};
  EXPECT_TRUE(MatsNear(AsCv(*MatPtr(ZolvicReadCreateMat(path.c_str(), shape, 0, 1))), AsCv(*mat)));
  {
    const Reports reports;
    const MatPtr longer(ZolvicReadCreateMat(path.c_str(), larger, 0, 1));
    ASSERT_TRUE(longer);
    EXPECT_TRUE(MatsNear(AsCv(*longer), cv::Mat_<uint8_t>({3, 3}, {1, 2, 3, 4, 5, 255, 0, 0, 0})));
    ExpectReported(reports, {});
  }
  {
    // Rows longer than the stream's buffer reach the full device at once.
    const int wide[3] = {1, 2, 10000};
    const MatPtr rows(ZolvicCreateMat(3, wide, ZOLVIC_MAT_U8, nullptr, ZOLVIC_LAYOUT_CH_LAST));
    const stand_in::LogCapture log;
    const Reports reports;
    EXPECT_EQ(ZolvicDumpMat(rows.get(), "/dev/full", 1, 0), ZOLVIC_OK);
    ExpectReported(reports, {});
    const std::string text = log.Text();
    size_t lines = 0;
    for (size_t at = 0; (at = text.find("] dump fail, need write 10000bytes", at)) != text.npos;
         ++at) {
      ++lines;
    }
    EXPECT_EQ(lines, 2U) << text;
    EXPECT_THAT(text, testing::HasSubstr("[ZolvicDumpMat "));
  }

  testing::internal::CaptureStdout();
  EXPECT_EQ(ZolvicPrintMat(mat.get(), "m", 1000), ZOLVIC_OK);
  EXPECT_EQ(testing::internal::GetCapturedStdout().size(), 16 * 5 + 1U);
}

}  // namespace
}  // namespace zolvic
