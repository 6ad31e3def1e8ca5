/*
 * Exercises the matrix core through its public calls and lower steps: creating, cropping, cloning,
 * copying, reshaping, dumping, reading back and printing, plus the kernel look-up. Many matrices
 * come from RandomOwned, and cv::Mat views over the same memory serve to fill them and to compare
 * results. Zero crops and plain struct copies share that memory, so ownership and the reference
 * count matter as much as pixels. Refusals sit in tables whose rows give the call, its status and
 * the reports in the order they arise. A Reports or LogCapture object has to exist before the call
 * it observes.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "basic/mat/core/debug.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/utils/log.h"
#include "support/back_ends.h"
#include "support/faults.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using MatTest = EngineTest;

// Makes a heap matrix of c x h x w bytes with random pixels. A pitch of 0 leaves the row step to
// the library, which packs the rows: 3 channels last by 7 columns gives 21. The pixels are written
// through a view, so padding keeps what the allocation left there, and a test that needs known
// padding fills it itself.
MatPtr RandomOwned(int c, int h, int w, int pitch, uint32_t flag) {
  const int shape[3] = {c, h, w};
  const int pitches[3] = {0, 0, pitch};
  MatPtr mat(ZolvicCreateMat(3, shape, ZOLVIC_MAT_U8, pitches, flag | ZOLVIC_MAT_MEM_HEAP));
  const cv::Mat pixels = AsCv(*mat);
  // A new matrix must read as zero before it is filled; reading a short file relies on the same
  // zeros for the bytes the file can't supply.
  EXPECT_EQ(cv::norm(pixels), 0);
  // copyTo can't reallocate a const Mat, so the pixels land in the matrix's own memory.
  RandomMat(pixels.size(), pixels.type()).copyTo(pixels);
  return mat;
}

// Hands its argument back, so a test sets the kernel's status through the last argument of
// RunKernel.
int Passes(int status) { return status; }

// A look-up without a row gives -1 under its text, a row without a kernel -4 "null ptr", and a
// kernel's failure -1 under the row's name.
TEST_F(MatTest, TableLookupsTellTheirRowsFailures) {
  using Row = ZolvicKernelRow<1, int(int)>;
  const Row rows[] = {{{1}, Passes, "filter2d 3x3 cl impl"},
                      {{2}, nullptr, "filter2d 5x5 cl impl"}};
  const struct {
    int key, status;
    ExpectedReports reports;
  } cases[] = {
      {1, 0, {}},
      {3, -1, {{-1, "ZolvicResizeNone", "get func fail"}}},
      {2, -4, {{-4, "ZolvicResizeNone", "null ptr"}}},
  };
  for (const auto& c : cases) {
    // A fresh object for each key keeps one look-up's reports out of the next comparison.
    const Reports reports;
    EXPECT_EQ(
        RunKernel(FindRow(rows, {c.key}), {"get func fail", {__LINE__, "ZolvicResizeNone"}}, 0),
        c.status);
    ExpectReported(reports, c.reports, std::to_string(c.key));
  }
  const Reports reports;
  EXPECT_EQ(RunKernel(&rows[0], {"get func fail", {__LINE__, "ZolvicResizeNone"}}, -1), -1);
  ExpectReported(reports, {{-1, "ZolvicResizeNone", "filter2d 3x3 cl impl"}});
}

TEST_F(MatTest, RefusesImpossibleShapesAndSurvivesAFailedAllocation) {
  const uint64_t before = MemoryInUse();
  // Each shape defeats a different shortcut in a size check. -1 * -1 * 4 is a positive 4, so the
  // sign of the product tells nothing; 65536 * 65536 is 2^32, which wraps to 0 in 32 bits; INT_MAX
  // cubed is near 2^93, past 64 bits too.
  const int shapes[][3] = {{1, -1, 4}, {-1, -1, 4}, {1, 65536, 65536}, {INT_MAX, INT_MAX, INT_MAX}};
  for (const auto& shape : shapes) {
    for (const int layout : {0, 1}) EXPECT_FALSE(ZolvicCreateMat(3, shape, 0, nullptr, layout));
  }
  EXPECT_FALSE(CreateMat({2, 2}, 1, 10));
  FaultGuard faults;
  // The matrix below asks for no heap memory, so its data comes from ION and the fault reaches it.
  faults.FailIonAllocation(1);
  EXPECT_FALSE(CreateMat({2, 2}, 1, ZOLVIC_MAT_U8));
  // The figure was taken before the first refusal, so this also shows that a header made ahead of
  // a failed data allocation is released again.
  EXPECT_EQ(MemoryInUse(), before);
}

TEST_F(MatTest, ACropKeepsItsDataAliveAndIsCopiedRowByRow) {
  MatPtr parent = RandomOwned(3, 5, 7, 0, ZOLVIC_LAYOUT_CH_LAST);  // Its count is misaligned.
  const cv::Mat before = AsCv(*parent).clone();
  // The offset is x then y, the size width then height: 4 + 3 = 7 columns and 3 + 2 = 5 rows, so
  // this crop ends exactly at the parent's last column and row. The 0 asks for a crop that shares
  // the parent's memory.
  const MatPtr corner(ZolvicCropMat(parent.get(), 0, {4, 3}, {3, 2}));
  const MatPtr first(ZolvicCropMat(parent.get(), 0, {0, 0}, {3, 2}));
  // 5 + 3 = 8 passes the seven columns by one.
  EXPECT_FALSE(ZolvicCropMat(parent.get(), 0, {5, 3}, {3, 2}));
  // INT_MAX + 3 overflows an int, so the bound has to hold without trusting a wrapped sum.
  EXPECT_FALSE(ZolvicCropMat(parent.get(), 0, {INT_MAX, 0}, {3, 2}));

  // Both crops lie in the parent's memory, with rows of 3 * 3 = 9 bytes every 21. The copy may
  // touch just those nine bytes per row; comparing the whole parent catches one that runs on into
  // columns 3 to 6.
  ASSERT_EQ(ZolvicCopyMat(corner.get(), first.get(), {0, 0}), ZOLVIC_OK);
  cv::Mat expected = before.clone();
  before(cv::Rect(4, 3, 3, 2)).copyTo(expected(cv::Rect(0, 0, 3, 2)));
  EXPECT_TRUE(MatsNear(AsCv(*parent), expected));

  // The crops hold their own references to the shared block, so giving up the parent leaves the
  // memory in place for corner to be cloned.
  parent.reset();
  const MatPtr clone(ZolvicCloneMat(corner.get(), 1));
  // The deep clone keeps the source's row step of 21, though a row of the crop has only 9 bytes.
  EXPECT_EQ(clone->pitch, 21);
  EXPECT_TRUE(MatsNear(AsCv(*clone), before(cv::Rect(4, 3, 3, 2))));
}

TEST_F(MatTest, ADeepCloneCopiesThePaddingToo) {
  const MatPtr padded = RandomOwned(1, 4, 5, 8, ZOLVIC_LAYOUT_CH_LAST);
  // Rows have 5 pixels and 3 bytes of padding. Marking the padding 1 to 4 by row makes it differ
  // from fresh zeros, so the memcmp below fails if only pixels were copied.
  for (int y = 0; y < 4; ++y) std::fill_n(padded->data + y * 8 + 5, 3, static_cast<uint8_t>(y + 1));
  const MatPtr clone(ZolvicCloneMat(padded.get(), 1));
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->pitch, 8);
  ASSERT_EQ(clone->data_bytes, padded->data_bytes);
  EXPECT_EQ(std::memcmp(clone->data, padded->data, padded->data_bytes), 0);

  // The caller's data may end at the last row's pixels: the clone reads nothing after them.
  TestMat guarded(RandomMat({5, 4}, CV_8UC1), 3);
  const MatPtr copy(ZolvicCloneMat(guarded.get(), 1));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->pitch, guarded->pitch);
  EXPECT_TRUE(MatsNear(AsCv(*copy), guarded.cv()));
}

TEST_F(MatTest, PlanarMatricesCropDeeplyAndReshapeByPlanes) {
  // Two planes of 4 rows, each row 5 elements in a pitch of 8, so a plane spans 32 bytes.
  const MatPtr planar = RandomOwned(2, 4, 5, 8, ZOLVIC_LAYOUT_CH_FIRST);
  // A crop that shares memory is refused for separate planes; the same rectangle works as a deep
  // copy.
  EXPECT_FALSE(ZolvicCropMat(planar.get(), 0, {1, 1}, {2, 2}));
  const MatPtr crop(ZolvicCropMat(planar.get(), 1, {1, 1}, {2, 2}));
  // The view stacks the planes, so rows 2 and 3 of the crop are its second plane. In the source
  // that plane starts at row 4, and y = 1 within it is row 5.
  EXPECT_TRUE(MatsNear(AsCv(*crop).rowRange(2, 4), AsCv(*planar)(cv::Rect(1, 5, 2, 2))));

  // Each shape keeps the element count of the matrix it is tried on, 40 for wider and taller and 8
  // for flat, so a refusal can't come from the count. A row of 10 would have to join two rows
  // across their 3 bytes of padding.
  const int wider[3] = {1, 4, 10}, taller[3] = {1, 8, 5}, flat[3] = {1, 1, 8};
  EXPECT_EQ(ZolvicReshapeMat(planar.get(), wider), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(ZolvicReshapeMat(planar.get(), taller), ZOLVIC_OK);
  // The rows of 5 stay in their pitch of 8 and the planes merge into one of 8 rows, so the step
  // grows from 32 to 8 * 8 = 64.
  EXPECT_EQ(planar->c_step, 64);
  EXPECT_EQ(ZolvicReshapeMat(crop.get(), flat), ZOLVIC_OK);
  // The deep crop's rows are packed, so its 2 * 2 * 2 elements can form a single row.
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
  // The ids in the table run from 0 to 9, so 10 is the first one outside it; the refusals further
  // down use it as their bad element type.
  EXPECT_EQ(MatGetElemTypeInfo(10, &none), ZOLVIC_ERR_UNKNOWN);
}

// A header's data covers its rows, or for channels first its planes a channel step apart.
TEST_F(MatTest, DataCoversThePlanesAChannelStepApart) {
  uint8_t buffer[64] = {};
  const int shape[3] = {2, 3, 4};
  for (const uint32_t layout : {ZOLVIC_LAYOUT_CH_FIRST, ZOLVIC_LAYOUT_CH_LAST}) {
    ZolvicMat mat{};
    ASSERT_EQ(MatInitHeader(&mat, 3, shape, ZOLVIC_MAT_U8, nullptr, layout), ZOLVIC_OK);
    // The step is changed between the two calls because MatInitData works out the size from the
    // header. Channels first gives 2 planes * 16 = 32 bytes, counting the gap after the last
    // plane; channels last gives 3 rows * (4 * 2) = 24.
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
  // A struct copy shares the owner's data and count without raising the count, so it must not be
  // released as a matrix of its own.
  ZolvicMat untyped = *owner;
  untyped.elem_type = 10;
  const int shape[3] = {1, 2, 2};
  // Takes over what the call returned, so an unexpected success is freed, and reduces it to a
  // status. A null pointer carries no code, hence the cases that return -1 yet name a reported
  // code of -3 or -4.
  const auto made = [](ZolvicMat* mat) {
    MatPtr owned(mat);
    return owned ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN;
  };
  // Arms the fault inside the returned function, so it acts when the case runs and not while the
  // table is built. The call is captured by value because the parameter is gone by then.
  const auto short_of_ion = [](std::function<int()> call) {
    return [call] {
      FaultGuard faults;
      faults.FailIonAllocation(1);
      return call();
    };
  };
  const ExpectedReports no_ion = {{-3, "ZolvicAllocInternal", "no mem"}};
  // Takes the first list by value and appends to that copy, so no_ion can serve more than one
  // case.
  const auto then = [](ExpectedReports first, const ExpectedReports& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
  };
  ZolvicMat header{};
  // A header without data, as MatInitHeader leaves it: nothing may be read or written through it.
  ZolvicMat bare{};
  ZolvicMat target = *owner;
  MatInitHeader(&bare, 3, shape, ZOLVIC_MAT_U8, nullptr, ZOLVIC_LAYOUT_CH_LAST);
  // Each row gives the call, its status, and the function and text of the first report; the
  // reports of the callers that pass it on follow, innermost first.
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
         // The source's memory kind decides where a deep crop allocates. Clearing these bits turns
         // heap into ION, which brings the injected fault into play; the pixels are still the
         // owner's.
         ZolvicMat ion = *owner;
         ion.flag &= ~ZOLVIC_MAT_MEM_MASK;
         return made(ZolvicCropMat(&ion, 1, {1, 1}, {2, 2}));
       }),
       -1, "UtilsAllocIonMemBlock", "ion_alloc_fd fail", -3,
       then(no_ion, {{-3, "DeepCropMat", "no mem"}, {-1, "ZolvicCropMat", "deep crop fail"}})},
      {"a padded interleaved reshape",
       [&] {
         // 24 elements match 4 * 6, but each row ends in 2 bytes of padding, so the rows can't
         // join into one.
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
         // An offset of (1, 1) added to a null pointer would give one that no longer looks null,
         // so the data has to be checked before the address is worked out.
         return made(ZolvicCropMat(&bare, 0, {1, 1}, {1, 1}));
       },
       -1, "ZolvicCropMat", "null ptr", -4},
      {"a copy from a header without data",
       [&] {
         // The 2 x 2 source fits the 4 x 6 target, so its null data is the reason to refuse.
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
  // The struct copies above point at this same count, so a failed crop that kept its reference
  // would show here as more than 1.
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
  // Each element is four digits and a space, and each row ends in a newline. With the last
  // argument 0, the 5 bytes of padding per row are left out.
  EXPECT_EQ(cache_dir_.Read("dump"), "0001 0002 0003 \n0004 0005 0255 \n");

  ASSERT_EQ(ZolvicDumpMat(mat.get(), path.c_str(), 1, 0), ZOLVIC_OK);
  const int shape[3] = {1, 2, 3}, larger[3] = {1, 3, 3};
  // The temporary MatPtr lives to the end of the full expression, so its view stays valid while
  // MatsNear compares.
  EXPECT_TRUE(MatsNear(AsCv(*MatPtr(ZolvicReadCreateMat(path.c_str(), shape, 0, 1))), AsCv(*mat)));
  {
    const Reports reports;
    // The file has 6 bytes and this shape wants 9; the last row stays at the zeros of a new
    // matrix.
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
    // Writes to /dev/full fail for lack of space. The dump still returns ZOLVIC_OK, and the
    // failure appears in the log alone, once for each of the two rows.
    EXPECT_EQ(ZolvicDumpMat(rows.get(), "/dev/full", 1, 0), ZOLVIC_OK);
    ExpectReported(reports, {});
    const std::string text = log.Text();
    size_t lines = 0;
    // find gives the start of a match, and ++at steps past it so that the next search can't count
    // the same line again.
    for (size_t at = 0; (at = text.find("] dump fail, need write 10000bytes", at)) != text.npos;
         ++at) {
      ++lines;
    }
    EXPECT_EQ(lines, 2U) << text;
    EXPECT_THAT(text, testing::HasSubstr("[ZolvicDumpMat "));
  }

  testing::internal::CaptureStdout();
  EXPECT_EQ(ZolvicPrintMat(mat.get(), "m", 1000), ZOLVIC_OK);
  // The limit of 1000 is cut to the data: 2 rows * 8 bytes of pitch = 16 elements, padding
  // included, at 5 characters each, and a newline.
  EXPECT_EQ(testing::internal::GetCapturedStdout().size(), 16 * 5 + 1U);
}

// Whole pitches carry the padding, a planar matrix gives each plane's rows in turn, and a crop's
// last row ends where its block's elements do.
TEST_F(MatTest, DumpsEveryRowOfItsLayoutAndNothingPastTheElements) {
  // Dumps over the same file each time and returns its bytes, so a result must hold nothing of a
  // longer dump before it.
  const auto dump = [&](const ZolvicMat& mat, int binary, int whole_pitch) {
    const std::string path = cache_dir_.path() + "/rows";
    EXPECT_EQ(ZolvicDumpMat(&mat, path.c_str(), binary, whole_pitch), ZOLVIC_OK);
    return cache_dir_.Read("rows");
  };
  const MatPtr padded = RandomOwned(1, 2, 3, 8, ZOLVIC_LAYOUT_CH_LAST);
  // Sevens go everywhere first and the pixels over them, so a 7 in the output marks padding.
  std::memset(padded->data, 7, padded->data_bytes);
  cv::Mat(cv::Mat_<uint8_t>({2, 3}, {1, 2, 3, 4, 5, 6})).copyTo(AsCv(*padded));
  EXPECT_EQ(dump(*padded, 0, 1),
            "0001 0002 0003 0007 0007 0007 0007 0007 \n"
            "0004 0005 0006 0007 0007 0007 0007 0007 \n");
  EXPECT_EQ(dump(*padded, 1, 1), std::string("\1\2\3\7\7\7\7\7\4\5\6\7\7\7\7\7", 16));
  EXPECT_EQ(dump(*padded, 1, 2), "\1\2\3\4\5\6") << "only 1 asks for whole pitches";

  const MatPtr planes = RandomOwned(2, 4, 3, 0, ZOLVIC_LAYOUT_CH_FIRST);
  // The rows are packed, so the 2 * 4 * 3 = 24 bytes in memory already have the order the dump
  // should give.
  const std::string raw(reinterpret_cast<const char*>(planes->data), 24);
  EXPECT_EQ(dump(*planes, 1, 0), raw);
  const std::string text = dump(*planes, 0, 0);
  // One newline per row gives 2 planes * 4 rows = 8, and one space per element gives 24.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), ' '), 24) << text;

  // The corner's second row starts one byte before the parent's elements end.
  const MatPtr parent = RandomOwned(1, 4, 6, 0, ZOLVIC_LAYOUT_CH_LAST);
  // Column 5 of row 2 is byte 2 * 6 + 5 = 17, and the row below starts at 23, the last of the 24
  // bytes. Whole pitches thus give 6 bytes for the first row and just 1 for the second, 7 in all;
  // without them the two single pixels remain.
  const MatPtr corner(ZolvicCropMat(parent.get(), 0, {5, 2}, {1, 2}));
  ASSERT_TRUE(corner);
  const char* bytes = reinterpret_cast<const char*>(parent->data);
  EXPECT_EQ(dump(*corner, 1, 1), std::string(bytes + 17, 7));
  EXPECT_EQ(dump(*corner, 1, 0), std::string(bytes + 17, 1) + bytes[23]);
  const std::string lines = dump(*corner, 0, 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), ' '), 7) << lines;
}

// How %p looks, for null too, is up to the C library, so the expected text is formatted at run
// time instead of being written out.
std::string Pointer(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", pointer);
  return text;
}

// The header's lines name the kind, the layout and the memory; a header without data prints no
// element line, and one of other dims no shape.
TEST_F(MatTest, PrintsTheHeaderAndTheShape) {
  const MatPtr owner = RandomOwned(1, 2, 3, 0, ZOLVIC_LAYOUT_CH_LAST);
  {
    // Below the debug level the header goes, and the elements still print.
    const stand_in::LogCapture log;
    // The header goes to the log and the elements to stdout, so the level silences one and not the
    // other. Two elements at 5 characters and a newline make 11.
    ZolvicSetLogLevel(ZOLVIC_LOG_INFO);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZolvicPrintMat(owner.get(), "owner", 2), ZOLVIC_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout().size(), 2 * 5 + 1U);
    EXPECT_EQ(log.Text(), "");
  }
  ZolvicSetLogLevel(ZOLVIC_LOG_DEBUG);
  {
    const stand_in::LogCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZolvicPrintMat(owner.get(), "owner", 2), ZOLVIC_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout().size(), 2 * 5 + 1U);
    const std::string lines[] = {
        "mat owner info : \n", "  flag : [img mat] [ch last]\n",
        "  dims : 3\n",        "  elem_type : 8u\n",
        "  shape : 1x2x3\n",   "  pitch : 3\n",
        "  c_step : 0\n",      "  ref_count : " + Pointer(owner->ref_count) + " 1\n",
        "  data_bytes : 6\n",  "  raw_bytes : 10\n",
        "  mem_info : \n",     "    type : heap\n",
        "  mat data : \n"};
    const std::string text = log.Text();
    size_t at = 0;
    for (const std::string& line : lines) {
      // Each search starts where the last one matched, so a line printed out of order is not found
      // and at becomes npos.
      at = text.find(line, at);
      ASSERT_NE(at, text.npos) << line << " in its order in\n" << text;
    }
  }
  // The layout is the low two bits and the kind starts above them: 2 << 2 | 2 is kind 2 with
  // layout 2, and neither has a name.
  const struct {
    uint32_t flag;
    const char* words;
  } flags[] = {
      {ZOLVIC_MAT_KIND_NUMERIC | ZOLVIC_LAYOUT_CH_FIRST, "[numeric mat] [ch first]"},
      {2 << 2 | 2, "[unknown type] [ch unknown]"},
      {7 << 2 | 3, "[unknown type] [ch unknown]"},
  };
  for (const auto& [flag, words] : flags) {
    ZolvicMat bare{};
    const int shape[3] = {1, 2, 3};
    ASSERT_EQ(MatInitHeader(&bare, 3, shape, ZOLVIC_MAT_U8, nullptr, flag), ZOLVIC_OK);
    // MatInitHeader refuses two dims, so the change comes after it. The first row keeps 3 and
    // prints its shape; the others get the line about invalid dims instead.
    bare.dims = flag == flags[0].flag ? 3 : 2;
    const stand_in::LogCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZolvicPrintMat(&bare, "bare", 4), ZOLVIC_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const std::string text = log.Text();
    EXPECT_THAT(text, testing::HasSubstr(std::string("  flag : ") + words + "\n"));
    // With no count to read, the line ends after the null pointer.
    EXPECT_THAT(text, testing::HasSubstr("  ref_count : " + Pointer(nullptr) + "\n"));
    EXPECT_THAT(text, testing::HasSubstr("    type : invalid\n"));
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("  mat data : ")));
    EXPECT_EQ(text.find("dims 2 is invalid...\n") != text.npos, bare.dims == 2) << text;
    EXPECT_EQ(text.find("  shape : 1x2x3\n") != text.npos, bare.dims == 3) << text;
  }

  ZolvicSetLogLevel(ZOLVIC_LOG_ERROR);

  // A bound that is no size leaves the text as it was, however short its buffer.
  char shape[16] = "as it was";
  // A bound of 4 leaves room for three characters and the terminator, so "1x2x3" is cut to "1x2".
  EXPECT_EQ(ZolvicMatString(owner.get(), shape, 4), ZOLVIC_OK);
  EXPECT_STREQ(shape, "1x2");
  char tiny[4] = "abc";
  EXPECT_EQ(ZolvicMatString(owner.get(), tiny, -1), ZOLVIC_OK);
  EXPECT_STREQ(tiny, "abc");
}

// Each refusal under its own name; a dump refused for its dims leaves an empty file behind.
TEST_F(MatTest, PrintsDumpsAndReadsRefuseWithTheTextsOfTheirTable) {
  const MatPtr owner = RandomOwned(1, 2, 3, 0, ZOLVIC_LAYOUT_CH_LAST);
  ZolvicMat untyped = *owner, flat = *owner, bare{};
  untyped.elem_type = 10;
  flat.dims = 2;
  const int shape[3] = {1, 2, 3};
  MatInitHeader(&bare, 3, shape, ZOLVIC_MAT_U8, nullptr, ZOLVIC_LAYOUT_CH_LAST);
  // The old content shows whether a refused dump had already opened the file, since opening it for
  // the dump empties it.
  const std::string dumped = cache_dir_.Write("dumped", "old");
  const std::string nowhere = cache_dir_.path() + "/no folder/file";
  char text[16] = {};
  // Frees a matrix that was read after all and turns null into -1, whatever code was reported.
  const auto read = [](const char* path, uint32_t elem_type, const int* dims) {
    const MatPtr mat(ZolvicReadCreateMat(path, dims, elem_type, ZOLVIC_LAYOUT_CH_LAST));
    return mat ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN;
  };
  const ReportCase cases[] = {
      {"print of no matrix", [&] { return ZolvicPrintMat(nullptr, "m", 1); }, -4, "ZolvicPrintMat",
       "null ptr"},
      {"print without a name", [&] { return ZolvicPrintMat(owner.get(), nullptr, 1); }, -4,
       "ZolvicPrintMat", "null ptr"},
      {"print of an element type of 10", [&] { return ZolvicPrintMat(&untyped, "m", 1); }, -1,
       "ZolvicPrintMat", "get elem type fail"},
      {"shape of no matrix", [&] { return ZolvicMatString(nullptr, text, 16); }, -4,
       "ZolvicMatString", "null ptr"},
      {"shape into nothing", [&] { return ZolvicMatString(owner.get(), nullptr, 16); }, -4,
       "ZolvicMatString", "null ptr"},
      {"shape of an element type of 10", [&] { return ZolvicMatString(&untyped, text, 16); }, -1,
       "ZolvicMatString", "get elem type fail"},
      {"dump of no matrix", [&] { return ZolvicDumpMat(nullptr, dumped.c_str(), 1, 0); }, -4,
       "ZolvicDumpMat", "null ptr"},
      {"dump to no path", [&] { return ZolvicDumpMat(owner.get(), nullptr, 1, 0); }, -4,
       "ZolvicDumpMat", "null ptr"},
      {"dump without data", [&] { return ZolvicDumpMat(&bare, dumped.c_str(), 1, 0); }, -4,
       "ZolvicDumpMat", "null ptr"},
      {"dump of an element type of 10",
       [&] { return ZolvicDumpMat(&untyped, dumped.c_str(), 1, 0); }, -1, "ZolvicDumpMat",
       "get elem type fail"},
      {"dump into a missing folder",
       [&] { return ZolvicDumpMat(owner.get(), nowhere.c_str(), 1, 0); }, -2, "ZolvicDumpMat",
       "io error"},
      {"dump of two dims", [&] { return ZolvicDumpMat(&flat, dumped.c_str(), 1, 0); }, -5,
       "ZolvicDumpMat", "bad mat dims"},
      {"read from no path", [&] { return read(nullptr, ZOLVIC_MAT_U8, shape); }, -1,
       "ZolvicReadCreateMat", "null ptr", -4},
      {"read of a missing file", [&] { return read(nowhere.c_str(), ZOLVIC_MAT_U8, shape); }, -1,
       "ZolvicReadCreateMat", "read file fail", -2},
      {"read into an element type of 10",
       [&] { return read(dumped.c_str(), 10, shape); },
       -1,
       "MatInitHeader",
       "get elem type fail",
       0,
       {{-1, "ZolvicCreateMat", "init mat header fail"},
        {-1, "ZolvicReadCreateMat", "create mat fail"}}},
  };
  // The callback runs for each case. Other refused dumps must leave "old" in place, but two dims
  // are noticed after the file has been opened and emptied. That case therefore has to stay behind
  // the other dump cases, which would otherwise find an empty file.
  ExpectReports(cases, [&](const ReportCase& c) {
    const std::string what = c.what;
    if (what.rfind("dump", 0) == 0) {
      EXPECT_EQ(cache_dir_.Read("dumped"), what == "dump of two dims" ? "" : "old") << what;
    }
  });
  // The refused ZolvicMatString calls that were given this buffer must not have written to it.
  EXPECT_STREQ(text, "");
}

}  // namespace
}  // namespace zolvic
