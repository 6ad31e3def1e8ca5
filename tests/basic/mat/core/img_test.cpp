/*
 * Checks image headers: how a format, a size and a pitch request become planes, how headers turn
 * into matrices and back, and who frees the pixels. Images are created with memory of their own or
 * laid over the caller's, through the public calls or through entries named after a format, and
 * both ways must agree on the layout. Views and wrappers share the pixels of the image they came
 * from, so that image must outlive them. Refusals are compared by status and by report.
 */
#include <cstring>
#include <functional>
#include <tuple>

#include "basic/mat/core/debug.h"
#include "basic/mat/core/img_format_entries.h"
#include "basic/utils/log.h"
#include "basic/utils/memory.h"
#include "support/back_ends.h"
#include "support/report_cases.h"
#include "support/test_mat.h"

namespace zolvic {
namespace {

using ImgTest = EngineTest;
using testing::ElementsAreArray;

TEST_F(ImgTest, FormatsHaveTheirPlanesAndViews) {
  // Entries left out of pitch and plane are 0, so a row also states which planes are unused. A
  // request of 16.9 is cut to 16, and NaN falls back to the tight pitch of 10. In NV12 of 4 x 5
  // the chroma plane has 4 * 5 / 2 = 10 bytes; in I420 of 5 x 5 each chroma plane has 25 / 4 = 6;
  // 40 packed 10-bit pixels take 40 * 10 / 8 = 50 bytes.
  const struct {
    uint32_t code;
    ZolvicSize size;
    float request;
    int pitch[4];
    uint64_t plane[4];
    int view[3];
  } cases[] = {
      {ZOLVIC_IMG_GRAY, {10, 7}, 16.9F, {16}, {112}, {1, 7, 10}},
      {ZOLVIC_IMG_GRAY, {10, 7}, NAN, {10}, {70}, {1, 7, 10}},
      {ZOLVIC_IMG_NV12, {4, 5}, 0, {4, 4}, {20, 10}, {1, 7, 4}},
      {ZOLVIC_IMG_I420, {5, 5}, 0, {5, 2, 2}, {25, 6, 6}, {1, 7, 5}},
      {ZOLVIC_IMG_P010, {100, 2}, 0, {200, 200}, {400, 200}, {1, 3, 100}},
      {ZOLVIC_IMG_RGB, {10, 2}, 0, {30}, {60}, {3, 2, 10}},
      {ZOLVIC_IMG_PRGB, {10, 2}, 0, {10, 10, 10}, {20, 20, 20}, {3, 2, 10}},
      {ZOLVIC_IMG_MIPIRAWPACK10, {40, 2}, 0, {50}, {100}, {1, 2, 50}},
      {ZOLVIC_IMG_NUMERIC, {10, 4}, 0, {40, 40, 40}, {160, 160, 160}, {3, 4, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Three channels of F32 are passed for each code, but only the numeric row takes its layout
    // from them; the grey view still has one channel.
    const ImgPtr img(ZolvicCreateImg(c.size, 3, {c.code, ZOLVIC_MAT_F32}, 1, c.request));
    ASSERT_TRUE(img);
    EXPECT_THAT(img->pitch, ElementsAreArray(c.pitch));
    EXPECT_THAT(img->plane, ElementsAreArray(c.plane));
    EXPECT_EQ(img->data[1], c.plane[1] ? img->data[0] + c.plane[0] : nullptr);

    ZolvicMat view;
    ASSERT_EQ(ZolvicGetMat(img.get(), &view), &view);
    EXPECT_TRUE(HasShape(view, {c.view[2], c.view[1]}, c.view[0]));
    EXPECT_EQ(view.mem_info.type, ZOLVIC_MEM_ION);
    EXPECT_EQ(cv::norm(AsCv(view)), 0);

    ZolvicImg back;
    ASSERT_EQ(ZolvicGetImg(&view, &back, c.code), &back);
    EXPECT_EQ(back.format, img->format);
    EXPECT_EQ(back.width, img->width);
    // The view stacks luma and chroma into 5 * 3 / 2 = 7 rows, and going back gives 7 * 2 / 3 = 4,
    // so the odd height of 5 is not recovered.
    EXPECT_EQ(back.height, img->height == 5 ? 4 : img->height);
  }
}

// Each plane of the format follows the one before, also one of no bytes; the others stay null.
TEST_F(ImgTest, PlanesFollowOneAnotherAlsoWithoutChromaColumns) {
  // Half of a width of 1 is no column, yet each chroma plane has 1 * 4 / 4 = 1 byte. With a height
  // of 2, as in the table below, 2 / 4 leaves 0 bytes.
  const ImgPtr img(ZolvicCreateImg({1, 4}, 3, {ZOLVIC_IMG_I420, -1}, -1, 0));
  ASSERT_TRUE(img);
  for (int i = 1; i < 3; ++i) {
    ASSERT_GT(img->plane[i], 0U) << i;
    EXPECT_EQ(img->data[i], img->data[i - 1] + img->plane[i - 1]) << i;
  }

  const struct {
    uint32_t code;
    ZolvicSize size;
    int planes;
  } cases[] = {
      {ZOLVIC_IMG_I420, {1, 2}, 3},  // Chroma planes of no bytes.
      {ZOLVIC_IMG_NV12, {0, 2}, 2},
      {ZOLVIC_IMG_PRGB, {0, 1}, 3},
      {ZOLVIC_IMG_GRAY, {0, 1}, 1},
  };
  uint8_t memory[4] = {};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ZolvicImg over{};
    ASSERT_EQ(ZolvicInitImg(&over, c.size, 1, {c.code}, -1, memory, 0), ZOLVIC_OK);
    for (int i = 1; i < 4; ++i) {
      // A plane of no bytes still gets an address, the same as that of the plane after it, so a
      // null pointer marks a plane the format lacks.
      EXPECT_EQ(over.data[i], i < c.planes ? over.data[i - 1] + over.plane[i - 1] : nullptr) << i;
    }
  }
}

TEST_F(ImgTest, RefusesWhatTheHeaderCannotHold) {
  const ZolvicImgFormat floats = {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_F32};
  EXPECT_FALSE(ZolvicCreateImg({4, 4}, 5, floats, 1, 0));
  EXPECT_FALSE(ZolvicCreateImg({4, 4}, 8, floats, 0, 0));
  EXPECT_FALSE(ZolvicCreateImg({4, 4}, 1, {ZOLVIC_IMG_P010 + 1}, -1, 0));
  // -4 * -4 is 16, so a check of the area alone would let this pass; 65536 * 65536 is 2^32, one
  // more than 32 bits hold.
  EXPECT_FALSE(CreateGrayImg({-4, -4}));
  EXPECT_FALSE(CreateGrayImg({65536, 65536}));
  EXPECT_FALSE(CreateGrayImg({4, 4}, INFINITY));
}

// A float cannot count every row's bytes; the pitch still holds the whole row, or what was asked.
TEST_F(ImgTest, APitchHoldsTheWholeRowWhereAFloatCannotCountIt) {
  uint8_t memory = 0;  // Laid over, never touched.
  constexpr int kWidth = (1 << 24) + 1;
  // Above 2^24 floats step by 2, so 16777217 would round to 16777216 and lose the row's last byte.
  // 16777218 is a float exactly and is kept as asked.
  for (const auto& [request, pitch] : {std::pair{0.0F, kWidth}, {16777218.0F, kWidth + 1}}) {
    ZolvicImg img{};
    ASSERT_EQ(ZolvicInitImg(&img, {kWidth, 1}, 1, {ZOLVIC_IMG_GRAY}, -1, &memory, request),
              ZOLVIC_OK);
    EXPECT_EQ(img.pitch[0], pitch) << request;
    EXPECT_EQ(img.plane[0], static_cast<uint64_t>(pitch)) << request;
  }
}

// Over caller memory, the header says so even when it cannot describe that memory.
TEST_F(ImgTest, InitWritesTheMemoryInformationOnEveryPath) {
  ZolvicImg img;
  // The pattern stays visible in any field the call does not write, so the zero fd below must have
  // been stored by it.
  std::fill_n(reinterpret_cast<uint8_t*>(&img), sizeof img, 0xAB);
  EXPECT_EQ(ZolvicInitImg(&img, {8, 6}, 1, {ZOLVIC_IMG_NV12}, -1, nullptr, 0), ZOLVIC_ERR_NULL_PTR);
  EXPECT_EQ(img.mem_info.type, ZOLVIC_MEM_INVALID);
  EXPECT_EQ(img.mem_info.size, 72U);
  EXPECT_EQ(img.mem_info.fd, 0);
  // A code without a row leaves the planes as they were, and the size counts them.
  EXPECT_EQ(ZolvicInitImg(&img, {8, 6}, 1, {ZOLVIC_IMG_P010 + 1}, -1, nullptr, 0),
            ZOLVIC_ERR_UNKNOWN);
  // The planes still hold the 8 * 6 = 48 and 24 bytes of the call before, which add up to 72, so
  // this check depends on the order of the two calls.
  EXPECT_EQ(img.mem_info.size, 72U);
}

// The entries by name lay out what the public calls lay out, and view both ways.
TEST_F(ImgTest, NamedEntriesFollowTheGeometryTable) {
  const ImgPtr expected(ZolvicCreateImg({10, 6}, 1, {ZOLVIC_IMG_NV12}, -1, 16));
  ZolvicImg img{};
  ASSERT_EQ(img_nv12_create(&img, 10, 6, 16), ZOLVIC_OK);
  EXPECT_THAT(img.pitch, ElementsAreArray(expected->pitch));
  EXPECT_THAT(img.plane, ElementsAreArray(expected->plane));
  // The entry lays out and allocates; the memory information is the public call's to read.
  EXPECT_EQ(img.mem_info.type, ZOLVIC_MEM_INVALID);
  ZolvicMemInfo block{};
  ASSERT_EQ(ZolvicGetMemInfo(img.data[0], &block), ZOLVIC_OK);
  EXPECT_EQ(block.type, ZOLVIC_MEM_ION);
  EXPECT_EQ(block.size, 144U);
  ZolvicMat view;
  ASSERT_EQ(img_nv12_2_mat(&img, &view), ZOLVIC_OK);
  EXPECT_TRUE(HasShape(view, {10, 9}, 1));
  ZolvicImg back;
  ASSERT_EQ(mat_2_nv12_img(&view, &back), ZOLVIC_OK);
  EXPECT_EQ(back.height, 6);
  // Lays a grey header of 9 rows over the same block, luma and chroma together. It borrows the
  // memory, which is released once, through img, after the last use.
  EXPECT_EQ(img_gray_init(&back, 10, 9, img.data[0], 0), ZOLVIC_OK);
  EXPECT_EQ(back.data[0], img.data[0]);
  ZolvicImgReleaseData(&img);

  ZolvicImg numbers{};
  ASSERT_EQ(numeric_img_create(&numbers, {4, 3}, 2, ZOLVIC_MAT_F32, 0, 0), ZOLVIC_OK);
  ASSERT_EQ(img_numeric_2_mat(&numbers, &view), ZOLVIC_OK);
  EXPECT_TRUE(HasShape(view, {4, 3}, 2));
  EXPECT_EQ(view.type(), ZOLVIC_MAT_F32);
  ASSERT_EQ(mat_2_numeric_img(&view, &back), ZOLVIC_OK);
  EXPECT_EQ(back.format, numbers.format);
  ZolvicImgReleaseData(&numbers);
  EXPECT_EQ(img_rgb_create(nullptr, 4, 4, 0), ZOLVIC_ERR_NULL_PTR);
}

TEST_F(ImgTest, OnlyOwnersFreeData) {
  const ImgPtr owner(ZolvicCreateImg({8, 6}, 1, {ZOLVIC_IMG_NV12}, -1, 0));
  ZolvicImg luma;
  ASSERT_EQ(ZolvicInitImg(&luma, {8, 6}, 1, {ZOLVIC_IMG_GRAY}, -1, owner->data[0], 0), ZOLVIC_OK);
  // luma is given the owner's memory information but not its ownership. Deleting it must leave the
  // block alone, or the write to the owner's chroma below would hit freed memory.
  ZolvicImgSetMemInfo(&luma, &owner->mem_info, 1);
  ZolvicImg* wrapper = &luma;
  ZolvicDeleteImg(&wrapper);
  owner->data[1][23] = 9;
  EXPECT_EQ(ImgPtr(ZolvicCloneImg(owner.get()))->data[1][23], 9);

  ZolvicImg own;
  // The header starts uninitialised, so the allocation has to fill it in. After the release there
  // is no data to view, and ZolvicGetMat returns null.
  ASSERT_EQ(ZolvicImgAllocData(&own, {8, 6}, 1, {ZOLVIC_IMG_GRAY}, -1, 0), ZOLVIC_OK);
  ASSERT_EQ(ZolvicImgReleaseData(&own), ZOLVIC_OK);
  ZolvicMat view;
  EXPECT_EQ(ZolvicGetMat(&own, &view), nullptr);
}

// A header of the caller's that was given data of its own gives it back when it is deleted.
TEST_F(ImgTest, DeletingAnAllocatedHeaderOfTheCallersFreesItsData) {
  const uint64_t before = MemoryInUse();
  ZolvicImg own{};
  ASSERT_EQ(ZolvicImgAllocData(&own, {64, 64}, 1, {ZOLVIC_IMG_GRAY}, -1, 0), ZOLVIC_OK);
  EXPECT_EQ(MemoryInUse(), before + 4096);
  // The call takes the address of a pointer so that it can null it. The header is on the stack, so
  // only its 64 * 64 = 4096 bytes of pixels are given back.
  ZolvicImg* pointer = &own;
  EXPECT_EQ(ZolvicDeleteImg(&pointer), ZOLVIC_OK);
  EXPECT_EQ(pointer, nullptr);
  EXPECT_EQ(MemoryInUse(), before);
}

// Failures are reported by the dispatchers and the rows' functions under their own names, and
// the views name the row whose function failed.
TEST_F(ImgTest, RefusesWithTheTextsOfItsTable) {
  // Takes ownership, so an image created against expectation is freed and shows up as ZOLVIC_OK.
  const auto made = [](ZolvicImg* img) {
    ImgPtr owned(img);
    return owned ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN;
  };
  const uint32_t floats = ZOLVIC_IMG_NUMERIC | ZOLVIC_MAT_F32 << 20 | 1 << 24;
  ZolvicImg header{}, no_data{};
  no_data.format = ZOLVIC_IMG_NV12;
  no_data.width = no_data.height = 4;
  ZolvicMat view{};
  const ZolvicMat* untyped = nullptr;
  const MatPtr mat = CreateMat({4, 4}, 1, ZOLVIC_MAT_U8);
  ZolvicMat ten = *mat;
  ten.elem_type = 10;
  untyped = &ten;
  // Eight channels would run into the planar bit of the code.
  const MatPtr eight = CreateMat({4, 4}, 8, ZOLVIC_MAT_U8);
  // The -4 or -5 after a text is the code of the report, given where it differs from the status
  // returned. The list at the end of a row holds the further report of the public call, which
  // names the format whose function failed.
  const ReportCase cases[] = {
      {"a numeric code with its bits set",
       [&] {
         return made(ZolvicCreateImg({4, 4}, 1, {floats}, 0, 0));
       },
       -1, "CreateImg", "null ptr", -4},
      {"a code without a row",
       [&] {
         return made(ZolvicCreateImg({4, 4}, 1, {ZOLVIC_IMG_P010 + 1}, -1, 0));
       },
       -1, "CreateImg", "get func fail"},
      {"a numeric element type of 10",
       [&] {
         return made(ZolvicCreateImg({4, 4}, 1, {ZOLVIC_IMG_NUMERIC, 10}, 0, 0));
       },
       -1, "numeric_img_create", "get elem type fail"},
      {"a grey header over nothing",
       [&] {
         return ZolvicInitImg(&header, {4, 4}, 1, {ZOLVIC_IMG_GRAY}, -1, nullptr, 0);
       },
       -4, "img_gray_init", "null ptr"},
      {"a numeric header with its bits set",
       [&] {
         return ZolvicInitImg(&header, {4, 4}, 1, {floats}, 0, &view, 0);
       },
       -4, "InitImg", "null ptr"},
      {"a view of an image without data",
       [&] { return ZolvicGetMat(&no_data, &view) ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN; },
       -1,
       "img_nv12_2_mat",
       "null ptr",
       -4,
       {{-1, "ZolvicGetMat", "nv12"}}},
      {"a view of a code without a row",
       [&] {
         // Changes the header shared with the row above, which needs it to be NV12, so the two
         // rows cannot swap places.
         no_data.format = ZOLVIC_IMG_P010 + 1;
         return ZolvicGetMat(&no_data, &view) ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN;
       },
       -1, "ZolvicGetMat", "get func fail"},
      {"an image of a matrix of an element type of 10",
       [&] {
         return ZolvicGetImg(untyped, &header, ZOLVIC_IMG_NUMERIC) ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN;
       },
       -1,
       "mat_2_numeric_img",
       "get elem type fail",
       0,
       {{-1, "ZolvicGetImg", "numeric"}}},
      {"an image of a matrix of eight interleaved channels",
       [&] {
         return ZolvicGetImg(eight.get(), &header, ZOLVIC_IMG_NUMERIC) ? ZOLVIC_OK
                                                                       : ZOLVIC_ERR_UNKNOWN;
       },
       -1,
       "mat_2_numeric_img",
       "bad param",
       -5,
       {{-1, "ZolvicGetImg", "numeric"}}},
  };
  ExpectReports(cases);
}

// The fields of a format code, the shape string of a matrix and the print of an image.
TEST_F(ImgTest, QueriesReadTheFormatCodeAndTheHeaders) {
  const ImgPtr nv12(ZolvicCreateImg({640, 480}, 1, {ZOLVIC_IMG_NV12}, -1, 0));
  const ImgPtr floats(ZolvicCreateImg({10, 4}, 3, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_F32}, 1, 0));
  const ImgPtr prgb(ZolvicCreateImg({10, 2}, 1, {ZOLVIC_IMG_PRGB}, -1, 0));
  EXPECT_EQ(ZolvicGetImgType(nv12.get()), 0);
  EXPECT_EQ(ZolvicGetImgType(floats.get()), ZOLVIC_MAT_F32);
  EXPECT_EQ(ZolvicGetImgPlane(floats.get()), 1);
  EXPECT_EQ(ZolvicGetImgPlane(prgb.get()), 0);
  EXPECT_EQ(ZolvicGetImgType(nullptr), ZOLVIC_ERR_NULL_PTR);
  const ZolvicImgShape shape = ZolvicGetImgShape(floats.get());
  EXPECT_EQ(std::make_tuple(shape.width, shape.height, shape.channels), std::make_tuple(10, 4, 3));
  EXPECT_EQ(ZolvicGetImgShape(nv12.get()).channels, 0);

  {
    // The description of the image goes to the log and the values to standard output. The level is
    // set back to error after the first print, and the second still prints its values.
    const stand_in::LogCapture log;
    ZolvicSetLogLevel(ZOLVIC_LOG_DEBUG);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZolvicPrintImg(nv12.get(), "frame", 2), ZOLVIC_OK);
    ZolvicSetLogLevel(ZOLVIC_LOG_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0000 0000 \n");
    // No more than the first plane holds.
    const ImgPtr small(CreateGrayImg({2, 2}));
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZolvicPrintImg(small.get(), "small", 100), ZOLVIC_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0000 0000 0000 0000 \n");
    EXPECT_THAT(log.Text(), testing::HasSubstr("  format : nv12\n"));
    EXPECT_THAT(log.Text(), testing::HasSubstr("  size : 480x640\n"));
  }

  ZolvicMat view;
  ASSERT_EQ(ZolvicGetMat(floats.get(), &view), &view);
  EXPECT_EQ(ZolvicGetMatElemBytes(&view), 4);
  EXPECT_EQ(ZolvicGetMatElemBytes(nullptr), ZOLVIC_ERR_NULL_PTR);
  char text[16] = "as it was";
  EXPECT_EQ(ZolvicMatString(&view, text, sizeof text), ZOLVIC_OK);
  EXPECT_STREQ(text, "3x4x10");
  // With dims lowered to 2 the call still succeeds but writes nothing. The old text is put back
  // first, so that an untouched buffer can be told from the 3x4x10 left by the first call.
  view.dims = 2;
  std::strcpy(text, "as it was");
  EXPECT_EQ(ZolvicMatString(&view, text, sizeof text), ZOLVIC_OK);
  EXPECT_STREQ(text, "as it was");
}

// A clone holds the pixels of a 16-bit image of every kind: made here, with a padded pitch, over
// the caller's memory, and over a matrix whose last row ends at its last pixel, before a page that
// may not be read, where a copy of the last row's slack would fault.
TEST_F(ImgTest, ClonesHoldThePixelsOf16BitImagesAndViews) {
  const ZolvicSize size = {13, 7};
  const cv::Mat pixels = RandomMat({size.w, size.h}, CV_16U);
  const ZolvicImgFormat u16 = {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U16};
  // 64 elements of 2 bytes make the 128-byte pitch asked for below, for 7 rows. The buffer must
  // outlive the headers laid over it.
  std::vector<uint16_t> callers(64 * size.h);
  TestMat matrix(pixels, 5);
  const struct {
    const char* what;
    std::function<ImgPtr()> make;
  } cases[] = {
      {"tight", [&] { return ImgPtr(ZolvicCreateImg(size, 1, u16, -1, 0)); }},
      {"padded", [&] { return ImgPtr(ZolvicCreateImg(size, 1, u16, -1, 128)); }},
      {"mipi",
       [&] { return ImgPtr(ZolvicCreateImg(size, 1, {ZOLVIC_IMG_MIPIRAWUNPACK16}, -1, 64)); }},
      {"caller's",
       [&] {
         ImgPtr header(NewRecord<ZolvicImg>());
         EXPECT_EQ(ZolvicInitImg(header.get(), size, 1, u16, -1, callers.data(), 128), ZOLVIC_OK);
         return header;
       }},
      {"matrix view",
       [&] {
         ImgPtr header(NewRecord<ZolvicImg>());
         *header = matrix.img(ZOLVIC_IMG_NUMERIC);
         return header;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ImgPtr img = c.make();
    ASSERT_TRUE(img);
    // AsCv gives a matrix of the same size and type over the image's memory, so copyTo writes in
    // place. A mismatch would make it allocate instead, and the image would not get the pixels.
    pixels.copyTo(AsCv(*img));
    const ImgPtr clone(ZolvicCloneImg(img.get()));
    ASSERT_TRUE(clone);
    // The padding is kept: a pitch of 128 stays 128 and is not tightened to 13 * 2 = 26.
    EXPECT_EQ(clone->pitch[0], img->pitch[0]);
    EXPECT_TRUE(MatsNear(AsCv(*clone), pixels));
  }
}

}  // namespace
}  // namespace zolvic
